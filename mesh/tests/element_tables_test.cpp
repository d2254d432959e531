// Flat assembly walks and the small mesh members.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/Globals.h"
#include "root/ReadNew.h"

namespace {

class ElementTables : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = kMyRank;
    kMyRank = 0;
    rn = std::make_unique<ReadNew>();
    rn->meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    rn->volumeElements = {{0, 1, 2, 3, 0}, {1, 2, 3, 4, 0, 0, 1}};  // a tetrahedron and a six-node element
    rn->rankNodes = {{1, 4}, {0, 2, 3}};
    rn->nodeElements = {{0, 1}, {1}};
    rn->elementOwnerRank = {{0, 1}, {1, 0}};
    rn->layouts.assign(5, init_parvector{});
    rn->layouts[4].slotMaps = {{{1, 0}}, {{1, 4}, {0, 2}}};
  }
  void TearDown() override { kMyRank = saved_; }
  std::unique_ptr<ReadNew> rn;
  int saved_ = 0;
};

TEST_F(ElementTables, RecordsInOwnedNodeOrder) {
  for (int call = 0; call < 2; ++call) {  // nothing accumulates
    rn->PrecomputeElementIndices();
    rn->PrecomputeElementNodeIndices();
  }
  ASSERT_EQ(rn->elementIndexTable.size(), 1u);
  const auto& t = rn->elementIndexTable[0];
  ASSERT_EQ(t.size(), 3u);
  const auto fields = [](const NodeElementEntry& r) {
    return std::vector<int>{r.localNode, r.elementSlot, r.element, r.elementOwner, r.elementOwnerIndex, r.node};
  };
  EXPECT_EQ(fields(t[0]), (std::vector<int>{0, 0, 0, 1, 2, 1}));
  EXPECT_EQ(fields(t[1]), (std::vector<int>{0, 1, 1, 0, 0, 1}));
  EXPECT_EQ(fields(t[2]), (std::vector<int>{1, 0, 1, 0, 0, 4}));
  const auto& u = rn->elementNodeIndexTable[0];
  ASSERT_EQ(u.size(), 4u + 6u + 6u);
  EXPECT_EQ(u[4].element, 1);
  EXPECT_EQ(u[4].elementNodePos, 0);
  EXPECT_EQ(u[9].elementNodePos, 5);
  EXPECT_EQ(u[9].elementNodeCount, 6);
  EXPECT_EQ(u[15].node, 4);
  EXPECT_EQ(sizeof(NodeElementEntry), 24u);
  EXPECT_EQ(sizeof(NodeElementNodeEntry), 32u);
}

TEST_F(ElementTables, ARankWithoutNodesHasOneEmptyList) {
  kMyRank = 1;
  rn->rankNodes = {{0, 1, 2, 3, 4}, {}};
  rn->PrecomputeElementIndices();
  rn->PrecomputeElementNodeIndices();
  ASSERT_EQ(rn->elementIndexTable.size(), 1u);
  EXPECT_TRUE(rn->elementIndexTable[0].empty());
  EXPECT_TRUE(rn->elementNodeIndexTable[0].empty());
}

// An element without owner or slot stops the set-up; the maps are not entered into.
TEST_F(ElementTables, ElementsWithoutOwnerOrSlotStopTheSetUp) {
  rn->elementOwnerRank.erase(1);
  EXPECT_THROW(rn->PrecomputeElementIndices(), std::runtime_error);
  EXPECT_EQ(rn->elementOwnerRank.count(1), 0u);
  rn->elementOwnerRank[1] = 0;
  rn->layouts[4].slotMaps[0].clear();
  EXPECT_THROW(rn->PrecomputeElementNodeIndices(), std::runtime_error);
  EXPECT_TRUE(rn->layouts[4].slotMaps[0].empty());
}

TEST(SmallMeshMembers, TriangleOfAPlaneGrid) {
  EXPECT_EQ(ReadNew::TR3Map({0.2, 0.3}), 0);
  EXPECT_EQ(ReadNew::TR3Map({0.8, 0.7}), 1);
  EXPECT_EQ(ReadNew::TR3Map({3.5, 2.6}), 47);
  EXPECT_EQ(ReadNew::TR3Map({-0.5, 0.25}), -2) << "cells left of the origin";
}

TEST(SmallMeshMembers, BasisAreasOfBoundaryElements) {
  ReadNew rn;
  rn.boundaryElements = {{0, 1, 2, 0}, {0, 1, 2, 3, 0}, {0, 1, 0}};
  rn.boundaryAreas = {12.0, 16.0, 5.0};
  EXPECT_EQ(rn.BasisArea(1, 1, 0), 2.0);
  EXPECT_EQ(rn.BasisArea(1, 2, 0), 1.0);
  EXPECT_EQ(rn.BasisArea(0, 0, 1), 4.0);
  EXPECT_EQ(rn.BasisArea(0, 3, 1), 2.0);
  EXPECT_EQ(rn.BasisArea(0, 0, 2), 0.0);
  EXPECT_EQ(rn.BasisArea(0, 0, 7), 0.0) << "no such element";
}

}  // namespace
