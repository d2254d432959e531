// The slot cache of the matrix builders over patterns that MatrixStruct builds.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/Globals.h"
#include "linalg/tests/TestLayouts.h"
#include "mesh/tests/TetMeshes.h"
#include "root/ReadNew.h"

namespace {

class MatrixCache : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = kMyRank;
    kMyRank = 0;
    rn = std::make_unique<ReadNew>();
    const meshtest::TetMesh mesh = meshtest::CubeGrid(2, 5);
    rn->meshNodeCoords = mesh.coords;
    rn->volumeElements = mesh.elements;
  }
  void TearDown() override { kMyRank = saved_; }
  // This rank owns `owned` (ascending), the other nodes belong to rank 1.
  void Partition(const std::vector<int>& owned) {
    testlayout::Mesh m;
    m.nodeCount = static_cast<int>(rn->meshNodeCoords.size());
    m.owner.assign(static_cast<std::size_t>(m.nodeCount), 1);
    for (int v : owned) m.owner[static_cast<std::size_t>(v)] = 0;
    testlayout::SetupGroup(*rn, m, 2);
  }
  int Column(int layout, int row, int slot) const {
    return rn->slotColumns[static_cast<std::size_t>(layout)][static_cast<std::size_t>(row)][static_cast<std::size_t>(slot)];
  }
  std::unique_ptr<ReadNew> rn;
  int saved_ = 0;
};

TEST_F(MatrixCache, SlotsOfTheNodeBlock) {
  Partition({1, 4, 9, 13, 20});
  rn->MatrixStruct(1, false);
  rn->MatrixStruct(3, false);
  const int N = static_cast<int>(rn->meshNodeCoords.size());

  rn->InitializeMatrixCache(0, 1);
  for (const auto& list : {rn->rowPositions[0], rn->diagonalSlots[0], rn->blockSlots[0][0]})
    EXPECT_EQ(list, std::vector<std::int32_t>(5, -1)) << "unfilled entries are -1";
  for (int p = 0; p < 5; ++p) rn->PopulateMatrixCache(p, 0, 1);
  for (int p = 0; p < 5; ++p) {
    const int v = rn->rankNodes[0][static_cast<std::size_t>(p)];
    EXPECT_EQ(rn->rowPositions[0][static_cast<std::size_t>(p)], p);
    EXPECT_EQ(Column(0, p, rn->diagonalSlots[0][static_cast<std::size_t>(p)]), v);
    EXPECT_EQ(rn->blockSlots[0][0][static_cast<std::size_t>(p)], rn->diagonalSlots[0][static_cast<std::size_t>(p)]);
  }
  rn->InitializeMatrixCache(0, 1);
  EXPECT_EQ(rn->rowPositions[0][4], 4) << "the same layout keeps the entries";

  rn->InitializeMatrixCache(2, 3);
  ASSERT_EQ(rn->blockSlots.size(), 3u);
  EXPECT_EQ(rn->rowPositions[1], std::vector<std::int32_t>(5, -1));
  rn->PopulateMatrixCache(3, 2, 3);
  const int v = rn->rankNodes[0][3];
  for (int j = 0; j < 3; ++j) {
    const int row = 3 + j * 5;
    EXPECT_EQ(rn->rowPositions[static_cast<std::size_t>(j)][3], row);
    EXPECT_EQ(Column(2, row, rn->diagonalSlots[static_cast<std::size_t>(j)][3]), j * N + v);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(Column(2, row, rn->blockSlots[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)][3]), k * N + v);
  }
  EXPECT_THROW(rn->PopulateMatrixCache(5, 2, 3), std::logic_error);
  EXPECT_THROW(rn->PopulateMatrixCache(0, 0, 1), std::logic_error) << "sized for another layout";
}

// A rebuild that gives this rank more nodes on the same layout re-sizes the cache.
TEST_F(MatrixCache, ARebuildWithMoreOwnedNodes) {
  Partition({0, 1, 2});
  rn->MatrixStruct(1, false);
  rn->InitializeMatrixCache(0, 1);
  for (int p = 0; p < 3; ++p) rn->PopulateMatrixCache(p, 0, 1);
  Partition({0, 1, 2, 3, 4, 5, 6});
  rn->MatrixStruct(1, false);
  rn->InitializeMatrixCache(0, 1);
  ASSERT_EQ(rn->diagonalSlots[0].size(), 7u);
  EXPECT_EQ(rn->diagonalSlots[0][0], -1) << "entries of the old pattern are gone";
  rn->PopulateMatrixCache(6, 0, 1);
  EXPECT_EQ(Column(0, 6, rn->diagonalSlots[0][6]), 6);
  rn->MatrixStruct(1, false);
  rn->InitializeMatrixCache(0, 1);
  EXPECT_EQ(rn->diagonalSlots[0][6], -1) << "a rebuilt pattern re-sizes the cache";
  // A larger count on the cached layout re-sizes too.
  rn->InitializeMatrixCache(0, 2);
  EXPECT_EQ(rn->blockSlots.size(), 2u);
}

TEST_F(MatrixCache, AColumnMissingFromThePatternIsAProgramError) {
  Partition({0, 1});
  rn->MatrixStruct(1, false);
  // A pattern not built by MatrixStruct: row 1 lacks its own node.
  rn->columnSlots[0].clear();
  rn->slotColumns[0].clear();
  rn->columnSlots[0].AddRow(std::vector<int>{0, 1});
  rn->columnSlots[0].AddRow(std::vector<int>{0});
  rn->InitializeMatrixCache(0, 1);
  rn->PopulateMatrixCache(0, 0, 1);
  EXPECT_THROW(rn->PopulateMatrixCache(1, 0, 1), std::logic_error);
}

}  // namespace
