// The sweep problems over 1 to 4 ranks, against mathematics: the linear
// triangle terms from the basis gradients, the exact two-body solution's
// interface conditions, second-order convergence of all three problems on
// the three test meshes with the same errors on rank 0 alone, and a Maxwell
// system with non-zero boundary values (diagonals of both signs) against a
// dense direct solve assembled here; the layout of the result and comparison
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "fem/SweepResults.h"
#include "fem/tests/SweepCase.h"

namespace {

using sweeptest::SharedDir;
using sweeptest::SweepRoot;
using tarrow::sweeps::Problem;

class SweepProblems : public ::testing::Test {
 protected:
  void SetUp() override { sweeptest::StartWorld(); }
};

// K_ij = A grad(phi_i) . grad(phi_j) and M_ij = A (1 + delta_ij) / 12 with the
// gradients from the inverse of the element's Jacobian.
TEST_F(SweepProblems, TriangleTermsAreThoseOfTheLinearBasis) {
  const std::array<std::array<double, 3>, 3> triangles[] = {
      {{{0, 0, 0}, {2, 0, 0}, {0, 1, 0}}},     // right angle at corner 0
      {{{1, 1, 0}, {0.2, 3, 0}, {-2, 0.5, 0}}},  // obtuse, clockwise
      {{{0, 0, 5}, {1, 0.1, 5}, {0.3, 0.8, 5}}},  // off the plane z = 0
  };
  for (const auto& t : triangles) {
    const tarrow::sweeps::LinearTriangle tri = tarrow::sweeps::TriangleOf(t[0], t[1], t[2]);
    const double j11 = t[1][0] - t[0][0], j12 = t[2][0] - t[0][0], j21 = t[1][1] - t[0][1], j22 = t[2][1] - t[0][1];
    const double det = j11 * j22 - j12 * j21;
    EXPECT_NEAR(tri.area, std::abs(det) / 2, 1e-14);
    // grad phi_1 and phi_2 are the rows of J^-1; phi_0 = 1 - phi_1 - phi_2.
    const double g[3][2] = {{-(j22 - j21) / det, -(j11 - j12) / det}, {j22 / det, -j12 / det}, {-j21 / det, j11 / det}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(tri.Stiffness(i, j), tri.area * (g[i][0] * g[j][0] + g[i][1] * g[j][1]), 1e-12) << i << j;
        EXPECT_DOUBLE_EQ(tri.Mass(i, j), tri.area * (i == j ? 2.0 : 1.0) / 12.0);
        // The gradient terms are the integrals of N_i dN_j/dx and dN_j/dy.
        EXPECT_NEAR(tri.b[j] / 6.0, tri.area / 3.0 * g[j][0], 1e-12);
        EXPECT_NEAR(tri.c[j] / 6.0, tri.area / 3.0 * g[j][1], 1e-12);
      }
  }
}

// Continuous across y = pi/2 with continuous eps du/dy, zero on the edges;
// and 8 u = -Laplacian u in each body (by second differences).
TEST_F(SweepProblems, TwoBodySolutionMeetsItsInterfaceAndEdgeConditions) {
  const double e1 = 1.0, e2 = 4.0;
  const auto u = tarrow::sweeps::ExactOf(Problem::kLaplaceTwoBody, e1, e2);
  const double h = 1e-6, mid = 0.5 * std::numbers::pi;
  for (double x : {0.3, 1.1, 2.0}) {
    EXPECT_NEAR(u(x, mid - 1e-12), u(x, mid + 1e-12), 1e-10);
    const double below = (u(x, mid) - u(x, mid - h)) / h, above = (u(x, mid + h) - u(x, mid)) / h;
    EXPECT_NEAR(e1 * below, e2 * above, 1e-4);
    EXPECT_NEAR(u(x, 0.0), 0.0, 1e-12);
    EXPECT_NEAR(u(x, std::numbers::pi), 0.0, 1e-7);
    EXPECT_NEAR(u(0.0, x), 0.0, 1e-12);
    for (double y : {0.4, 2.5}) {
      const double k = 1e-4;
      const double lap = (u(x + k, y) + u(x - k, y) + u(x, y + k) + u(x, y - k) - 4 * u(x, y)) / (k * k);
      EXPECT_NEAR(-lap, 8 * std::sin(2 * x) * std::sin(2 * y), 1e-4);
    }
  }
  EXPECT_EQ(tarrow::sweeps::ExactOf(Problem::kLaplaceTwoBody, 2.0, 2.0)(0.7, 0.4), std::sin(1.4) * std::sin(0.8));
}

// Error of one problem on one mesh, on rank 0 of `comm`.
double Error(const SharedDir& dir, int mesh, Problem p, WMPI_Handle comm, double tolerance) {
  SweepRoot s(dir.str(), mesh, comm, {}, 1.0, 4.0, tolerance);
  EXPECT_EQ(s.problem, "");
  tarrow::sweeps::SweepSystem system;
  std::string why;
  const std::vector<double> u = s.Solve(p, system, why);
  EXPECT_EQ(why, "");
  if (kMyRank != 0) return 0.0;
  return tarrow::sweeps::RelativeError(s.r->meshNodeCoords, u, tarrow::sweeps::ExactOf(p, 1.0, 4.0));
}

// The partitions round differently: their solutions agree to the algebraic
// error the solver leaves, so the error norms agree to 1e-8 only well below
// the case's tolerance.
constexpr double kTight = 1e-12;

TEST_F(SweepProblems, ErrorsFallAtSecondOrderTheSameOnAnyRankCount) {
  SharedDir dir("convergence");
  const int divisions[] = {30, 60, 90};
  for (int mesh = 1; mesh <= 3; ++mesh) dir.WriteMesh(divisions[mesh - 1], mesh);
  const WMPI_Handle alone = sweeptest::RankZeroAlone();
  const struct {
    const char* name;
    Problem problem;
  } rows[] = {{"Laplace", Problem::kLaplace}, {"two bodies 1:4", Problem::kLaplaceTwoBody}, {"Maxwell", Problem::kMaxwell}};
  for (const auto& row : rows) {
    double e[3];
    for (int mesh = 1; mesh <= 3; ++mesh) {
      e[mesh - 1] = Error(dir, mesh, row.problem, WMPI_COMM_WORLD, kTight);
      if (alone != WMPI_COMM_NULL && kWorldSize > 1) {
        const double serial = Error(dir, mesh, row.problem, alone, kTight);
        EXPECT_NEAR(e[mesh - 1], serial, 1e-8 * serial) << row.name << " mesh " << mesh;
      }
    }
    if (kMyRank != 0) continue;
    // h falls by 2, then by 1.5: the error by 4, then by 2.25.
    EXPECT_GT(e[0] / e[1], 3.8) << row.name << ": " << e[0] << " " << e[1];
    EXPECT_LT(e[0] / e[1], 4.2) << row.name;
    EXPECT_GT(e[1] / e[2], 2.15) << row.name << ": " << e[1] << " " << e[2];
    EXPECT_LT(e[1] / e[2], 2.35) << row.name;
  }
}

// The Maxwell matrix M - K has negative diagonals, its fixed rows +1: with a
// boundary at 0.5 V the interior couples to it through both scales.
TEST_F(SweepProblems, MaxwellWithAFixedPotentialIsTheDenseDirectSolution) {
  SharedDir dir("maxwell");
  dir.WriteMesh(6, 1);
  SweepRoot s(dir.str(), 1, WMPI_COMM_WORLD, {0.5, 0.0, 0.0, 0.0});
  ASSERT_EQ(s.problem, "");
  tarrow::sweeps::SweepSystem system;
  std::string why;
  const std::vector<double> u = s.Solve(Problem::kMaxwell, system, why);
  ASSERT_EQ(why, "");
  if (kMyRank != 0) return;

  const ReadNew& r = *s.r;
  const std::size_t N = r.meshNodeCoords.size();
  DenseMatrix A(N, std::vector<double>(N, 0.0));
  std::vector<double> b(N, 0.0);
  for (const auto& e : r.volumeElements) {
    const auto& p0 = r.meshNodeCoords[e[0]];
    const auto& p1 = r.meshNodeCoords[e[1]];
    const auto& p2 = r.meshNodeCoords[e[2]];
    const double det = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]);
    const double area = std::abs(det) / 2;
    // grad phi_i = (y_{i+1} - y_{i+2}, x_{i+2} - x_{i+1}) / det.
    const std::array<double, 3> gx{(p1[1] - p2[1]) / det, (p2[1] - p0[1]) / det, (p0[1] - p1[1]) / det};
    const std::array<double, 3> gy{(p2[0] - p1[0]) / det, (p0[0] - p2[0]) / det, (p1[0] - p0[0]) / det};
    for (int i = 0; i < 3; ++i) {
      const auto& xi = r.meshNodeCoords[e[i]];
      b[e[i]] -= 7 * std::sin(2 * xi[0]) * std::sin(2 * xi[1]) * area / 3;
      for (int j = 0; j < 3; ++j)
        A[e[i]][e[j]] += area * (i == j ? 2.0 : 1.0) / 12 - area * (gx[i] * gx[j] + gy[i] * gy[j]);
    }
  }
  // Edge nodes fixed; a corner takes the edge listed last in the boundary
  // file, so only the inner nodes of x = 0 carry 0.5 V.
  for (std::size_t g = 0; g < N; ++g) {
    const auto& x = r.meshNodeCoords[g];
    if (std::min({x[0], x[1], std::numbers::pi - x[0], std::numbers::pi - x[1]}) > 1e-8) continue;
    A[g].assign(N, 0.0);
    A[g][g] = 1.0;
    b[g] = x[0] < 1e-8 && x[1] > 1e-8 && x[1] < std::numbers::pi - 1e-8 ? 0.5 : 0.0;
  }
  const std::vector<double> direct = r.VectorSolve(A, b);
  for (std::size_t g = 0; g < N; ++g) EXPECT_NEAR(u[g], direct[g], 1e-8) << "node " << g;
}

TEST_F(SweepProblems, ResultAndComparisonFilesAreLaidOutForThePostProcessor) {
  SharedDir dir("files");
  dir.WriteMesh(2, 1);
  SweepRoot s(dir.str(), 1, WMPI_COMM_WORLD);
  ASSERT_EQ(s.problem, "");
  std::vector<double> u(9);
  for (std::size_t i = 0; i < u.size(); ++i) u[i] = 0.25 * static_cast<double>(i) - 1.0;
  std::istringstream text(tarrow::sweeps::ResultFileText(*s.r, u));
  std::vector<std::string> lines;
  for (std::string l; std::getline(text, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u + 9 + 1 + 16 + 1 + 1 + 9);
  EXPECT_EQ(lines[0], "   9   16   1   1 scalar: Potential ");
  EXPECT_EQ(lines[1], "#File started at: ");
  EXPECT_EQ(lines[2], "  0.000000e+00   0.000000e+00   0.000000e+00   ");
  EXPECT_EQ(lines[3], "  1.570796e+00   0.000000e+00   0.000000e+00   ");
  EXPECT_EQ(lines[11], "#group all");
  EXPECT_EQ(lines[12], "w0   303    0         1         3         ");
  EXPECT_EQ(lines[17], "w1   303    7         6         4         ");
  EXPECT_EQ(lines[20], "bound1   202    0         3         ");
  EXPECT_EQ(lines[27], "bound1   202    7         8         ");
  EXPECT_EQ(lines[28], "#endgroup all");
  EXPECT_EQ(lines[29], "#time      1     1  1.000000000e-06");
  EXPECT_EQ(lines[30], "-1.000000e+00  ");
  EXPECT_EQ(lines[38], "1.000000e+00   ");

  // Only the nodes within 0.001 of y = 0.3141593.
  ReadNew& r = *s.r;
  r.meshNodeCoords = {{0.5, 0.3141593, 0}, {0.6, 0.3150593, 0}, {0.7, 0.3132593, 0},
                      {0.8, 0.3152593, 0}, {0.9, 0.3130593, 0}, {1.0, 0.2, 0}};
  const std::vector<double> v{1, 2, 3, 4, 5, 6};
  const auto exact = tarrow::sweeps::ExactOf(Problem::kLaplace, 1, 1);
  char expected[256];
  std::snprintf(expected, sizeof expected, "%.6e %.6e %.6e %.6e\n%.6e %.6e %.6e %.6e\n%.6e %.6e %.6e %.6e\n", 0.5,
                0.3141593, exact(0.5, 0.3141593), 1.0, 0.6, 0.3150593, exact(0.6, 0.3150593), 2.0, 0.7, 0.3132593,
                exact(0.7, 0.3132593), 3.0);
  EXPECT_EQ(tarrow::sweeps::ComparisonText(r, v, exact), expected);
}

}  // namespace
