// Node constraint lists and their fixed values, on boundary tables made by
// hand: one boundary triangle per boundary kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "root/ReadNew.h"

namespace {

using coretest::CapturedLog;

class NodeConstraints : public ::testing::Test {
 protected:
  void SetUp() override {
    rn = std::make_unique<ReadNew>();
    saved_ = kMyRank;
    kMyRank = 0;
  }
  void TearDown() override { kMyRank = saved_; }

  // Boundary b (0-based) is the triangle 3b, 3b + 1, 3b + 2; this rank owns `owned`.
  void Boundaries(const std::vector<BoundaryKind>& kinds, std::vector<int> owned = {}) {
    rn->boundaryKinds = kinds;
    rn->boundaryElements.clear();
    rn->meshBoundaryNodes.clear();
    for (int b = 0; b < static_cast<int>(kinds.size()); ++b) {
      rn->boundaryElements.push_back({3 * b, 3 * b + 1, 3 * b + 2, b});
      rn->meshBoundaryNodes.insert({3 * b, 3 * b + 1, 3 * b + 2});
    }
    if (owned.empty())
      for (int n = 0; n < 3 * static_cast<int>(kinds.size()); ++n) owned.push_back(n);
    rn->rankNodes = {owned};
  }
  // Fixed-potential nodes with their values, timed markers and boundaries.
  struct Fixed {
    int node;
    double value, timed;
    int boundary;
    bool operator==(const Fixed&) const = default;
  };
  std::vector<Fixed> FixedPotentials() const {
    std::vector<Fixed> out;
    for (std::size_t j = 0; j < rn->dirichletNodes.size(); ++j)
      out.push_back({rn->dirichletNodes[j], rn->dirichletValues.at(j),
                     rn->dirichletTimed.empty() ? -1.0 : rn->dirichletTimed.at(j),
                     rn->dirichletBoundary.empty() ? -1 : rn->dirichletBoundary.at(j)});
    return out;
  }
  std::unique_ptr<ReadNew> rn;
  CapturedLog log;
  int saved_ = 0;
};

TEST_F(NodeConstraints, PotentialByBoundaryKind) {
  Boundaries({{{"Regular", 5.0}}, {{"Null", 0.0}}, {{"BoundFile", 0.0}}, {{"OpenCurrent", 1e-4}},
              {{"Surf_I_Durava", 0.0}}, {{"Circuit", 0.0}}, {{"Circuit", 0.0}}, {{"Conductive", 0.0}},
              {{"NGSpiceType", 0.0}}});
  rn->circuitBoundaryIndex = {{5, 0}, {6, 1}};
  rn->circuitDefinitions = {{"a.cir", "Null", "p1", "s2", "p2", "x.dat", "y.dat"},
                            {"b.cir", "V1", "p1", "s2", "p2", "Null", "y.dat"}};
  EXPECT_TRUE(rn->NodeCst()) << log.str();
  std::vector<Fixed> expected;
  const auto add = [&](int b, double value, double timed) {
    for (int i = 0; i < 3; ++i) expected.push_back({3 * b + i, value, timed, timed > 0 ? b : 0});
  };
  add(0, 5.0, 0.0);  // Regular
  add(2, 0.0, 1.0);  // BoundFile: boundary number 3 is stored as 2
  add(4, 0.0, 0.0);  // Surf_I_Durava without the surface field solver
  add(5, 0.0, 1.0);  // Circuit whose input source 1 is Null
  add(7, 0.0, 0.0);  // Conductive
  add(8, 0.0, 0.0);  // NGSpiceType
  EXPECT_EQ(FixedPotentials(), expected);
  EXPECT_EQ(rn->eFixedNodes, rn->dirichletNodes);
  EXPECT_EQ(rn->eFixedRows, rn->dirichletPositions);
  EXPECT_EQ(rn->dirichletPositions, rn->dirichletNodes) << "this rank owns node j at position j";
  EXPECT_EQ(rn->lambdaPositions.size(), 27u);

  rn->femSolver = true;
  rn->NodeCst();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::count(rn->dirichletNodes.begin(), rn->dirichletNodes.end(), 12 + i), 0)
        << "the surface field solver frees Surf_I_Durava nodes";
}

TEST_F(NodeConstraints, UntimedCaseHasNoMarkers) {
  Boundaries({{{"Regular", 2.0}}, {{"Null", 0.0}}});
  rn->NodeCst();
  EXPECT_TRUE(rn->dirichletTimed.empty());
  EXPECT_TRUE(rn->dirichletBoundary.empty());
  EXPECT_EQ(rn->dirichletValues, std::vector<double>(3, 2.0));
}

TEST_F(NodeConstraints, TheLastBoundaryElementDecidesUnlessReversed) {
  Boundaries({{{"Regular", 1.0}}, {{"Regular", 2.0}}, {{"Regular", 3.0}}, {{"Regular", 4.0}}, {{"Null", 0.0}}});
  // Node 4 (of boundary 2) also lies on boundary 5, whose row comes later.
  rn->boundaryElements.push_back({4, 13, 14, 4});
  rn->NodeCst();
  EXPECT_EQ(rn->nodeBoundary.at(4), 4);
  EXPECT_EQ(std::count(rn->dirichletNodes.begin(), rn->dirichletNodes.end(), 4), 0);
  rn->reverseBoundaries = true;
  rn->NodeCst();
  EXPECT_EQ(rn->nodeBoundary.at(4), 1);
  EXPECT_EQ(std::count(rn->dirichletNodes.begin(), rn->dirichletNodes.end(), 4), 1);
}

TEST_F(NodeConstraints, VectorConditionsAndLambdaExclusions) {
  Boundaries({{{"Null", 0.0}}, {{"Regular", 1.0}}, {{"Regular", 1.0}}});
  // x: boundary 1 Regular 7, boundary 2 Null; z: boundary 3 Regular -2.
  rn->vectorBoundaryKindsX = {{{"Regular", 7.0}}, {{"Null", 0.0}}};
  rn->vectorBoundaryIndexX = {{1, 1}, {2, 2}};
  rn->vectorBoundaryKindsZ = {{{"Regular", -2.0}}};
  rn->vectorBoundaryIndexZ = {{3, 1}};
  rn->lambdaExclusions = {3};
  rn->NodeCst();
  EXPECT_EQ(rn->vectorDirichletNodes[0], (std::vector<int>{0, 1, 2})) << "a Null potential can still fix x";
  EXPECT_EQ(rn->vectorDirichletValues[0], std::vector<double>(3, 7.0));
  EXPECT_TRUE(rn->vectorDirichletNodes[1].empty());
  EXPECT_EQ(rn->vectorDirichletNodes[2], (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(rn->vectorDirichletValues[2], std::vector<double>(3, -2.0));
  EXPECT_EQ(rn->vectorBoundaryNode[0].at(4), 1);
  EXPECT_EQ(rn->lambdaPositions, (std::unordered_set<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(NodeConstraints, FluidEquations) {
  rn->fluidEnabled = true;
  rn->fluidComponentCount = 1;
  Boundaries({{{"Regular", 0.0}}, {{"Regular", 0.0}}}, {0, 3, 9});
  rn->fluidNullNodes = {9};  // an interior node of a "Fluid_Null" body
  rn->fluidBoundaryKinds.assign(kFluidEquationCount, std::vector<std::vector<BoundaryKind>>(1));
  rn->fluidBoundaryKinds[0][0] = {{{"Regular", 300.0}}, {{"BoundFile", 0.0}}};
  rn->fluidBoundaryKinds[1][0] = {{{"Regular", 1e15}}, {{"DFlux", 0.0}}};
  rn->fluidBoundaryKinds[2][0] = {{{"Normal", 0.0}}, {{"Regular", 40.0}}};
  rn->velocityBoundaryIndexX = {{{1, 1}, {2, 2}}};
  rn->velocityBoundaryIndexY = {{}};
  rn->velocityBoundaryIndexZ = {{}};
  rn->NodeCst();
  const auto& nodes = rn->fluidDirichletNodes;
  EXPECT_EQ(nodes[0][0], (std::vector<int>{0, 3, 9}));
  EXPECT_EQ(nodes[1][0], (std::vector<int>{0, 9})) << "DFlux leaves the density free";
  EXPECT_EQ(nodes[2][0], (std::vector<int>{3, 9})) << "Normal leaves the velocity free";
  EXPECT_EQ(nodes[3][0], (std::vector<int>{9}));
  EXPECT_EQ(rn->fluidDirichletPositions[2][0], (std::vector<int>{1, 2}));
  EXPECT_EQ(rn->fluidDirichletValues[0][0], (std::vector<double>{300.0, 0.0, 0.0}));
  EXPECT_EQ(rn->fluidDirichletValues[1][0], (std::vector<double>{1e15, 0.0}));
  EXPECT_EQ(rn->fluidDirichletValues[2][0], (std::vector<double>{40.0, 0.0}));
  EXPECT_EQ(rn->fluidDirichletTimed[0][0], (std::vector<double>{0.0, 1.0, 0.0}));
  EXPECT_EQ(rn->fluidDirichletBoundary[0][0], (std::vector<int>{0, 1, 0}));
  EXPECT_TRUE(rn->fluidTimedComponents[0][0]);
  EXPECT_FALSE(rn->fluidTimedComponents[1][0]);
  EXPECT_TRUE(rn->fluidDirichletTimed[1][0].empty());
}

// Every value list stays parallel to its node list with surface-model boundaries too.
TEST_F(NodeConstraints, SurfaceModelBoundariesKeepTheValueListsParallel) {
  Boundaries({{{"SurfDurava", 0.0}}, {{"Regular", 3.0}}, {{"BoundFile", 0.0}}});
  rn->surfDuravaBoundaries = true;
  rn->NodeCst();
  ASSERT_EQ(rn->dirichletNodes.size(), 9u);
  EXPECT_EQ(rn->dirichletValues.size(), 9u);
  EXPECT_EQ(rn->dirichletTimed.size(), 9u);
  EXPECT_EQ(rn->dirichletValues[3], 3.0);
  EXPECT_EQ(rn->dirichletTimed[6], 1.0);
}

TEST_F(NodeConstraints, ASecondCallOnANewPartition) {
  Boundaries({{{"Regular", 1.0}}, {{"Regular", 2.0}}}, {0, 1, 2, 3, 4, 5});
  rn->NodeCst();
  EXPECT_EQ(rn->lambdaPositions.size(), 6u);
  rn->rankNodes = {{4, 5}};
  rn->NodeCst();
  EXPECT_EQ(rn->lambdaPositions, (std::unordered_set<int>{0, 1}));
  EXPECT_EQ(rn->dirichletNodes, (std::vector<int>{4, 5}));
  EXPECT_EQ(rn->dirichletPositions, (std::vector<int>{0, 1}));
  EXPECT_EQ(rn->dirichletValues, (std::vector<double>{2.0, 2.0}));
  EXPECT_EQ(rn->nodeBoundary.size(), 6u) << "node-keyed maps cover every boundary node";
}

TEST_F(NodeConstraints, MissingCaseRowsAreErrorsNamingTheBoundary) {
  struct Case {
    const char* name;
    void (*setup)(ReadNew&);
    const char* message;
  } cases[] = {
      {"no Boundary line", [](ReadNew& r) { r.boundaryKinds.pop_back(); }, "boundary 2 has no Boundary line"},
      {"vector entry past its table", [](ReadNew& r) { r.vectorBoundaryIndexY = {{2, 3}}; },
       "vector boundary condition 3 (y)"},
      {"circuit without definition", [](ReadNew& r) { r.boundaryKinds[1] = {{"Circuit", 0.0}}; },
       "circuit boundary 2 has no circuit definition"},
      {"fluid conditions missing",
       [](ReadNew& r) {
         r.fluidEnabled = true;
         r.fluidComponentCount = 1;
       },
       "temperature condition of fluid component 1 on boundary 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedLog l;
    rn = std::make_unique<ReadNew>();
    Boundaries({{{"Regular", 1.0}}, {{"Regular", 2.0}}});
    c.setup(*rn);
    EXPECT_FALSE(rn->NodeCst());
    EXPECT_TRUE(rn->callFileError);
    EXPECT_TRUE(l.Has(c.message)) << l.str();
    EXPECT_EQ(rn->dirichletValues.size(), rn->dirichletNodes.size());
  }
}

}  // namespace
