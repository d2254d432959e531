// Dense, 3-vector and serial sparse helpers against results fixed by geometry
// and exact arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "linalg/FemMatrix.h"

namespace {

using V = std::vector<double>;

TEST(VectorOps, ThreeVectorGeometry) {
  const V a{1, 2, 3}, b{-4, 0.5, 2};
  const V c = CrossVec(a, b);
  // a x b is orthogonal to both, and |a x b|^2 = |a|^2 |b|^2 - (a.b)^2.
  EXPECT_DOUBLE_EQ(VecDot(c, a), 0.0);
  EXPECT_DOUBLE_EQ(VecDot(c, b), 0.0);
  EXPECT_DOUBLE_EQ(Dot2(c), Dot2(a) * Dot2(b) - VecDot(a, b) * VecDot(a, b));
  EXPECT_EQ(CrossVec({1, 0, 0}, {0, 1, 0}), (V{0, 0, 1}));
  EXPECT_EQ(Paramtr(a, b, 0.0), a);
  EXPECT_EQ(Paramtr(a, b, 1.0), b);
  EXPECT_EQ(MidPoint(a, b), Paramtr(a, b, 0.5));
  EXPECT_DOUBLE_EQ(VecDist(a, b), std::sqrt(Dot2(VecSub(a, b))));
  EXPECT_EQ(PointSep(a, b), VecDist(a, b));
  EXPECT_EQ(AbV(-2.0), 2.0);
  EXPECT_EQ(AbV(3.0), 3.0);
  EXPECT_EQ(VecDot({}, {}), 0.0);
  V acc{1, 1, 1};
  VecAddMult(acc, a, 2.0);
  EXPECT_EQ(acc, VecAdd({1, 1, 1}, VecMult(a, 2.0)));

  EXPECT_EQ(Norm({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), (V{0, 0, 1}));
  EXPECT_EQ(Norm({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}), (V{0, 0, -1}));
}

TEST(VectorOps, LineMeetsTrianglePlaneOnlyAhead) {
  const V P0{0, 0, 0}, P1{1, 0, 0}, P2{0, 1, 0};
  struct Case {
    V X, Y;
    bool hit;
    double t;
  } cases[] = {
      {{0, 0, 1}, {0, 0, -1}, true, 0.5},
      {{0, 0, 1}, {0, 0, 3}, true, -0.5},   // t' = -0.5: behind X
      {{0, 0, 1}, {0, 0, 2}, false, 0},     // t' = -1
      {{0, 0, 1}, {1, 1, 1}, false, 0},     // parallel to the plane
      {{0, 0, 4}, {0, 0, 3}, true, 4.0},    // no upper bound
  };
  for (const Case& c : cases) {
    double t = 99.0;
    const bool hit = Intersect(P0, P1, P2, c.X, c.Y, t);
    if (c.t < 0) {
      EXPECT_FALSE(hit);
      EXPECT_EQ(t, 99.0);
      continue;
    }
    EXPECT_EQ(hit, c.hit);
    EXPECT_EQ(t, c.hit ? c.t : 99.0);
  }
}

TEST(VectorOps, DenseProductsUseTheRowCount) {
  EXPECT_EQ(MatrixMult(DenseMatrix{{1, 2, 100}, {3, 4, 100}}, V{1, 1, 1}), (V{3, 7}));
  EXPECT_EQ(MatrixAdd({{1, 2}, {3, 4}}, {{1, 1}, {1, 1}}), (DenseMatrix{{2, 3}, {4, 5}}));
  EXPECT_EQ(MatrixScalar({{1, 2}, {3, 4}}, -2), (DenseMatrix{{-2, -4}, {-6, -8}}));
}

// Each of these needs a row exchange; the last one only during elimination,
// where a second pivot becomes zero.
TEST(DirectSolve, PartialPivotingSolvesEveryRegularMatrix) {
  FemMatrix m;
  struct Case {
    DenseMatrix A;
    V b, x;
  } cases[] = {
      {{{0, 1}, {1, 0}}, {2, 3}, {3, 2}},
      {{{1, 2}, {3, 4}}, {5, 6}, {-4, 4.5}},
      {{{1, 1, 0}, {1, 1, 1}, {0, 1, 1}}, {3, 6, 5}, {1, 2, 3}},
      {{{0, 0, 2, 1}, {1, 3, 0, 0}, {2, 0, 1, 4}, {0, 5, 1, 1}}, {10, 7, 21, 17}, {1, 2, 3, 4}},
  };
  for (auto& c : cases) {
    const V x = m.VectorSolve(c.A, c.b);
    ASSERT_EQ(x.size(), c.x.size());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], c.x[i], 1e-14);
    // The sparse form on the same matrix.
    CSRFormat S(static_cast<int>(c.b.size()), true);
    for (std::size_t i = 0; i < c.A.size(); ++i)
      for (std::size_t k = 0; k < c.A.size(); ++k) S.INS(i, k, c.A[i][k]);
    const V xs = m.VectorSolve(S, c.b);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(xs[i], c.x[i], 1e-14);
  }
}

TEST(DirectSolve, SparseSolveLeavesAnEmptyRowAndColumnUndivided) {
  FemMatrix m;
  CSRFormat S(3, true);
  S.INS(0, 0, 2.0);
  S.INS(2, 2, 4.0);
  V b{2, 5, 8};
  EXPECT_EQ(m.VectorSolve(S, b), (V{1, 5, 2}));
}

// Integer matrices keep every product and sum exact.
CSRFormat Hash(const DenseMatrix& D) {
  CSRFormat S(static_cast<int>(D.size()), true);
  for (std::size_t i = 0; i < D.size(); ++i)
    for (std::size_t k = 0; k < D.size(); ++k) S.INS(i, k, D[i][k]);
  return S;
}

DenseMatrix Dense(const CSRFormat& S) {
  DenseMatrix D(S.rowCount, V(S.rowCount, 0.0));
  for (int i = 0; i < S.rowCount; ++i)
    for (int k = 0; k < S.rowCount; ++k) D[i][k] = S.EXT(i, k, 0);
  return D;
}

DenseMatrix Product(const DenseMatrix& A, const DenseMatrix& B) {
  DenseMatrix C(A.size(), V(A.size(), 0.0));
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t k = 0; k < A.size(); ++k)
      for (std::size_t j = 0; j < A.size(); ++j) C[i][j] += A[i][k] * B[k][j];
  return C;
}

const DenseMatrix kA{{0, 2, 0, 1}, {3, 0, -1, 0}, {0, 0, 4, 2}, {1, 0, 0, -5}};
const DenseMatrix kB{{1, 0, 2, 0}, {0, 0, 0, 3}, {-2, 1, 0, 0}, {0, 7, 0, 1}};

TEST(SparseAlgebra, ProductSumAndScalarOfHashMatrices) {
  FemMatrix m;
  CSRFormat A = Hash(kA), B = Hash(kB);
  // Scales reach every read: A's entries as read are 2 * row-0 entries.
  A.rowScale[0] = 2.0;
  DenseMatrix a = kA;
  for (double& v : a[0]) v *= 2.0;
  EXPECT_EQ(Dense(m.MatrixMult(A, B)), Product(a, kB));
  EXPECT_EQ(m.MatrixMult(A, V{1, 1, 1, 1}), MatrixMult(a, V{1, 1, 1, 1}));
  EXPECT_EQ(Dense(m.MatrixAdd(A, B)), MatrixAdd(a, kB));
  EXPECT_EQ(Dense(m.MatrixScalar(B, -3)), MatrixScalar(kB, -3));

  CSRFormat negA = m.MatrixScalar(A, -1.0);
  for (const auto& row : m.MatrixAdd(A, negA).hashRows) EXPECT_TRUE(row.empty());
  for (const auto& row : m.MatrixScalar(A, 0.0).hashRows) EXPECT_TRUE(row.empty());
}

}  // namespace
