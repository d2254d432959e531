// The serial BiCGStab family on systems with a known integer solution.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

using V = std::vector<double>;
using Status = SolveOutcome::Status;

struct Serial : testing::Test {
  FemMatrix m;
  std::ostringstream log;
  std::ostream* saved = kGCout;
  void SetUp() override {
    kGCout = &log;
    m.tolerance = 1e-12;
    m.maxIter = 500;
  }
  void TearDown() override { kGCout = saved; }
};

// 1-D convection-diffusion on n nodes: non-symmetric, diagonally dominant.
DenseMatrix Convection(int n) {
  DenseMatrix A(n, V(n, 0.0));
  for (int i = 0; i < n; ++i) {
    A[i][i] = 4.0;
    if (i > 0) A[i][i - 1] = -1.5;
    if (i + 1 < n) A[i][i + 1] = -0.5;
  }
  return A;
}

CSRFormat Hash(const DenseMatrix& D) {
  CSRFormat S(static_cast<int>(D.size()), true);
  for (std::size_t i = 0; i < D.size(); ++i)
    for (std::size_t k = 0; k < D.size(); ++k) S.INS(i, k, D[i][k]);
  return S;
}

V Exact(int n) {
  V x(n);
  for (int i = 0; i < n; ++i) x[i] = (i * 7) % 5 - 2.0;
  return x;
}

enum class Member { SparseL, SparsePlain, DenseL, ScaledDenseL, DensePlain, DenseL2 };
struct Case {
  const char* name;
  Member member;
  int l;
};
const Case kMembers[] = {
    {"sparse BiCGStab(1)", Member::SparseL, 1}, {"sparse BiCGStab(3)", Member::SparseL, 3},
    {"sparse BiCGStab", Member::SparsePlain, 0}, {"dense BiCGStab(2)", Member::DenseL, 2},
    {"scaled dense BiCGStab(2)", Member::ScaledDenseL, 2}, {"dense BiCGStab", Member::DensePlain, 0},
    {"dense BiCGStab(2), x and b one vector", Member::DenseL2, 2},
};

// Solves A x = b and returns x in the original unknowns.
V SolveWith(FemMatrix& m, const Case& c, DenseMatrix A, V b) {
  CSRFormat S = Hash(A);
  const std::size_t n = b.size();
  V x(n, 0.0);
  switch (c.member) {
    case Member::SparseL: return m.BicGStabVectorSolveL(S, x, b, c.l);
    case Member::SparsePlain: return m.BicGStabVectorSolve(S, x, b);
    case Member::DenseL: return m.BicGStabVectorSolveL(A, x, b, c.l);
    case Member::DensePlain: return m.BicGStabVectorSolve(A, x, b);
    case Member::DenseL2: return m.BicGStabVectorSolveL(A, b, b);
    case Member::ScaledDenseL: {
      // rr o A (c o y) = rr o b with rr = c = 1 / sqrt(diagonal), x = c o y.
      V s(n), sb(n);
      for (std::size_t i = 0; i < n; ++i) s[i] = 1.0 / std::sqrt(std::fabs(A[i][i]));
      for (std::size_t i = 0; i < n; ++i) sb[i] = s[i] * b[i];
      V y = m.BicGStabVectorSolveL(A, x, sb, s, s, c.l);
      for (std::size_t i = 0; i < n; ++i) y[i] *= s[i];
      return y;
    }
  }
  return {};
}

TEST_F(Serial, EveryMemberSolvesTheConvectionSystem) {
  const int n = 30;
  const DenseMatrix A = Convection(n);
  const V xs = Exact(n);
  for (const Case& c : kMembers) {
    SCOPED_TRACE(c.name);
    const V x = SolveWith(m, c, A, MatrixMult(A, xs));
    EXPECT_TRUE(m.lastSolve.converged());
    ASSERT_EQ(x.size(), xs.size());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], xs[i], 1e-10);
  }
}

// The relative residual does not depend on the size of b: a right-hand side
// of norm 1e-28 is solved as well as one of norm 1, not stopped after a cycle.
TEST_F(Serial, TinyRightHandSideIsSolvedToTheTolerance) {
  const int n = 30;
  const DenseMatrix A = Convection(n);
  V xs = Exact(n);
  for (double& v : xs) v *= 1e-29;
  CSRFormat S = Hash(A);
  V x(n, 0.0), b = MatrixMult(A, xs);
  const V y = m.BicGStabVectorSolveL(S, x, b, 2);
  EXPECT_TRUE(m.lastSolve.converged());
  EXPECT_GT(m.lastSolve.iterations, 1);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(y[i] / 1e-29, xs[i] / 1e-29, 1e-9);
}

TEST_F(Serial, IterationLimitAndZeroRightHandSide) {
  const int n = 30;
  DenseMatrix A = Convection(n);
  CSRFormat S = Hash(A);
  V b = MatrixMult(A, Exact(n));
  m.maxIter = 2;
  V x(n, 0.0);
  m.BicGStabVectorSolveL(S, x, b, 2);
  EXPECT_EQ(m.lastSolve.status, Status::IterationLimit);
  EXPECT_NE(log.str().find("BiCGstab(2) stopped at its limit of 2 cycles"), std::string::npos);

  m.maxIter = 0;
  V start(n, 1.0), x0 = start;
  EXPECT_EQ(m.BicGStabVectorSolve(A, x0, b), start);
  EXPECT_EQ(m.lastSolve.status, Status::IterationLimit);

  V zero(n, 0.0), x1(n, 3.0);
  EXPECT_EQ(m.BicGStabVectorSolveL(A, x1, zero, 2), zero);
  EXPECT_EQ(x1, zero);
  EXPECT_EQ(m.lastSolve.status, Status::ZeroRhs);
}

// 2 x = 1: the first BiCG step is exact and sigma vanishes. The sparse member
// falls back to plain BiCGStab, the dense member shortens the polynomial.
TEST_F(Serial, VanishingSigmaOnAOneByOneSystem) {
  DenseMatrix A{{2.0}};
  CSRFormat S = Hash(A);
  V b{1.0};
  V x{0.0};
  EXPECT_EQ(m.BicGStabVectorSolveL(S, x, b, 1), V{0.5});
  EXPECT_TRUE(m.lastSolve.converged());
  EXPECT_NE(log.str().find("BiCGstab Iteration 1 Error: 0.0000e+00"), std::string::npos);

  log.str("");
  V xd{0.0};
  EXPECT_EQ(m.BicGStabVectorSolveL(A, xd, b, 1), V{0.5});
  EXPECT_TRUE(m.lastSolve.converged());
  EXPECT_NE(log.str().find("sigma[j] "), std::string::npos);
}

// Inputs that try to make a member report what it did not reach: a singular
// diagonal (b = 1 has no solution), a tolerance near rounding on the
// convection system, a NaN in b. A reported convergence must hold for b - A x
// afresh, a refusal leaves x alone, and x stays finite.
TEST_F(Serial, BreakingInputsEndHonestlyWithFiniteX) {
  const int n = 40;
  DenseMatrix singular(n, V(n, 0.0));
  for (int i = 0; i < n; ++i) singular[i][i] = i == 11 ? 0.0 : 1.0 + i % 5;
  const DenseMatrix conv = Convection(n);
  enum class Probe { Singular, Tight, NaNInRhs };
  for (const Case& c : kMembers) {
    for (Probe probe : {Probe::Singular, Probe::Tight, Probe::NaNInRhs}) {
      SCOPED_TRACE(std::string(c.name) + (probe == Probe::Singular ? ", singular"
                                          : probe == Probe::Tight  ? ", tight tolerance"
                                                                   : ", NaN in b"));
      // The scaled member's test scaling 1 / sqrt(|diagonal|) has no value at a zero diagonal.
      if (probe == Probe::Singular && c.member == Member::ScaledDenseL) continue;
      const DenseMatrix& A = probe == Probe::Singular ? singular : conv;
      V b = probe == Probe::Singular ? V(n, 1.0) : MatrixMult(conv, Exact(n));
      if (probe == Probe::NaNInRhs) b[7] = std::nan("");
      m.tolerance = probe == Probe::Tight ? 1e-15 : 1e-10;
      m.maxIter = 300;
      const V x = SolveWith(m, c, A, b);
      if (probe == Probe::NaNInRhs) {  // refused; x untouched (it is b for one member)
        EXPECT_EQ(m.lastSolve.status, Status::InvalidArgument);
        continue;
      }
      for (double v : x) EXPECT_TRUE(std::isfinite(v));
      const V ax = MatrixMult(A, x);
      double rr = 0.0, bb = 0.0;
      for (int i = 0; i < n; ++i) {
        rr += (b[i] - ax[i]) * (b[i] - ax[i]);
        bb += b[i] * b[i];
      }
      const double rel = std::sqrt(rr / bb);
      if (probe == Probe::Singular) {
        EXPECT_FALSE(m.lastSolve.converged());
      }
      if (m.lastSolve.converged()) {
        EXPECT_LT(rel, m.tolerance);
      } else {
        EXPECT_NEAR(m.lastSolve.residual, rel, 1e-6 * rel);
      }
    }
  }
}

TEST_F(Serial, IterativeInverseFailsOnAnUnconvergedColumn) {
  const int n = 12;
  DenseMatrix A = Convection(n);
  const DenseMatrix inv = m.IterativeInvert(A);
  for (int k = 0; k < n; ++k) {
    V col(n);
    for (int i = 0; i < n; ++i) col[i] = inv[i][k];
    const V e = MatrixMult(A, col);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(e[i], i == k ? 1.0 : 0.0, 1e-10);
  }
  EXPECT_TRUE(m.lastSolve.converged());

  // Column 5 of a singular A has no solution: the inverse is refused and names it.
  A[5].assign(n, 0.0);
  for (auto& row : A) row[5] = 0.0;
  EXPECT_THROW(m.IterativeInvert(A), std::runtime_error);
  EXPECT_FALSE(m.lastSolve.converged());
  EXPECT_NE(log.str().find("IterativeInvert: column 5 of 12 did not converge"), std::string::npos) << log.str();
}

TEST_F(Serial, PatternModeMatrixIsRefused) {
  CSRFormat S;
  S.patternMode = true;
  V x{1.0, 2.0}, b{1.0, 1.0};
  EXPECT_EQ(m.BicGStabVectorSolve(S, x, b), (V{1.0, 2.0}));
  EXPECT_EQ(m.lastSolve.status, Status::InvalidArgument);
}

}  // namespace
