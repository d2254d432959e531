// Inputs that try to make a distributed solver report what it did not reach:
// whatever the outcome, a reported convergence must hold for b - A x computed
// afresh at the requested tolerance, a refusal leaves x as it was, and x is
// finite on every rank.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>
#include <string>

#include "linalg/tests/KrylovProblems.h"

namespace {

using krylovtest::System;
using Status = SolveOutcome::Status;

using krylovtest::LogCapture;

enum class Method { BiCGStabL, BiCGStab, Gmres, TwoMatrixL, TwoMatrix };
struct Solver {
  const char* name;
  Method method;
  int param;
};
const Solver kSolvers[] = {
    {"BiCGStab(1)", Method::BiCGStabL, 1},  {"BiCGStab(2)", Method::BiCGStabL, 2},
    {"BiCGStab(4)", Method::BiCGStabL, 4},  {"BiCGStab", Method::BiCGStab, 0},
    {"GMRES(30)", Method::Gmres, 30},       {"GMRES(4)", Method::Gmres, 4},
    {"two-matrix BiCGStab(2)", Method::TwoMatrixL, 2}, {"two-matrix BiCGStab", Method::TwoMatrix, 0},
};
bool TwoMatrix(const Solver& v) { return v.method == Method::TwoMatrixL || v.method == Method::TwoMatrix; }

enum class Probe { Singular, TightTolerance, NaNInRhs, ZeroRhs, WrongLayout, UnsetWeights };
const char* Name(Probe p) {
  switch (p) {
    case Probe::Singular: return "singular operator";
    case Probe::TightTolerance: return "tight tolerance, convection-diffusion";
    case Probe::NaNInRhs: return "NaN in b";
    case Probe::ZeroRhs: return "zero b";
    case Probe::WrongLayout: return "operand of another layout";
    case Probe::UnsetWeights: return "operatorWeights unset";
  }
  return "";
}

// 40 x 40 convection-diffusion, central differences at cell Peclet number 1.5:
// non-symmetric, identity rows on the boundary.
constexpr int kSide = 40;
double Convection(int row, int col) {
  const int i = row % kSide, j = row / kSide;
  if (i == 0 || j == 0 || i == kSide - 1 || j == kSide - 1) return row == col ? 1.0 : 0.0;
  if (row == col) return 4.0;
  if (col == row - 1) return -1.75;
  if (col == row + 1) return -0.25;
  if (col == row - kSide || col == row + kSide) return -1.0;
  return 0.0;
}

// Diagonal with one zero row and column; b = 1 has no solution. In the
// two-matrix form M = I + w P A P with P = I, w = 1, the zero comes from A = -1.
constexpr int kZeroRow = 17;
double Singular(int row, int col, bool twoMatrix) {
  if (row != col) return 0.0;
  if (row == kZeroRow) return twoMatrix ? -1.0 : 0.0;
  return 1.0 + (row % 7);
}

struct Result {
  SolveOutcome out;
  bool finite = true;
  bool unchanged = true;
  double trueResidual = 0.0;  // ||b - M x|| / ||b||, M the operator solved
};

Result Attempt(const Solver& v, Probe probe) {
  System s;
  s.Build(testlayout::QuadGrid(kSide, kSide), testlayout::OwnSlabs);
  const bool two = TwoMatrix(v);
  auto entry = [&](int r, int c) {
    return probe == Probe::Singular ? Singular(r, c, two) : Convection(r, c);
  };
  s.Fill(s.A, entry);
  CSRFormat P;
  s.Fill(P, [](int r, int c) { return r == c ? 1.0 : 0.0; });
  if (two) {
    s.m.operatorWeights = s.OwnedValues([](int) { return 1.0; });
    s.m.nodeVolumes = s.Vector([](int) { return 4.0; });
    s.m.nodeFactors = s.Vector([](int) { return 1.0; });
    if (probe == Probe::UnsetWeights) {
      s.m.operatorWeights.clear();
      s.m.nodeVolumes = parvector<double>();
    }
  }
  s.m.tolerance = probe == Probe::TightTolerance ? 1e-14 : 1e-10;
  s.m.maxIter = 400;
  std::vector<double> b = s.OwnedValues([&](int g) {
    if (probe == Probe::ZeroRhs) return 0.0;
    if (probe == Probe::NaNInRhs && g == 3 * kSide + 5) return std::numeric_limits<double>::quiet_NaN();
    return probe == Probe::Singular ? 1.0 : 1.0 + (g * 13) % 7;
  });
  parvector<double> x = s.Vector([](int g) { return 0.01 * (g % 11); });
  if (probe == Probe::WrongLayout) x.layoutIndex = 3;
  const std::vector<double> start = x.slots[kMyRank];

  Result run;
  switch (v.method) {
    case Method::BiCGStabL: run.out = s.m.BicGStabSolveLP(s.A, x, b, v.param); break;
    case Method::BiCGStab: run.out = s.m.BicGStabSolveP(s.A, x, b); break;
    case Method::Gmres: run.out = s.m.GMRES(s.A, x, b, v.param); break;
    case Method::TwoMatrixL: run.out = s.m.BicGStabSolveLP(s.A, P, x, b, v.param); break;
    case Method::TwoMatrix: run.out = s.m.BicGStabSolveP(s.A, P, x, b); break;
  }
  int bad = 0, changed = 0;
  for (std::size_t p = 0; p < start.size(); ++p) {
    bad |= !std::isfinite(x.slots[kMyRank][p]);
    changed |= x.slots[kMyRank][p] != start[p];
  }
  WMPI_Allreduce(&bad, &bad, 1, WMPI_INT, WMPI_MAX, WMPI_COMM_WORLD);
  WMPI_Allreduce(&changed, &changed, 1, WMPI_INT, WMPI_MAX, WMPI_COMM_WORLD);
  run.finite = !bad;
  run.unchanged = !changed;
  if (probe == Probe::WrongLayout || probe == Probe::NaNInRhs || probe == Probe::ZeroRhs) return run;

  // b - M x with an independent product (M = A, or I + P A P with w = 1).
  x.layoutIndex = 0;
  std::vector<double> ax(s.Owned());
  s.m.MatVecMPI(s.A, ax, x);
  double rr = 0.0, bb = 0.0;
  for (std::size_t p = 0; p < ax.size(); ++p) {
    const double m = two ? x.slots[kMyRank][p] + ax[p] : ax[p];
    rr += (b[p] - m) * (b[p] - m);
    bb += b[p] * b[p];
  }
  WMPI_Allreduce(&rr, &rr, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  WMPI_Allreduce(&bb, &bb, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  run.trueResidual = std::sqrt(rr / bb);
  return run;
}

TEST(KrylovBreaking, EveryProbeEndsHonestlyWithFiniteX) {
  const Probe probes[] = {Probe::Singular, Probe::TightTolerance, Probe::NaNInRhs,
                          Probe::ZeroRhs, Probe::WrongLayout, Probe::UnsetWeights};
  for (const Solver& v : kSolvers) {
    for (Probe probe : probes) {
      if (probe == Probe::UnsetWeights && !TwoMatrix(v)) continue;
      SCOPED_TRACE(std::string(v.name) + ", " + Name(probe));
      LogCapture log;
      const Result run = Attempt(v, probe);
      EXPECT_TRUE(run.finite);
      switch (probe) {
        case Probe::NaNInRhs:
        case Probe::WrongLayout:
        case Probe::UnsetWeights:
          EXPECT_EQ(run.out.status, Status::InvalidArgument);
          EXPECT_TRUE(run.unchanged);
          if (kMyRank == 0) {
            EXPECT_NE(log.text.str().find("not run: "), std::string::npos);
          }
          break;
        case Probe::ZeroRhs: EXPECT_EQ(run.out.status, Status::ZeroRhs); break;
        case Probe::Singular:
          EXPECT_FALSE(run.out.converged());
          EXPECT_GT(run.trueResidual, 1e-3);
          break;
        case Probe::TightTolerance: break;
      }
      if (probe == Probe::Singular || probe == Probe::TightTolerance) {
        // The figure reported is that of the x returned.
        EXPECT_NEAR(run.out.residual, run.trueResidual, 1e-6 * run.trueResidual + 1e-15);
        if (run.out.converged()) {
          EXPECT_LT(run.trueResidual, 1e-14);
        } else if (kMyRank == 0) {
          // The closing line names the tolerance and the figure reached.
          EXPECT_NE(log.text.str().find("tolerance 1.0000e-"), std::string::npos) << log.text.str();
          EXPECT_NE(log.text.str().find("relative residual"), std::string::npos) << log.text.str();
        }
      }
    }
  }
}

}  // namespace

namespace {

// The solvers keep their work vectors from solve to solve: a breakdown that
// leaves them non-finite may not change the next solve by one bit.
TEST(KrylovBreaking, WorkVectorsLeftByABreakdownDoNotEnterTheNextSolve) {
  for (int l : {1, 2, 4}) {
    SCOPED_TRACE("BiCGStab(" + std::to_string(l) + ")");
    LogCapture quiet;
    System s;
    s.Build(testlayout::QuadGrid(kSide, kSide), testlayout::OwnSlabs);
    s.m.tolerance = 1e-10;
    s.m.maxIter = 400;
    auto solve = [&](bool singular, std::vector<double>& x) {
      s.Fill(s.A, [&](int r, int c) { return singular ? Singular(r, c, false) : Convection(r, c); });
      std::vector<double> b = s.OwnedValues([](int g) { return 1.0 + (g * 13) % 7; });
      parvector<double> v = s.Vector([](int) { return 0.0; });
      const SolveOutcome out = s.m.BicGStabSolveLP(s.A, v, b, l);
      x = v.slots[kMyRank];
      return out;
    };
    std::vector<double> first, junk, again;
    const SolveOutcome a = solve(false, first);
    solve(true, junk);
    const SolveOutcome c = solve(false, again);
    EXPECT_EQ(a.iterations, c.iterations);
    ASSERT_EQ(first.size(), again.size());
    for (std::size_t p = 0; p < first.size(); ++p) ASSERT_EQ(first[p], again[p]) << "entry " << p;
  }
}

}  // namespace
