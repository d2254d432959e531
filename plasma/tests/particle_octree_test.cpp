// The particle octree: split and leaf rules, the two tie rules at a centre
// plane, partner search, leaves renewed by a rebuild; the pair collision and
// the triangle helpers against hand values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "plasma/ParticleOctree.h"
#include "plasma/PicConstants.h"

namespace tarrow {
namespace {

struct Cloud {
  std::vector<double> x, y, z;
  std::vector<int> on, env;
  std::ostringstream log;
  void Add(double a, double b, double c) { x.push_back(a), y.push_back(b), z.push_back(c), on.push_back(1), env.push_back(0); }
  TreeInputs Inputs(double radius = 0.1) {
    TreeInputs in;
    in.x = x, in.y = y, in.z = z, in.onOff = on, in.env = env;
    in.extents = {0, 0, 0, 1, 1, 1};
    in.particleTotal = static_cast<unsigned>(x.size());
    in.pairRadius = {{{radius}}};
    in.log = &log;
    return in;
  }
};

// n particles in the low octant corner region, all distinct.
Cloud Corner(int n, double size) {
  Cloud c;
  for (int k = 0; k < n; ++k) c.Add(size * (k + 1) / (n + 1), size * (k + 1) / (n + 2), size / 3);
  return c;
}

TEST(ParticleOctree, SplitsAboveTenIdsDownToDepthFour) {
  struct Case {
    const char* name;
    int n;
    double size;
    int deepest;
  };
  // In a small corner the 11 ids share one octant at every level: each split
  // makes one child, until the leaf at depth 4.
  const Case cases[] = {{"ten ids: a leaf", 10, 0.9, 1}, {"eleven ids: split", 11, 0.9, 2},
                        {"eleven ids in a small corner: leaf at depth 4", 11, 0.05, 4}};
  for (const Case& c : cases) {
    Cloud cloud = Corner(c.n, c.size);
    ParticleTree t;
    t.AssignBT(cloud.Inputs(), 0, 1);
    int deepest = 0;
    std::size_t held = 0;
    for (const BasicTree* leaf : t.context->leaves) {
      deepest = std::max(deepest, leaf->depth);
      held += leaf->ids.size();
      EXPECT_TRUE(leaf->isLeaf) << c.name;
    }
    EXPECT_EQ(held, static_cast<std::size_t>(c.n)) << c.name;
    if (c.deepest != 2) {
      EXPECT_EQ(t.context->leaves.size(), 1u) << c.name;
    }
    EXPECT_EQ(deepest, c.deepest) << c.name;
    EXPECT_EQ(t.root->isLeaf, c.n <= 10) << c.name;
  }
}

TEST(ParticleOctree, CentrePlaneGoesHighInTheBuildAndLowInWhichNode) {
  Cloud c;
  for (int k = 0; k < 11; ++k) c.Add(0.1 + 0.01 * k, 0.1, 0.1);
  c.x[0] = 0.5;  // on the x centre plane
  ParticleTree t;
  t.AssignBT(c.Inputs(), 0, 1);
  ASSERT_FALSE(t.root->isLeaf);
  const BasicTree* high = t.root->children[1].get();  // octant 2: high x
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(high->ids, std::vector<unsigned>{0});
  EXPECT_EQ(t.root->WhichNode(0), 1);
  // Outside the box: the message and octant 1.
  c.x[1] = 2.0;
  EXPECT_EQ(t.root->WhichNode(1), 1);
  EXPECT_NE(c.log.str().find("COULD NOT FIND PROPER MAPPING TO SUBOCTANT, RETURNING SUBOCTANT1\n2 0.1 0.1"),
            std::string::npos);
}

TEST(ParticleOctree, APointOnTheMaximumFaceIsReportedByTheBuild) {
  Cloud c = Corner(11, 0.9);
  c.x[0] = 1.0;
  ParticleTree t;
  t.AssignBT(c.Inputs(), 0, 1);
  EXPECT_NE(c.log.str().find("10 11\nERROR IN MOVING OBJECT POINTERS FROM PARENT TO CHILD"), std::string::npos)
      << c.log.str();
}

TEST(ParticleOctree, SearchFindsAPartnerWithinThePairDistanceOrNone) {
  Cloud c = Corner(11, 0.9);
  c.Add(0.9, 0.9, 0.9);  // alone in the high octant
  ParticleTree t;
  t.AssignBT(c.Inputs(0.2), 0, 1);
  // The lone particle finds itself (the scan does not skip it); a far probe none.
  EXPECT_EQ(t.root->SearchScatter(11), 11);
  c.Add(0.1, 0.9, 0.9);  // an empty octant: the search stops at the root and scans it
  TreeInputs& in = t.context->in;  // the arrays grew: the views again
  in.x = c.x, in.y = c.y, in.z = c.z, in.onOff = c.on, in.env = c.env;
  EXPECT_EQ(t.root->SearchScatter(12), kNoPartner);
  EXPECT_EQ(t.root->DownSearch(12), t.root.get());
}

TEST(ParticleOctree, ARebuildRenewsTheLeavesAndTheirOwners) {
  Cloud c = Corner(40, 0.9);
  ParticleTree t;
  t.AssignBT(c.Inputs(), 1, 3);
  const std::size_t first = t.context->leaves.size();
  for (unsigned j : t.ownedLeaves) EXPECT_EQ(j % 3, 1u);
  t.AssignBT(c.Inputs(), 1, 3);
  EXPECT_EQ(t.context->leaves.size(), first);
  for (unsigned j : t.ownedLeaves) EXPECT_LT(j, first);
  // An update refills only this rank's leaves: a particle moved into
  // another leaf's box is found there, and only there, once every leaf is handled.
  const BasicTree* target = t.root->DownSearch(1);
  c.x[0] = c.x[1] + 1e-9, c.y[0] = c.y[1], c.z[0] = c.z[1];
  t.ownedLeaves.clear();
  for (unsigned j = 0; j < t.context->leaves.size(); ++j) t.ownedLeaves.insert(j);
  t.UpdateBT();
  for (const BasicTree* leaf : t.context->leaves) {
    const bool holds = std::find(leaf->ids.begin(), leaf->ids.end(), 0u) != leaf->ids.end();
    EXPECT_EQ(holds, leaf == target);
  }
}

TEST(ParticleOctree, PointToTriangleAndMidT) {
  const Vec A{0, 0, 0}, B{1, 0, 0}, C{0, 1, 0};
  EXPECT_NEAR(BasicTree::PointToTriangle({0.2, 0.2, 0}, A, B, C), 0.0, 1e-15);
  EXPECT_NEAR(BasicTree::PointToTriangle({0.2, 0.2, 0.7}, A, B, C), 0.7, 1e-15);
  EXPECT_NEAR(BasicTree::PointToTriangle({-1, -1, 0}, A, B, C), std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(BasicTree::PointToTriangle({0.5, -2, 0}, A, B, C), 2.0, 1e-15);  // beyond an edge
  EXPECT_EQ(BasicTree::MidT({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}), (Vec{1, 1, 0}));
  const Vec square = BasicTree::MidT({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  EXPECT_NEAR(square[0], 0.5, 1e-15);
  EXPECT_NEAR(square[1], 0.5, 1e-15);
  std::ostringstream log;
  EXPECT_EQ(BasicTree::MidT({{0, 0, 0}, {1, 0, 0}}, &log), (Vec{0, 0, 0}));
  EXPECT_EQ(log.str(), "trouble in MidT\n");
}

struct Pair {
  std::vector<double> x{0, 1}, y{0, 0.3}, z{0, 0}, m{kpMass, 4 * kpMass}, vx{2e3, -1e3}, vy{500, 0}, vz{0, 100};
  PairView View() { return {x, y, z, m, vx, vy, vz}; }
  std::array<double, 3> Momentum() const {
    return {m[0] * vx[0] + m[1] * vx[1], m[0] * vy[0] + m[1] * vy[1], m[0] * vz[0] + m[1] * vz[1]};
  }
};

TEST(PairCollision, KeepsMomentumAndSwapsEqualMassesHeadOn) {
  Pair p;
  const auto before = p.Momentum();
  PairCollision(0, 1, p.View(), {});
  const auto after = p.Momentum();
  for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(after[a], before[a], 1e-9 * std::abs(kpMass * 2e3));
  EXPECT_NE(p.vx[0], 2e3);  // it did collide

  Pair h;
  h.y = {0, 0}, h.m = {kpMass, kpMass}, h.vx = {1e3, -1e3}, h.vy = {0, 0}, h.vz = {0, 0};
  PairCollision(0, 1, h.View(), {});
  EXPECT_NEAR(h.vx[0], -1e3, 1e-6);
  EXPECT_NEAR(h.vx[1], 1e3, 1e-6);
}

TEST(PairCollision, CoincidentParticlesKeepTheirDirectionsAndGuardedWritesFollowTheRank) {
  Pair p;
  p.x = {0, 0}, p.y = {0, 0};
  PairCollision(0, 1, p.View(), {});
  EXPECT_NEAR(p.vy[0] / p.vx[0], 0.25, 1e-12);
  Pair q;
  // Slot 0 on rank 0 of 2, slot 1 on rank 1: rank 0 writes only the first.
  PairCollision(0, 1, q.View(), {true, true, true, 0, 2});
  EXPECT_NE(q.vx[0], 2e3);
  EXPECT_EQ(q.vx[1], -1e3);
}

}  // namespace
}  // namespace tarrow
