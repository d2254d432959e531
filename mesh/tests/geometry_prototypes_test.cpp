// The geometry that no run mode drives yet: the boundary quadrilateral, the
// dense block inversion, the two-dimensional stepper and the triangle
// macro-element.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

#include "linalg/FemMatrix.h"
#include "mesh/FemStepper2D.h"
#include "mesh/FourBound.h"
#include "mesh/GeometryRecord.h"
#include "mesh/TR3SubStruct.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// ---- FourBound ----

TEST(FourBound, UnitSquareInAnyCoordinatePlane) {
  const NodeTable planes[] = {
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},   // z = 0
      {{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}},   // x = 2
      {{0, 3, 0}, {0, 3, 1}, {1, 3, 1}, {1, 3, 0}}};  // y = 3
  const ConnectivityTable quads{{0, 1, 2, 3, 7}};
  for (const NodeTable& nodes : planes) {
    const FourBound q(nodes, quads);
    for (double d : q.jacobianDets[0]) EXPECT_NEAR(d, 0.25, 1e-15);
    EXPECT_NEAR(q.BasisBFour(0, 0, 0), 1.0 / 9, 1e-15);
    EXPECT_NEAR(q.BasisBFour(0, 0, 1), 1.0 / 18, 1e-15);
    EXPECT_NEAR(q.BasisBFour(0, 0, 2), 1.0 / 36, 1e-15);
  }
  const FourBound q(planes[0], quads);
  EXPECT_EQ(q.Ni(0, 0.2, 0.3), 0.0);
  EXPECT_EQ(q.Ni(5, 0.2, 0.3), 0.0);
  EXPECT_EQ(q.DNi(2, 3, 0.2, 0.3), 0.0);
  EXPECT_EQ(q.Jmat(3, 1, 0.2, 0.3, 0), 0.0);
}

TEST(FourBound, SlantedParallelogramIntegratesItsArea) {
  // Edges (2, 0, 1) and (0, 3, 0): area |(2,0,1) x (0,3,0)| = 3 sqrt(5).
  const NodeTable nodes{{0, 0, 0}, {2, 0, 1}, {2, 3, 1}, {0, 3, 0}};
  const FourBound q(nodes, {{0, 1, 2, 3}});
  double total = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) total += q.BasisBFour(0, i, j);
  EXPECT_NEAR(total, 3 * std::sqrt(5.0), 1e-13);
}

// ---- dense block inversion ----

bool AllFinite(const DenseMatrix& M) {
  for (const auto& r : M)
    for (double v : r)
      if (!std::isfinite(v)) return false;
  return true;
}

TEST(BlockInverse, RandomMatricesUpToOrderNine) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n = 1; n <= 9; ++n) {
    DenseMatrix A(n, std::vector<double>(n));
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) A[r][c] = u(rng) + (r == c ? n + 1.0 : 0.0);
    const DenseMatrix I = GeometryRecord::matrix_mult_12(A, GeometryRecord::invert(A), 1.0);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) EXPECT_NEAR(I[r][c], r == c ? 1.0 : 0.0, 1e-13) << n;
  }
}

TEST(BlockInverse, WorkedExamplesAndPivoting) {
  using R = GeometryRecord;
  EXPECT_EQ(R::invert({{4}}), (DenseMatrix{{0.25}}));
  EXPECT_EQ(R::invert({{1, 2}, {3, 4}}), (DenseMatrix{{-2, 1}, {1.5, -0.5}}));
  const DenseMatrix d = R::invert({{2, 0, 0}, {0, 4, 0}, {0, 0, 8}});
  EXPECT_EQ(d, (DenseMatrix{{0.5, 0, 0}, {0, 0.25, 0}, {0, 0, 0.125}}));
  const DenseMatrix swap{{0, 1}, {1, 0}};
  EXPECT_EQ(R::invert(swap), swap);
  // A zero leading block: the recursion cannot, the pivoted inverse can.
  const DenseMatrix perm{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  EXPECT_EQ(R::invert(perm), perm);
  const DenseMatrix shifted{{0, 2, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 4}, {5, 0, 0, 0}};
  const DenseMatrix I = R::matrix_mult_12(shifted, R::invert(shifted), 1.0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(I[r][c], r == c ? 1.0 : 0.0, 1e-15);
  EXPECT_FALSE(AllFinite(R::invert({{1, 2, 3}, {2, 4, 6}, {1, 0, 1}})));
  const DenseMatrix p = R::matrix_mult_12({{1, 2, 3}, {4, 5, 6}}, DenseMatrix(3, std::vector<double>(4, 1.0)), -1.0);
  EXPECT_EQ(p, (DenseMatrix{{-6, -6, -6, -6}, {-15, -15, -15, -15}}));
  EXPECT_EQ(R::matrix_add_12({{1, 2}}, {{3, 4}}), (DenseMatrix{{4, 6}}));
}

// ---- FemStepper2D ----

TEST(FemStepper2D, AreaOfTheUnitTriangle) {
  EXPECT_EQ(FemStepper2D::AreaFunc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 0.49999999999999983);
  EXPECT_EQ(FemStepper2D::AreaFunc({0, 0, 5}, {1, 0, 5}, {0, 1, 5}), 0.49999999999999983);
  EXPECT_EQ(TR3SubStruct::AreaFunc({0, 0, 0}, {3, 0, 0}, {0, 4, 0}), 6.0);
}

TEST(FemStepper2D, PoissonOnTheSquare) {
  FemMatrix solver;
  solver.tolerance = 1e-10;
  solver.maxIter = 2000;
  FemStepper2D fem(solver);
  fem.ValuePopulate();
  ASSERT_EQ(fem.nodeCoords.size(), 961u);
  ASSERT_EQ(fem.nodeCoords[960].size(), 3u);
  EXPECT_DOUBLE_EQ(fem.nodeCoords[960][0], std::numbers::pi);
  EXPECT_DOUBLE_EQ(fem.nodeCoords[960][1], std::numbers::pi);
  EXPECT_EQ(fem.nodeCoords[960][2], 0.0);
  ASSERT_EQ(fem.triangles.size(), 1800u);
  EXPECT_EQ(fem.triangles[0], (std::vector<int>{0, 1, 31}));
  EXPECT_EQ(fem.triangles[1], (std::vector<int>{32, 31, 1}));
  ASSERT_EQ(fem.boundaryEdges.size(), 120u);
  EXPECT_EQ(fem.boundaryEdges.front(), (std::vector<int>{0, 31}));
  EXPECT_EQ(fem.boundaryEdges.back(), (std::vector<int>{959, 960}));
  EXPECT_EQ(fem.dirichletValues.size(), 120u);
  EXPECT_FALSE(fem.dirichletValues.contains(32));
  fem.MatrixBuild();
  const double h = std::numbers::pi / 30, area = h * h / 2;
  EXPECT_NEAR(fem.lumpedMass[32], 6 * area / 3, 1e-15);
  EXPECT_NEAR(fem.stiffnessMatrix[32][32], 4.0, 1e-12);
  EXPECT_NEAR(fem.stiffnessMatrix[32][33], -1.0, 1e-12);
  EXPECT_NEAR(fem.stiffnessMatrix[32][31 + 32], -1.0, 1e-12);
  EXPECT_NEAR(fem.stiffnessMatrix[32][31 + 31], 0.0, 1e-12);  // across the diagonal
  double rowSum = 0.0;
  for (double v : fem.stiffnessMatrix[480]) rowSum += v;
  EXPECT_NEAR(rowSum, 0.0, 1e-12);
  CaptureStdout();
  const SolveOutcome outcome = fem.Assemble();
  const std::string printed = GetCapturedStdout();  // the solver's progress lines, then ours
  EXPECT_EQ(printed.find("2d fem test\n"), printed.size() - 12) << printed;
  EXPECT_TRUE(outcome.converged());
  const double a = std::numbers::pi;
  EXPECT_NEAR(fem.nodeValues[480], 0.0736713 * a * a, 0.005 * 0.0736713 * a * a);
  for (const auto& [node, value] : fem.dirichletValues) EXPECT_NEAR(fem.nodeValues[node], 0.0, 1e-12) << node;
}

// ---- TR3SubStruct ----

const TR3SubStruct::Points kUnit{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

TEST(TR3SubStruct, SplitPointsAndOrdinates) {
  TR3SubStruct t;
  t.Initialize(kUnit, std::vector<double>(6, 0.0));
  const auto& P = t.splitPoints;
  EXPECT_EQ(P[3], (std::vector<double>{0.3333333333333333, 0, 0}));
  EXPECT_EQ(P[4], (std::vector<double>{0.6666666666666666, 0, 0}));
  const double p9 = 1 / (2 + std::sqrt(2.0));
  EXPECT_NEAR(P[9][0], p9, 1e-16);
  EXPECT_NEAR(P[9][1], p9, 1e-16);
  EXPECT_NEAR(P[12][0], 0.4005438163, 1e-10);
  EXPECT_NEAR(P[13][1], 0.0976310729, 1e-10);
  EXPECT_NEAR(P[15][0], 0.7642977396, 1e-10);
  const auto& b = t.ordinates;
  for (int k : {0, 3, 8, 13}) EXPECT_EQ(b[k], 2.0) << k;
  for (int k : {1, 4, 5, 15}) EXPECT_EQ(b[k], 3.0) << k;
  for (int k : {2, 6, 7, 17}) EXPECT_EQ(b[k], 4.0) << k;
  EXPECT_NEAR(b[12], 3.5, 1e-15);
  t.ValuePopulate({5, 5, 5});
  for (double v : t.ordinates) EXPECT_NEAR(v, 5.0, 1e-14);
  // f = 1 + 2x + 3y with its exact slopes.
  TR3SubStruct lin;
  lin.Initialize(kUnit, {2, 2, 2, 3, 3, 3});
  lin.ValuePopulate({1, 3, 4});
  auto f = [](const std::vector<double>& p) { return 1 + 2 * p[0] + 3 * p[1]; };
  for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 15, 17}) EXPECT_NEAR(lin.ordinates[k], f(lin.splitPoints[k]), 1e-14);
  EXPECT_NEAR(lin.ordinates[10], 2.0346589, 1e-7);
  EXPECT_NEAR(f(lin.splitPoints[10]), 2.0519884, 1e-7);
}

TEST(TR3SubStruct, Kernels) {
  using T = TR3SubStruct;
  EXPECT_EQ(T::w({1, 2, 0}), 9.0);
  EXPECT_EQ(T::wx({1, 2, 0}), 6.0);
  EXPECT_EQ(T::wy({1, 2, 0}), 3.0);
  EXPECT_EQ(T::WNatural(1, 2, 3, 4, 5, 6), 32.0);
  EXPECT_EQ(T::Incenter({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}), (std::vector<double>{1, 1, 0}));
  const std::vector<double> X{9, 9, 9}, A{0, 0, 0}, B{3, 0, 0}, C{0, 4, 0};
  EXPECT_NEAR(T::WLGrad({X, A, B, C}, {0, 0, 8}, 1), 2.0, 1e-15);
  EXPECT_NEAR(T::WLGrad({X, A, B, C}, {0, 6, 0}, 0), 2.0, 1e-15);
  EXPECT_NEAR(T::WLGrad({X, A, C, B}, {0, 8, 0}, 1), -2.0, 1e-15);
  EXPECT_NEAR(T::WLGrad({X, A, C, B}, {0, 0, 6}, 0), -2.0, 1e-15);
  EXPECT_EQ(T::WLCoord({A, A, {1, 0, 0}, {0, 1, 0}}, {7, 4, 8}), 7.0);
  EXPECT_NEAR(T::WLCoord({{0.25, 0.25, 5}, A, {1, 0, 0}, {0, 1, 0}}, {0, 4, 8}), 3.0, 1e-15);
  EXPECT_NEAR(T::Winterp({{0.5, 0.5, 0}, A, {1, 0, 0}}, {99, 1, 3}, {{0, 0, 0}, {2, 3, 0}, {2, 3, 0}}), 3.0, 1e-15);
}

TEST(TR3SubStruct, LinearScheme) {
  TR3SubStruct t;
  t.Initialize({{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {0, 0, 0, 1, 2, 6});
  EXPECT_EQ(t.InterpC0(t.splitPoints[0]), 1.0);
  EXPECT_NEAR(t.InterpC0({1, 4.0 / 3, 0}), 3.0, 1e-15);
  t.ValuePopulate({0, 0, 8});
  EXPECT_NEAR(t.InterpC0Base({7, -1, 2}), 2.0, 1e-15);
  CaptureStdout();
  t.ScatterC0(t.splitPoints[1]);
  EXPECT_EQ(GetCapturedStdout(), "durava calculated C0 0 1 0 1\n");
  const TR3SubStruct::Points T{{0, 0, 0}, {3, 0, 0}, {0, 4, 0}};
  const std::vector<double> s = TR3SubStruct::LocalScatter(2.0, T, T[2]);
  EXPECT_EQ(s, (std::vector<double>{0, 0, 2}));
  const std::vector<double> out = TR3SubStruct::LocalScatter(2.0, T, {4, 1, 0});
  EXPECT_LT(std::min({out[0], out[1], out[2]}), 0.0);
  EXPECT_NEAR(out[0] + out[1] + out[2], 2.0, 1e-14);
}

TEST(TR3SubStruct, CubicSlopeScatterAndMisses) {
  TR3SubStruct t;
  t.Initialize(kUnit, std::vector<double>(6, 0.0));
  t.ValuePopulate({5, 5, 5});
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.02, 0.48);
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(t.Interped({u(rng), u(rng), 0}), 0.0, 1e-12);
  CaptureStdout();
  EXPECT_TRUE(std::isnan(t.Interped({2, 2, 0})));
  t.Scatter({2, 2, 0});
  EXPECT_EQ(GetCapturedStdout(), "bad tri mapping\nbad tri mapping\n");
  for (double c : t.charges) EXPECT_EQ(c, 0.0);
  // At P9 (tri2, w = 1) the slope is that of the micro-triangle (P16, P18, P9).
  const auto& P = t.splitPoints;
  const auto& b = t.ordinates;
  t.ValuePopulate({1, 2, 7});
  EXPECT_NEAR(t.Interped(P[9]), TR3SubStruct::WLGrad({P[9], P[16], P[18], P[9]}, {b[16], b[18], b[9]}, 1), 1e-14);
  EXPECT_NEAR(t.Interped(P[0]), TR3SubStruct::WLGrad({P[0], P[8], P[0], P[13]}, {b[8], b[0], b[13]}, 1), 1e-14);
  // A scatter's ten weights sum to 1; a second scatter doubles them.
  CaptureStdout();
  t.Scatter({0.3, 0.1, 0});
  const std::string report = GetCapturedStdout();
  double sum = 0.0;
  for (double c : t.charges) sum += c;
  EXPECT_NEAR(sum, 1.0, 1e-14);
  EXPECT_NE(report.find("durava values 18 "), std::string::npos);
  EXPECT_NE(report.find("tri1 - scatter values "), std::string::npos) << report;
  const std::vector<double> once = t.charges;
  CaptureStdout();
  t.Scatter({0.3, 0.1, 0});
  GetCapturedStdout();
  for (int k = 0; k < 19; ++k) EXPECT_NEAR(t.charges[k], 2 * once[k], 1e-15);
  // Initialize again keeps the charges.
  t.Initialize(kUnit, std::vector<double>(6, 0.0));
  EXPECT_EQ(t.charges[0], 2 * once[0]);
}

TEST(TR3SubStruct, ScatterAtTheCornersAndTheSelfTest) {
  TR3SubStruct t;
  t.Initialize(kUnit, std::vector<double>(6, 0.0));
  CaptureStdout();
  t.Scatter(t.splitPoints[1]);
  const std::string atP1 = GetCapturedStdout();
  for (int k = 0; k < 19; ++k) EXPECT_EQ(t.charges[k], k == 1 ? 1.0 : 0.0) << k;
  EXPECT_NE(atP1.find("tri2 - scatter values 0 0 0\n0\n"), std::string::npos) << atP1;
  TR3SubStruct s;
  s.Initialize(kUnit, std::vector<double>(6, 0.0));
  CaptureStdout();
  s.Scatter(s.splitPoints[0]);
  const std::string atP0 = GetCapturedStdout();
  EXPECT_EQ(s.charges[0], 1.0);
  EXPECT_NE(atP0.find("durava values 18 0\n0\ntri3 - scatter values 0 0 0 0 0 0 0 0 0\n"), std::string::npos) << atP0;
  CaptureStdout();
  s.C1Process();
  const std::string self = GetCapturedStdout();
  std::istringstream lines(self);
  std::string line;
  int count = 0, misses = 0;
  while (std::getline(lines, line)) {
    ++count;
    misses += line == "bad tri mapping";
  }
  EXPECT_EQ(self.rfind("*****************************\n", 0), 0u);
  EXPECT_EQ(count, 1 + 300 + misses);
}

}  // namespace
