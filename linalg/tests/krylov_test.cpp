// Distributed Krylov solvers on systems whose solution is known exactly; the
// answer may not depend on the number of ranks or on how nodes are dealt out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "linalg/tests/KrylovProblems.h"

namespace {

using krylovtest::Grid;
using krylovtest::System;
using Status = SolveOutcome::Status;

using krylovtest::LogCapture;

enum class Method { BiCGStabL, BiCGStab, Gmres };
struct Solver {
  const char* name;
  Method method;
  int param;  // l, or the restart length
};
const Solver kSolvers[] = {
    {"BiCGStab(1)", Method::BiCGStabL, 1}, {"BiCGStab(2)", Method::BiCGStabL, 2},
    {"BiCGStab(4)", Method::BiCGStabL, 4}, {"BiCGStab", Method::BiCGStab, 0},
    {"GMRES(30)", Method::Gmres, 30},      {"GMRES(4), restarted", Method::Gmres, 4},
};

SolveOutcome Solve(System& s, const Solver& v, parvector<double>& x, std::vector<double>& b) {
  switch (v.method) {
    case Method::BiCGStabL: return s.m.BicGStabSolveLP(s.A, x, b, v.param);
    case Method::BiCGStab: return s.m.BicGStabSolveP(s.A, x, b);
    case Method::Gmres: return s.m.GMRES(s.A, x, b, v.param);
  }
  return {};
}

struct Partition {
  const char* name;
  void (*own)(testlayout::Mesh&, int);
};
const Partition kPartitions[] = {{"slabs", testlayout::OwnSlabs},
                                 {"round robin", testlayout::OwnRoundRobin},
                                 {"last rank owns nothing", testlayout::OwnAllButLast}};

// The grid's operator on slabs owned rank by rank.
void BuildOnSlabs(System& s, const Grid& grid) {
  s.Build(grid.Mesh(), testlayout::OwnSlabs);
  s.Fill(s.A, [&](int r, int c) { return grid.Matrix(r, c); });
}

TEST(Krylov, PoissonWithQuadraticSolutionOnEveryPartition) {
  LogCapture log;
  const Grid grids[] = {{12, 9, 1}, {7, 7, 7}};
  for (const Grid& grid : grids) {
    for (const Partition& part : kPartitions) {
      for (bool scaled : {false, true}) {
        System s;
        s.Build(grid.Mesh(), part.own);
        auto entry = [&](int r, int c) { return grid.Matrix(r, c); };
        s.Fill(s.A, entry);
        if (scaled) s.ScaleSymmetric(entry);
        s.m.tolerance = 1e-12;
        s.m.maxIter = 3000;
        // Scaled system: (D^-1/2 A D^-1/2) y = D^-1/2 b with x = D^-1/2 y.
        auto d = [&](int g) { return scaled ? std::sqrt(grid.Matrix(g, g)) : 1.0; };
        for (const Solver& v : kSolvers) {
          SCOPED_TRACE(std::string(grid.Dim() == 2 ? "2-D, " : "3-D, ") + part.name +
                       (scaled ? ", scaled, " : ", ") + v.name);
          std::vector<double> b = s.OwnedValues([&](int g) { return grid.Rhs(g) / d(g); });
          // Start from the boundary values, as the field solver does.
          parvector<double> y =
              s.Vector([&](int g) { return grid.Boundary(g) ? grid.Exact(g) * d(g) : 0.0; });
          const SolveOutcome out = Solve(s, v, y, b);
          EXPECT_TRUE(out.converged()) << static_cast<int>(out.status) << " after " << out.iterations;
          EXPECT_LT(out.residual, 1e-12);
          EXPECT_EQ(s.m.lastSolve.status, out.status);
          const double err = s.MaxError(
              s.Vector([&](int g) {
                const auto& own = y.slots[kMyRank];
                return own[s.L().ownedPos.at(static_cast<std::uint64_t>(g))] / d(g);
              }),
              [&](int g) { return grid.Exact(g); });
          EXPECT_LT(err, 1e-9 * 3 * grid.nx * grid.nx);
        }
      }
    }
  }
}

// Diagonal operator with k distinct eigenvalues: the Krylov space has
// dimension k, so GMRES without restart ends after at most k iterations.
TEST(Krylov, GmresEndsWithinTheNumberOfDistinctEigenvalues) {
  LogCapture log;
  for (int k : {1, 3, 5}) {
    SCOPED_TRACE(k);
    System s;
    s.Build(testlayout::QuadGrid(8, 6), testlayout::OwnRoundRobin);
    s.Fill(s.A, [&](int r, int c) { return r == c ? 1.0 + (r % k) : 0.0; });
    s.m.tolerance = 1e-10;
    s.m.maxIter = 100;
    std::vector<double> b = s.OwnedValues([](int g) { return 1.0 + (g * 7) % 5; });
    parvector<double> x = s.Vector([](int) { return 0.0; });
    const SolveOutcome out = s.m.GMRES(s.A, x, b, 100);
    EXPECT_TRUE(out.converged());
    EXPECT_LE(out.iterations, k);
    EXPECT_LT(s.MaxError(x, [&](int g) { return (1.0 + (g * 7) % 5) / (1.0 + (g % k)); }), 1e-10);
  }
}

TEST(Krylov, IterationLimitIsReportedWithTheResidualReached) {
  const Grid grid{12, 9, 1};
  for (const Solver& v : kSolvers) {
    SCOPED_TRACE(v.name);
    LogCapture log;
    System s;
    BuildOnSlabs(s, grid);
    s.m.tolerance = 1e-14;
    s.m.maxIter = 3;
    std::vector<double> b = s.OwnedValues([&](int g) { return grid.Rhs(g); });
    parvector<double> x = s.Vector([](int) { return 0.0; });
    const SolveOutcome out = Solve(s, v, x, b);
    EXPECT_EQ(out.status, Status::IterationLimit);
    EXPECT_FALSE(out.converged());
    EXPECT_EQ(out.iterations, 3);
    EXPECT_GT(out.residual, 1e-14);
    if (kMyRank == 0) {
      EXPECT_NE(log.str().find("without reaching the tolerance"), std::string::npos);
    }
  }
}

// Whatever a solver reports must hold for b - A x computed afresh: from a zero
// start the shadow residual of this system turns nearly orthogonal to the
// residual, and a solver that stops on that must not call it convergence.
TEST(Krylov, ReportedConvergenceHoldsForTheTrueResidual) {
  LogCapture log;
  const Grid grid{12, 9, 1};
  for (const Solver& v : kSolvers) {
    SCOPED_TRACE(v.name);
    System s;
    BuildOnSlabs(s, grid);
    s.m.tolerance = 1e-10;
    s.m.maxIter = 400;
    std::vector<double> b = s.OwnedValues([&](int g) { return grid.Rhs(g); });
    parvector<double> x = s.Vector([](int) { return 0.0; });
    const SolveOutcome out = Solve(s, v, x, b);
    std::vector<double> r(b.size());
    s.m.SubMatVecAddMPI(s.A, r, x, b);
    const double rel = std::sqrt(s.m.VecDotMPI(r, r) / s.m.VecDotMPI(b, b));
    if (out.converged()) {
      EXPECT_LT(rel, s.m.tolerance);
    } else {
      EXPECT_GE(out.residual, s.m.tolerance);
      EXPECT_NEAR(rel, out.residual, 1e-3 * out.residual + 1e-14);
    }
  }
}

TEST(Krylov, GmresCountsIterationsAcrossRestarts) {
  LogCapture log;
  const Grid grid{12, 9, 1};
  System s;
  BuildOnSlabs(s, grid);
  s.m.tolerance = 1e-14;
  s.m.maxIter = 12;
  std::vector<double> b = s.OwnedValues([&](int g) { return grid.Rhs(g); });
  parvector<double> x = s.Vector([](int) { return 0.0; });
  const SolveOutcome out = s.m.GMRES(s.A, x, b, 5);  // cycles of 5, 5 and 2
  EXPECT_EQ(out.iterations, 12);
  if (kMyRank == 0) {
    EXPECT_NE(log.str().find("GMRES Iteration 11 Error: "), std::string::npos);
    EXPECT_EQ(log.str().find("GMRES Iteration 12 "), std::string::npos);
  }
}

// GMRES from x = 0 minimises ||b - A x|| over the Krylov space of each
// cycle, so its residual after j iterations is fixed by A, b, j and the
// restart length alone, whatever the orthogonalisation. The reference here is
// a dense Arnoldi process (modified Gram-Schmidt, applied twice) with a
// least-squares solve of its own, restarted from b - A x.
double DenseGmresResidual(const std::vector<std::vector<double>>& A, const std::vector<double>& b,
                          int restart, int iterations) {
  const std::size_t n = b.size();
  auto apply = [&](const std::vector<double>& v) {
    std::vector<double> w(n, 0.0);
    for (std::size_t r = 0; r < n; ++r)
      for (std::size_t c = 0; c < n; ++c) w[r] += A[r][c] * v[c];
    return w;
  };
  auto norm = [](const std::vector<double>& v) {
    double s = 0.0;
    for (double e : v) s += e * e;
    return std::sqrt(s);
  };
  std::vector<double> x(n, 0.0);
  for (int done = 0; done < iterations;) {
    std::vector<double> r = apply(x);
    for (std::size_t i = 0; i < n; ++i) r[i] = b[i] - r[i];
    const int j = std::min(restart, iterations - done);
    std::vector<std::vector<double>> V(1, r), H(static_cast<std::size_t>(j), std::vector<double>(j + 1, 0.0));
    const double beta = norm(r);
    for (double& e : V[0]) e /= beta;
    for (int k = 0; k < j; ++k) {
      std::vector<double> w = apply(V[static_cast<std::size_t>(k)]);
      for (int pass = 0; pass < 2; ++pass)
        for (int l = 0; l <= k; ++l) {
          double h = 0.0;
          for (std::size_t i = 0; i < n; ++i) h += w[i] * V[static_cast<std::size_t>(l)][i];
          for (std::size_t i = 0; i < n; ++i) w[i] -= h * V[static_cast<std::size_t>(l)][i];
          H[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)] += h;
        }
      H[static_cast<std::size_t>(k)][static_cast<std::size_t>(k) + 1] = norm(w);
      for (double& e : w) e /= H[static_cast<std::size_t>(k)][static_cast<std::size_t>(k) + 1];
      V.push_back(w);
    }
    // min ||beta e1 - H y|| by the normal equations of the small system, in long double.
    std::vector<std::vector<long double>> N(static_cast<std::size_t>(j), std::vector<long double>(j + 1, 0.0L));
    for (int a = 0; a < j; ++a) {
      for (int c = 0; c < j; ++c)
        for (int l = 0; l <= j; ++l)
          N[a][c] += static_cast<long double>(H[a][l]) * H[c][l];
      N[a][j] = static_cast<long double>(H[a][0]) * beta;
    }
    for (int a = 0; a < j; ++a)
      for (int c = a + 1; c < j; ++c) {
        const long double f = N[c][a] / N[a][a];
        for (int l = a; l <= j; ++l) N[c][l] -= f * N[a][l];
      }
    std::vector<long double> y(static_cast<std::size_t>(j));
    for (int a = j - 1; a >= 0; --a) {
      long double t = N[a][j];
      for (int c = a + 1; c < j; ++c) t -= N[a][c] * y[c];
      y[a] = t / N[a][a];
    }
    for (int k = 0; k < j; ++k)
      for (std::size_t i = 0; i < n; ++i) x[i] += static_cast<double>(y[k]) * V[static_cast<std::size_t>(k)][i];
    done += j;
  }
  std::vector<double> r = apply(x);
  for (std::size_t i = 0; i < n; ++i) r[i] = b[i] - r[i];
  return norm(r) / norm(b);
}

TEST(Krylov, GmresResidualIsTheMinimumOverEachCyclesKrylovSpace) {
  LogCapture log;
  System s;
  s.Build(testlayout::QuadGrid(6, 5), testlayout::OwnRoundRobin);
  // Convection-diffusion-like and far from symmetric.
  const krylovtest::Entry entry = [](int r, int c) { return r == c ? 9.0 : (c > r ? -1.6 : -0.4); };
  s.Fill(s.A, entry);
  const int n = s.mesh.nodeCount;
  std::vector<std::vector<double>> dense(static_cast<std::size_t>(n), std::vector<double>(n, 0.0));
  for (int r = 0; r < n; ++r)
    for (int c : s.adj[static_cast<std::size_t>(r)]) dense[r][c] = entry(r, c);
  const krylovtest::Field rhs = [](int g) { return 1.0 + (g * 5) % 7; };
  std::vector<double> bGlobal(static_cast<std::size_t>(n));
  for (int g = 0; g < n; ++g) bGlobal[g] = rhs(g);
  s.m.tolerance = 1e-15;
  for (int restart : {30, 5, 4})
    for (int its = 1; its <= 12; ++its) {
      SCOPED_TRACE("restart " + std::to_string(restart) + ", " + std::to_string(its) + " iterations");
      s.m.maxIter = its;
      std::vector<double> b = s.OwnedValues(rhs);
      parvector<double> x = s.Vector([](int) { return 0.0; });
      const SolveOutcome out = s.m.GMRES(s.A, x, b, restart);
      const double expected = DenseGmresResidual(dense, bGlobal, restart, its);
      ASSERT_GT(expected, 1e-12);
      EXPECT_EQ(out.iterations, its);
      EXPECT_NEAR(out.residual, expected, 1e-9 * expected);
    }
}

TEST(Krylov, RejectsRestartAndOrderBelowOne) {
  LogCapture log;
  System s;
  s.Build(testlayout::QuadGrid(5, 4), testlayout::OwnSlabs);
  s.Fill(s.A, [](int r, int c) { return r == c ? 2.0 : 0.0; });
  s.m.tolerance = 1e-10;
  s.m.maxIter = 50;
  std::vector<double> b = s.OwnedValues([](int) { return 1.0; });
  parvector<double> x = s.Vector([](int g) { return 0.25 * g; });
  const auto start = x.slots[kMyRank];
  EXPECT_EQ(s.m.GMRES(s.A, x, b, 0).status, Status::InvalidArgument);
  EXPECT_EQ(s.m.BicGStabSolveLP(s.A, x, b, 0).status, Status::InvalidArgument);
  EXPECT_EQ(x.slots[kMyRank], start);
  if (kMyRank == 0) {
    EXPECT_NE(log.str().find("restart length 0 is below 1"), std::string::npos);
  }
}

TEST(Krylov, ZeroRightHandSideAndExactStartNeedNoIteration) {
  const Grid grid{7, 7, 7};
  for (const Solver& v : kSolvers) {
    SCOPED_TRACE(v.name);
    LogCapture log;
    System s;
    BuildOnSlabs(s, grid);
    s.m.tolerance = 1e-10;
    s.m.maxIter = 100;
    std::vector<double> zero = s.OwnedValues([](int) { return 0.0; });
    parvector<double> x = s.Vector([](int g) { return 1.0 + g; });
    EXPECT_EQ(Solve(s, v, x, zero).status, Status::ZeroRhs);
    for (double e : x.slots[kMyRank]) EXPECT_EQ(e, 0.0);

    // A start vector that solves the system exactly: the shadow residual is
    // zero, the l-forms break down at once and the plain form finds nothing
    // to do; the result is the start vector, reported as converged.
    std::vector<double> b = s.OwnedValues([&](int g) { return grid.Rhs(g); });
    parvector<double> exact = s.Vector([&](int g) { return grid.Exact(g); });
    const auto start = exact.slots[kMyRank];
    const SolveOutcome out = Solve(s, v, exact, b);
    EXPECT_TRUE(out.converged());
    EXPECT_EQ(exact.slots[kMyRank], start);
    EXPECT_EQ(log.str(), "");
  }
}

// 2 x = 1 everywhere: the first BiCG step solves it exactly, the polynomial
// part then meets sigma = 0 and the plain form takes over from the start.
TEST(Krylov, PolynomialBreakdownFallsBackToPlainBiCGStab) {
  LogCapture log;
  System s;
  s.Build(testlayout::QuadGrid(6, 5), testlayout::OwnSlabs);
  s.Fill(s.A, [](int r, int c) { return r == c ? 2.0 : 0.0; });
  s.m.tolerance = 1e-10;
  s.m.maxIter = 20;
  std::vector<double> b = s.OwnedValues([](int) { return 1.0; });
  parvector<double> x = s.Vector([](int) { return 0.0; });
  const SolveOutcome out = s.m.BicGStabSolveLP(s.A, x, b, 1);
  EXPECT_TRUE(out.converged());
  EXPECT_EQ(s.MaxError(x, [](int) { return 0.5; }), 0.0);
  if (kMyRank == 0) {
    EXPECT_NE(log.str().find("BiCGstab Iteration 1 Error: 0.0000e+00"), std::string::npos);
  }
}

// Two-matrix operator M y = y + w o (P A P y) with P = I: rows whose weight is
// zero read y = b, also when the l-form falls back to the plain form.
TEST(Krylov, TwoMatrixFormKeepsZeroWeightRowsThroughTheFallback) {
  LogCapture log;
  const Grid grid{9, 7, 1};
  for (bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "fallback" : "BiCGStab(2)");
    System s;
    s.Build(grid.Mesh(), testlayout::OwnRoundRobin);
    CSRFormat P;
    s.Fill(P, [](int r, int c) { return r == c ? 1.0 : 0.0; });
    // A = I makes the first BiCG step exact wherever the weight is the same:
    // with one weight value the polynomial part breaks down and falls back.
    if (fallback)
      s.Fill(s.A, [](int r, int c) { return r == c ? 1.0 : 0.0; });
    else
      s.Fill(s.A, [&](int r, int c) { return grid.Boundary(r) ? (r == c ? 1.0 : 0.0) : grid.Matrix(r, c); });
    auto weight = [&](int g) { return fallback ? 0.0 : (grid.Boundary(g) ? 0.0 : 0.5); };
    s.m.operatorWeights = s.OwnedValues(weight);
    // The weights the plain form would form by itself differ: 4 / (4 * 1).
    s.m.nodeVolumes = s.Vector([](int) { return 4.0; });
    s.m.nodeFactors = s.Vector([](int) { return 1.0; });
    s.m.tolerance = 1e-12;
    s.m.maxIter = 500;
    std::vector<double> b = s.OwnedValues([&](int g) { return 1.0 + g % 3; });
    parvector<double> y = s.Vector([](int) { return 0.0; });
    const SolveOutcome out = s.m.BicGStabSolveLP(s.A, P, y, b, 2);
    EXPECT_TRUE(out.converged());
    // M y = b, checked with an independent product.
    parvector<double> ay(s.L());
    s.m.MatVecMPI(s.A, ay, y);
    const auto& own = y.slots[kMyRank];
    for (const auto& [g, p] : s.L().ownedPos) {
      const double my = own[p] + weight(static_cast<int>(g)) * ay.slots[kMyRank][p];
      EXPECT_NEAR(my, b[p], 1e-9) << "row " << g;
      if (weight(static_cast<int>(g)) == 0.0) {
        EXPECT_NEAR(own[p], b[p], 1e-12);
      }
    }

    // Called directly, the plain form weighs with 4 / (nodeVolumes * nodeFactors) = 1.
    parvector<double> z = s.Vector([](int) { return 0.0; });
    EXPECT_TRUE(s.m.BicGStabSolveP(s.A, P, z, b).converged());
    parvector<double> az(s.L());
    s.m.MatVecMPI(s.A, az, z);
    for (const auto& [g, p] : s.L().ownedPos) {
      EXPECT_NEAR(z.slots[kMyRank][p] + az.slots[kMyRank][p], b[p], 1e-9) << "row " << g;
    }
  }
}

}  // namespace
