// The structure step of the sweeps over 1 to 4 ranks: one owner per node
// and per element, rows in the order of a serial walk of the mesh, a node
// layout whose ghost exchange delivers every neighbour's value, the fixed
// nodes of the four edges, the mean row length; no file written; and the
// refusals of a partition that failed, of a boundary the case lacks and of a
// node in no triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "fem/tests/SweepCase.h"

namespace {

using sweeptest::SharedDir;
using sweeptest::SweepRoot;

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The columns of node g's row, serially: the corners of the elements holding
// g in table order, each at its first appearance.
std::vector<int> SerialRow(const ReadNew& r, int g) {
  std::vector<int> columns;
  for (const auto& e : r.volumeElements) {
    if (std::find(e.begin(), e.end() - 1, g) == e.end() - 1) continue;
    for (auto c = e.begin(); c != e.end() - 1; ++c)
      if (std::find(columns.begin(), columns.end(), *c) == columns.end()) columns.push_back(*c);
  }
  return columns;
}

class SweepStructure : public ::testing::Test {
 protected:
  void SetUp() override { sweeptest::StartWorld(); }
};

TEST_F(SweepStructure, PartitionsRowsAndLayoutAreThoseOfTheWholeMesh) {
  SharedDir dir("structure");
  dir.WriteMesh(8, 1);
  const std::set<std::string> before = Listing(dir.str());
  SweepRoot s(dir.str(), 1, WMPI_COMM_WORLD);
  ASSERT_EQ(s.problem, "");
  EXPECT_EQ(Listing(dir.str()), before) << "the structure step writes no file";
  const ReadNew& r = *s.r;
  const int N = static_cast<int>(r.meshNodeCoords.size());
  ASSERT_EQ(N, 81);
  EXPECT_EQ(r.nodeCount, N);

  // Every node in exactly one owned list, each ascending, agreeing with ownerRank.
  ASSERT_EQ(r.rankNodes.size(), static_cast<std::size_t>(kWorldSize));
  std::vector<int> seen(static_cast<std::size_t>(N), 0);
  for (int q = 0; q < kWorldSize; ++q) {
    const auto& list = r.rankNodes[static_cast<std::size_t>(q)];
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << "rank " << q;
    for (int v : list) {
      ++seen[static_cast<std::size_t>(v)];
      EXPECT_EQ(r.ownerRank[static_cast<std::size_t>(v)], q);
    }
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), N);

  // Rows: the serial walk's columns in slot order, slot 0 the first corner
  // of the first element holding the node.
  const auto& own = s.Owned();
  const ColumnSlotRows& slots = r.columnSlots.at(0);
  const SlotColumnRows& columns = r.slotColumns.at(0);
  const init_parvector& L = r.layouts.at(0);
  double entries = 0.0;
  for (std::size_t p = 0; p < own.size(); ++p) {
    const std::vector<int> expected = SerialRow(r, own[p]);
    const SlotColumnRow row = columns[p];
    ASSERT_EQ(std::vector<int>(row.begin(), row.end()), expected) << "node " << own[p];
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(slots[p].at(expected[k]), static_cast<int>(k));
    EXPECT_EQ(L.ownedPos.at(static_cast<std::uint64_t>(own[p])), p);
    EXPECT_EQ(L.rowLengths[static_cast<std::size_t>(own[p])], static_cast<int>(expected.size()));
    entries += static_cast<double>(expected.size());
    // The elements around the node and its corner in each.
    ASSERT_EQ(r.nodeElements[p].size(), r.ownedNodeElementPositions[p].size());
    for (std::size_t a = 0; a < r.nodeElements[p].size(); ++a)
      EXPECT_EQ(r.volumeElements[static_cast<std::size_t>(r.nodeElements[p][a])]
                                [static_cast<std::size_t>(r.ownedNodeElementPositions[p][a])],
                own[p]);
  }
  WMPI_Allreduce(&entries, &entries, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  EXPECT_DOUBLE_EQ(r.meanRowLength, entries / N + 1.0);

  // The ghost exchange delivers each column node's own value.
  parvector<double> x(L);
  for (std::size_t p = 0; p < own.size(); ++p) x.slots[static_cast<std::size_t>(kMyRank)][p] = own[p];
  r.SendRecv(x);
  for (std::size_t p = 0; p < own.size(); ++p)
    for (const int c : columns[p]) {
      const int q = r.ownerRank[static_cast<std::size_t>(c)];
      const auto slot = L.slotMaps.at(static_cast<std::size_t>(q)).at(static_cast<std::uint64_t>(c));
      EXPECT_EQ(x.slots[static_cast<std::size_t>(q)][slot], c);
    }

  // Elements: one owner each, lists per world rank, the owned cells.
  ASSERT_EQ(r.rankElements.size(), static_cast<std::size_t>(kWorldSize));
  std::size_t owned = 0;
  for (const auto& list : r.rankElements) owned += list.size();
  EXPECT_EQ(owned, r.volumeElements.size());
  EXPECT_EQ(r.ownedCells, r.rankElements[static_cast<std::size_t>(kMyRank)]);

  // Fixed: exactly the owned nodes on an edge of the square, at 0 V.
  std::vector<int> onEdge;
  for (int v : own) {
    const auto& x = r.meshNodeCoords[static_cast<std::size_t>(v)];
    if (std::min({x[0], x[1], std::numbers::pi - x[0], std::numbers::pi - x[1]}) < 1e-8) onEdge.push_back(v);
  }
  EXPECT_EQ(r.dirichletNodes, onEdge);
  for (std::size_t b = 0; b < r.dirichletNodes.size(); ++b)
    EXPECT_EQ(own[static_cast<std::size_t>(r.dirichletPositions[b])], r.dirichletNodes[b]);
  EXPECT_EQ(r.dirichletValues, std::vector<double>(onEdge.size(), 0.0));

  // A second structure step on the same mesh starts afresh.
  const double mean = r.meanRowLength;
  ASSERT_EQ(tarrow::sweeps::BuildSweepStructure(*s.r, kMyRank), "");
  EXPECT_EQ(r.meanRowLength, mean);
  EXPECT_EQ(r.ownedCells, r.rankElements[static_cast<std::size_t>(kMyRank)]);
}

TEST_F(SweepStructure, RefusesOnEveryRankAFailedPartitionAnUndefinedBoundaryAndANodeInNoTriangle) {
  SharedDir dir("refusals");
  dir.WriteMesh(4, 1);
  {
    SweepRoot s(dir.str(), 1, WMPI_COMM_WORLD);
    ASSERT_EQ(s.problem, "");
    // A part outside the group on one rank only: every rank refuses.
    s.r->meshPartitioner = [](const std::vector<int>&, int, int nodes, int) {
      tarrow::platform::MeshPartition p;
      p.ok = true;
      p.nodeParts.assign(static_cast<std::size_t>(nodes), kMyRank == kWorldSize - 1 ? 9 : 0);
      p.cellParts.assign(32, 0);
      return p;
    };
    const std::string why = tarrow::sweeps::BuildSweepStructure(*s.r, kMyRank);
    EXPECT_EQ(why, "the partition of 25 nodes and 32 triangles into " + std::to_string(kWorldSize) +
                       " parts failed: node 0 got part 9");
    // A boundary of the mesh that the case does not define.
    s.r->meshPartitioner = &tarrow::platform::PartitionMeshNodal;
    s.r->boundaryKinds.pop_back();
    EXPECT_EQ(tarrow::sweeps::BuildSweepStructure(*s.r, kMyRank),
              "boundary 4 has no \"Boundary 4\" line in durava.call");
  }
  // Node 26 lies in no triangle.
  if (kMyRank == 0) {
    std::ofstream(dir.str() + "/durava1.pts", std::ios::app) << "26 -1 9 9 0\n";
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  SweepRoot s(dir.str(), 1, WMPI_COMM_WORLD);
  EXPECT_EQ(s.problem, "node 26 is a corner of no triangle");
}

}  // namespace
