// The in-process mesh partition: every node and cell gets a part in range,
// the result repeats exactly, and nothing is written to the working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/partition/MeshPartition.h"

namespace {

using tarrow::platform::MeshPartition;
using tarrow::platform::PartitionMeshNodal;

// n^3 cubes of six tetrahedra each, (n + 1)^3 nodes.
std::vector<int> CubeTets(int n) {
  const int p = n + 1;
  auto id = [p](int i, int j, int k) { return (k * p + j) * p + i; };
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::vector<int> cells;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& o : orders) {
          int c[3] = {i, j, k};
          cells.push_back(id(c[0], c[1], c[2]));
          for (int s = 0; s < 3; ++s) {
            ++c[o[s]];
            cells.push_back(id(c[0], c[1], c[2]));
          }
        }
  return cells;
}

std::set<std::string> DirectoryEntries() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::current_path()))
    names.insert(e.path().filename().string());
  return names;
}

TEST(Partition, EveryPartInRangeRepeatableAndNoFile) {
  const int n = 6, N = 7 * 7 * 7;
  const std::vector<int> cells = CubeTets(n);
  const auto before = DirectoryEntries();
  for (int P = 1; P <= 4; ++P) {
    SCOPED_TRACE("P = " + std::to_string(P));
    const MeshPartition a = PartitionMeshNodal(cells, 4, N, P);
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_EQ(a.nodeParts.size(), static_cast<std::size_t>(N));
    ASSERT_EQ(a.cellParts.size(), cells.size() / 4);
    std::set<int> used;
    for (int v : a.nodeParts) {
      ASSERT_GE(v, 0);
      ASSERT_LT(v, P);
      used.insert(v);
    }
    for (int v : a.cellParts) {
      ASSERT_GE(v, 0);
      ASSERT_LT(v, P);
    }
    EXPECT_EQ(used.size(), static_cast<std::size_t>(P)) << "a part received no node";
    const MeshPartition b = PartitionMeshNodal(cells, 4, N, P);
    EXPECT_EQ(a.nodeParts, b.nodeParts);
    EXPECT_EQ(a.cellParts, b.cellParts);
  }
  EXPECT_EQ(DirectoryEntries(), before);
}

TEST(Partition, TrianglesAndNodesOutsideEveryCell) {
  // A strip of triangles over nodes 0-9, and nodes 10-11 in no cell.
  std::vector<int> cells;
  for (int i = 0; i + 2 < 10; ++i) cells.insert(cells.end(), {i, i + 1, i + 2});
  const MeshPartition p = PartitionMeshNodal(cells, 3, 12, 2);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.nodeParts.size(), 12u);
  for (int v : p.nodeParts) EXPECT_TRUE(v == 0 || v == 1);
}

TEST(Partition, OnePartOrNoCellIsAllZero) {
  const MeshPartition one = PartitionMeshNodal(CubeTets(2), 4, 27, 1);
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(std::count(one.nodeParts.begin(), one.nodeParts.end(), 0), 27);
  const MeshPartition none = PartitionMeshNodal({}, 4, 5, 3);
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.nodeParts, std::vector<int>(5, 0));
  EXPECT_TRUE(none.cellParts.empty());
}

TEST(Partition, RefusedInputNamesTheProblem) {
  const struct {
    std::vector<int> cells;
    int perCell, nodes, parts;
    const char* message;
  } cases[] = {
      {{0, 1, 2, 9}, 4, 5, 2, "cell 0 names node 9 outside 0 to 4"},
      {{0, 1, 2, 3}, 4, 4, 0, "0 parts"},
      {{0, 1, 2, 3, 4}, 4, 5, 2, "not whole cells"},
      {{0, 1, 2, 3}, 8, 4, 2, "cells of 8 nodes"},
  };
  for (const auto& c : cases) {
    const MeshPartition p = PartitionMeshNodal(c.cells, c.perCell, c.nodes, c.parts);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find(c.message), std::string::npos) << p.error;
    EXPECT_TRUE(p.nodeParts.empty());
  }
}

}  // namespace
