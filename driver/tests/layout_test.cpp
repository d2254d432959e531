// Main-host detection, the order check and the process groups, with host
// names faked per rank.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "driver/ProcessLayout.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace tarrow::driver {
namespace {

class Layout : public testing::Test {
 protected:
  void SetUp() override {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    kMPIControl = 0;
  }
  void TearDown() override { WMPI_Test_SetProcessorName(nullptr); }

  void Detect(const std::string& host) {
    WMPI_Test_SetProcessorName(host.c_str());
    DetectMainHost();
  }
  void Groups() {
    kLocalFEMRank = kLocalSRank = kInvertRank = static_cast<int>(kMAINVec.size());
    BuildProcessGroups();
  }
  static int SizeOf(WMPI_Handle comm) {
    int n = -1;
    if (comm != WMPI_COMM_NULL) WMPI_Comm_size(comm, &n);
    return n;
  }
};

TEST_F(Layout, OneHostHoldsEveryRankInWorldOrder) {
  Detect("node1");
  std::vector<int> all(static_cast<size_t>(kWorldSize));
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(kMAINProc, "node1");
  EXPECT_EQ(kMAINVec, all);
  EXPECT_EQ(proc_in_main, 1);
  EXPECT_EQ(MainHostOrderProblem(kMAINVec), "");
  Groups();
  EXPECT_EQ(Rank(), kMyRank);
  EXPECT_EQ(SizeOf(kFEMComm), kWorldSize);
  EXPECT_EQ(kSurfComm, kFEMComm);
  EXPECT_EQ(SizeOf(kInvComm), kWorldSize);

  // An inversion group smaller than the field-solver group.
  kInvertRank = 1;
  BuildProcessGroups();
  EXPECT_EQ(SizeOf(kInvComm), kMyRank == 0 ? 1 : -1);
}

TEST_F(Layout, HostNamesAreComparedWhole) {
  // The control rank runs on node1; every other rank on node10, whose name
  // contains "node1" but is another host.
  Detect(kMyRank == 0 ? "node1" : "node10");
  EXPECT_EQ(kMAINVec, std::vector<int>{0});
  EXPECT_EQ(proc_in_main, kMyRank == 0 ? 1 : 0);
  EXPECT_TRUE(SameHost("node1", "node1"));
  EXPECT_FALSE(SameHost("node1", "node10"));
  EXPECT_FALSE(SameHost("node10", "node1"));
}

TEST_F(Layout, FilledHostsPassAndRoundRobinPlacementIsRefused) {
  // Ranks 0 … h−1 on the first host: the field-solver group is world ranks
  // 0 … h−1 and the other ranks stay outside it.
  const int h = (kWorldSize + 1) / 2;
  Detect(kMyRank < h ? "alpha" : "beta");
  std::vector<int> first(static_cast<size_t>(h));
  std::iota(first.begin(), first.end(), 0);
  EXPECT_EQ(kMAINVec, first);
  EXPECT_EQ(MainHostOrderProblem(kMAINVec), "");
  Groups();
  EXPECT_EQ(kFEMComm == WMPI_COMM_NULL, kMyRank >= h);
  if (kMyRank < h) {
    EXPECT_EQ(Rank(), kMyRank);
    EXPECT_EQ(SizeOf(kFEMComm), h);
  }

  // Round-robin over two hosts puts ranks 0, 2, … on the control host.
  Detect(kMyRank % 2 == 0 ? "alpha" : "beta");
  std::string problem = MainHostOrderProblem(kMAINVec);
  if (kWorldSize >= 3) {
    EXPECT_NE(problem.find("are not world ranks 0 to"), std::string::npos) << problem;
    EXPECT_NE(problem.find("fill the control rank's host"), std::string::npos) << problem;
  } else {
    EXPECT_EQ(problem, "");
  }
}

TEST(LayoutLists, MainHostListsOfAnyLength) {
  std::vector<int> many(300);
  std::iota(many.begin(), many.end(), 0);
  EXPECT_EQ(MainHostOrderProblem(many), "");
  many[250] = 301;
  EXPECT_NE(MainHostOrderProblem(many), "");
}

}  // namespace
}  // namespace tarrow::driver
