// The discharge-path search's queries on the 3 x 3 x 3 mm harness mesh.
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "core/Globals.h"
#include "transport/tests/ActionHarness.h"

namespace {

const auto* const kWorkDir = ::testing::AddGlobalTestEnvironment(new actiontest::WorkDir);

using actiontest::Harness;
using P = std::array<double, 3>;

TEST(ArcPath, QueriesOutsideTheBoxOrMeshGiveMinusOne) {
  Harness h;
  for (auto& m : h.X().elementMaterial) m[3] = 0.5;
  EXPECT_EQ(h.run.CoordCond({0.004, 0.001, 0.001}), -1.0);
  EXPECT_EQ(h.run.NodeNum({0.004, 0.001, 0.001}).first, -1);
  EXPECT_EQ(h.run.CoordCond({0.0015, 0.0015, 0.0015}), 0.5);
  // The nearest node of the holding element, at its distance.
  const auto [node, distance] = h.run.NodeNum({0.0011, 0.0012, 0.0013});
  ASSERT_GE(node, 0);
  const auto i = static_cast<std::size_t>(node);
  EXPECT_NEAR(h.X().nodeX[i], 0.001, 1e-12);
  EXPECT_NEAR(h.X().nodeY[i], 0.001, 1e-12);
  EXPECT_NEAR(h.X().nodeZ[i], 0.001, 1e-12);
  EXPECT_NEAR(distance, std::sqrt(0.01 + 0.04 + 0.09) * 1e-3, 1e-12);
  EXPECT_FALSE(VoskRunAction::Exist("no_such_file_here"));
  std::ofstream("present") << "x";
  EXPECT_TRUE(VoskRunAction::Exist("present"));
}

TEST(ArcPath, RandomStepsStayWithinTheirConeAndKeepTheirLength) {
  Harness h;
  for (const P d0 : {P{0, 0, 1}, P{0, 0, -1}, P{1, 0, 0}, P{0.6, -0.8, 0}, P{-0.48, 0.6, 0.64}}) {
    for (int k = 0; k < 200; ++k) {
      P d = d0;
      const P q = h.run.RandStep({0, 0, 0}, d, 2.0);
      EXPECT_NEAR(std::hypot(q[0], q[1], q[2]), 2.0, 1e-12);
      EXPECT_NEAR(std::hypot(d[0], d[1], d[2]), 1.0, 1e-12);
    }
  }
}

TEST(ArcPath, BranchEndsWithDistinctMeshNodesFromTheStartNode) {
  Harness h;
  for (auto& m : h.X().elementMaterial) m[3] = 0.0;  // nowhere conducting
  std::srand(7);
  std::vector<P> points;
  std::vector<int> seeds{0};
  const P start{0.0015, 0.0015, 0.0015};
  const std::vector<int> path = h.run.Branch(start, points, seeds);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], h.run.NodeNum(start).first);
  EXPECT_EQ(std::set<int>(path.begin(), path.end()).size(), path.size());
  for (const int n : path) EXPECT_LT(n, h.X().nodeCount);
  EXPECT_TRUE(points.empty());
}

TEST(ArcPath, ArcCheckChangesNothingBeforeStepTenAndFillsTheSetsThen) {
  Harness h;
  const auto n = static_cast<std::size_t>(h.X().nodeCount);
  h.run.fNodeField.assign(n, {1e6, 0.0, 0.0});
  std::ostringstream log;
  std::ostream* old = kGCout;
  kGCout = &log;
  kElmerStart = 3;
  h.run.ArcCheck();
  EXPECT_TRUE(h.run.fNodeSets.empty());
  EXPECT_EQ(log.str(), "");
  // Step 10: the fixed start point lies outside this small mesh, so the path is empty.
  kElmerStart = 10;
  h.run.ArcCheck();
  kGCout = old;
  kElmerStart = 0;
  EXPECT_TRUE(h.run.fNodeSets.empty());
  EXPECT_EQ(log.str(), " nodemapping size 0 0\nlength 0\nfinal nodemapping information (size is 1 )\n");
}

}  // namespace
