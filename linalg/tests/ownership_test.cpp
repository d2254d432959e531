// Ownership lists and the base object's defaults (one process, no messages).
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"

namespace {

// Poses as world rank `rank` of a group of `size`.
struct AsRank {
  // Only the process-wide variables change and no communicator is made, so a single process can
  // pose as any rank. The rank table is the identity: entry r holds r. The pose must be in place
  // before the list-building calls that read it.
  AsRank(int rank, int size) {
    kMyRank = rank;
    kWorldSize = size;
    kFEMVec.resize(static_cast<std::size_t>(size));
    for (int r = 0; r < size; ++r) kFEMVec[static_cast<std::size_t>(r)] = r;
  }
  // Resets to one-process values instead of restoring what was there before, so two of these must
  // not be nested. The inversion variables are reset too, though the constructor leaves them
  // alone, because a test may set them while posing.
  ~AsRank() {
    kMyRank = 0;
    kWorldSize = 1;
    kFEMVec.clear();
    kInvComm = 0;
    kInvertRank = 0;
  }
};

using Lists = std::vector<std::vector<int>>;

TEST(Ownership, OneProcessOwnsEveryNodeAndRepeatsGiveTheSameList) {
  AsRank as(0, 1);
  FemMatrix m;
  m.rankCount = 1;
  m.nodeCount = 5;
  m.ParallelDivideSums();
  // The second call would double the list to ten entries if it appended.
  m.ParallelDivideSums();
  EXPECT_EQ(m.ownedItems, (std::vector<int>{0, 1, 2, 3, 4}));
  for (int n = 0; n < 5; ++n) EXPECT_EQ(m.ownerRank.at(n), 0);
}

TEST(Ownership, PartitionedNodesFollowTheOwnerMap) {
  AsRank as(1, 3);
  FemMatrix m;
  m.rankCount = 3;
  m.nodeCount = 6;
  m.ownerRank = {0, 2, 1, 0, 2};  // node 5 unlisted: rank 0's
  m.ParallelDivideSums();
  EXPECT_EQ(m.ownedItems, (std::vector<int>{2}));
  EXPECT_EQ(m.OwnerOf(5), 0);
  EXPECT_EQ(m.ownerRank.size(), 5u) << "a look-up never grows the table";
}

TEST(Ownership, RoundRobinListsAreRebuiltNotAppended) {
  AsRank as(1, 3);
  FemMatrix m;
  m.rankCount = 3;
  m.roundRobinCount = 7;
  m.itemCountA = 5;
  m.itemCountB = 3;
  for (int pass = 0; pass < 2; ++pass) {
    m.ParallelDivideSumsS(0);
    m.ParallelDivideSumsS(1);
    // Item i goes to rank i % 3, so item 5 lands on rank 2; the posed rank 1 owns the second of
    // these lists.
    EXPECT_EQ(m.rankItems, (Lists{{0, 3, 6}, {1, 4}, {2, 5}}));
    EXPECT_EQ(m.ownedItems, (std::vector<int>{1, 4}));
    EXPECT_EQ(m.rankItemsA, (Lists{{0, 3}, {1, 4}, {2}}));
    EXPECT_EQ(m.ownedItemsA, (std::vector<int>{1, 4}));
    EXPECT_EQ(m.rankItemsB, (Lists{{0}, {1}, {2}}));
    EXPECT_EQ(m.ownedItemsB, (std::vector<int>{1}));
  }
  // With nothing to deal, the outer list must still hold one empty list per rank, and the entries
  // of the earlier passes must be gone.
  m.roundRobinCount = 0;
  m.itemCountA = m.itemCountB = 0;
  m.ParallelDivideSumsS(0);
  m.ParallelDivideSumsS(1);
  EXPECT_EQ(m.rankItems, (Lists{{}, {}, {}}));
  EXPECT_TRUE(m.ownedItems.empty() && m.ownedItemsA.empty() && m.ownedItemsB.empty());
}

TEST(Ownership, InversionColumnsAreDealtOverTheInversionGroup) {
  AsRank as(1, 3);
  FemMatrix m;
  m.roundRobinCount = 5;
  kInvComm = 7;  // any member handle: the lists are computed, nothing is sent
  kInvertRank = 2;
  m.ParallelInvertSums();
  m.ParallelInvertSums();
  // Columns are dealt over 2 ranks, not the world's 3: column 3 goes to 3 % 2 = 1, whereas dealing
  // over the world would give it to rank 0.
  EXPECT_EQ(m.invertColumns, (std::vector<int>{1, 3}));
  for (int j = 0; j < 5; ++j) EXPECT_EQ(m.invertOwner.at(j), j % 2);

  FemMatrix outside;
  outside.roundRobinCount = 5;
  kInvComm = WMPI_COMM_NULL;
  outside.ParallelInvertSums();
  EXPECT_TRUE(outside.invertColumns.empty());
}

TEST(FemMatrixObject, DefaultsAndMemberwiseCopy) {
  FemMatrix m;
  EXPECT_EQ(m.gmresRestart, 100);
  EXPECT_EQ(m.nodeLayout, 0);
  EXPECT_EQ(m.auxLayout, 4);
  EXPECT_EQ(m.neighbourOrder, 1);
  EXPECT_EQ(m.matrixPhase, 1);
  EXPECT_EQ(m.solverFlags, std::vector<bool>(4, false));
  EXPECT_TRUE(m.layouts.empty());
  EXPECT_FALSE(m.useGMRES || m.ownershipReady || m.femSolver);

  AsRank as(0, 1);
  testlayout::Mesh mesh = testlayout::QuadGrid(3, 3);
  testlayout::SetupGroup(m, mesh, 1);
  // The index is the component count less one, so 0, 2 and 3 are built here. The comparison below
  // runs over all five layouts, 1 and 4 included.
  for (int c : {1, 3, 4}) testlayout::BuildLayout(m, mesh, c, c - 1);
  m.nodeVolumes.resize(m.layouts[0], 2.0);
  FemMatrix copy(m);
  ASSERT_EQ(copy.layouts.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(copy.layouts[i].ownedPos, m.layouts[i].ownedPos);
    EXPECT_EQ(copy.layouts[i].rowLengths, m.layouts[i].rowLengths);
  }
  EXPECT_EQ(copy.nodeVolumes.slots, m.nodeVolumes.slots);
  EXPECT_EQ(copy.columnSlots, m.columnSlots);
}

TEST(ParVector, ShapesFillsAndReshapes) {
  AsRank as(0, 1);
  FemMatrix m;
  testlayout::Mesh mesh = testlayout::QuadGrid(4, 3);
  testlayout::OwnSlabs(mesh, 1);
  testlayout::SetupGroup(m, mesh, 1);
  testlayout::BuildLayout(m, mesh, 3, 2);
  const init_parvector& L = m.layouts[2];

  std::vector<double> global(36);
  for (std::size_t g = 0; g < global.size(); ++g) global[g] = 0.5 * static_cast<double>(g);
  parvector<double> v(global, L);
  ASSERT_EQ(v.slots.size(), 1u);
  // Entries lie in the layout's own order, so position p is looked up through ownedGlobal. Each
  // global row has a distinct value, which makes a misplaced one show.
  for (std::size_t p = 0; p < 36; ++p) EXPECT_EQ(v.slots[0][p], global[L.ownedGlobal.at(p)]);
  // One value short of the 36 rows (12 nodes times 3 components).
  EXPECT_THROW(parvector<double>(std::vector<double>(35), L), std::out_of_range);

  v.fullValues = {1.0, 2.0};
  parvector<double> copy(v);
  EXPECT_EQ(copy.fullValues, v.fullValues);
  v.resize(L);  // same layout: still all zeros afterwards
  EXPECT_EQ(v.slots[0], std::vector<double>(36, 0.0));
  EXPECT_EQ(v.fullValues, (std::vector<double>{1.0, 2.0}));

  parvector<int> iv(L);
  // The fill value is a double converted to the element type, which truncates toward zero: -2.5
  // becomes -2, not -3.
  iv.resize(L, 2.5);
  EXPECT_EQ(iv.slots[0], std::vector<int>(36, 2));
  iv.resize(L, -2.5);
  EXPECT_EQ(iv.slots[0], std::vector<int>(36, -2));
  // Without a layout the shape stays at 36 entries and only the values change.
  iv.resize(7.9);
  EXPECT_EQ(iv.slots[0], std::vector<int>(36, 7));

  init_parvector unbuilt;
  unbuilt.layoutRanks = 3;
  unbuilt.layoutIndex = 1;
  // A layout with a rank count but no rows yet gives one empty send buffer per rank and no slots.
  parvector<double> u(unbuilt);
  EXPECT_EQ(u.layoutIndex, 1);
  EXPECT_TRUE(u.slots.empty() && u.addRecvBuf.empty());
  ASSERT_EQ(u.sendBuf.size(), 3u);
  ASSERT_EQ(u.addSendBuf.size(), 3u);
  for (std::size_t r = 0; r < 3; ++r) EXPECT_TRUE(u.sendBuf[r].empty() && u.addSendBuf[r].empty());
}

}  // namespace
