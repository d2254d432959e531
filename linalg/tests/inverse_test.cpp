// Inverse and product over the matrix-inversion group: the control rank gets
// A^-1 and A B whatever the number of ranks that share the columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

using V = std::vector<double>;

struct InversionGroupOfWorld {
  FemMatrix m;
  std::ostringstream log;  // progress lines
  std::ostream* saved = kGCout;
  ~InversionGroupOfWorld() { kGCout = saved; }
  explicit InversionGroupOfWorld(int columns) {
    kGCout = &log;
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    kFEMVec.resize(kWorldSize);
    for (int r = 0; r < kWorldSize; ++r) kFEMVec[r] = r;
    kInvComm = WMPI_COMM_WORLD;
    kInvertRank = kWorldSize;
    kMPIControl = 0;
    m.roundRobinCount = columns;
    m.ParallelInvertSums();
  }
  bool Root() const { return kMyRank == 0; }
};

long long Binomial(int n, int k) {
  if (k < 0 || k > n) return 0;
  long long r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// (H^-1)_ij = (-1)^(i+j) (i+j-1) C(n+i-1, n-j) C(n+j-1, n-i) C(i+j-2, i-1)^2, 1-based.
long long HilbertInverse(int n, int i, int j) {
  const long long c = Binomial(i + j - 2, i - 1);
  const long long v = (i + j - 1) * Binomial(n + i - 1, n - j) * Binomial(n + j - 1, n - i) * c * c;
  return (i + j) % 2 ? -v : v;
}

TEST(DenseInverse, HilbertMatrixHasItsIntegerInverse) {
  const int n = 6;
  InversionGroupOfWorld g(n);
  DenseMatrix H(n, V(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) H[i][j] = 1.0 / (i + j + 1);
  const DenseMatrix inv = g.m.MatrixInvert(H);
  if (!g.Root()) {
    EXPECT_TRUE(inv.empty());
    return;
  }
  ASSERT_EQ(inv.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_EQ(std::llround(inv[i][j]), HilbertInverse(n, i + 1, j + 1));
}

// A non-symmetric integer matrix of determinant 1 that needs row exchanges:
// its inverse is an integer matrix, so C round(X) = I is exact.
const DenseMatrix kC{{0, 3, 4, 3, 6}, {1, 2, 0, 1, 0}, {0, 1, 1, 1, 4}, {2, 5, 1, 2, 2}, {1, 2, 2, 8, 1}};
const DenseMatrix kF{{1, 2, 0, 0, -1}, {0, 1, 3, 0, 0}, {4, 0, 1, 1, 0}, {0, 0, 0, 2, 1}, {1, -1, 0, 0, 1}};

DenseMatrix Product(const DenseMatrix& A, const DenseMatrix& B) {
  DenseMatrix C(A.size(), V(B[0].size(), 0.0));
  for (std::size_t i = 0; i < A.size(); ++i)
    for (std::size_t k = 0; k < B.size(); ++k)
      for (std::size_t j = 0; j < B[0].size(); ++j) C[i][j] += A[i][k] * B[k][j];
  return C;
}

DenseMatrix Identity(int n) {
  DenseMatrix I(n, V(n, 0.0));
  for (int i = 0; i < n; ++i) I[i][i] = 1.0;
  return I;
}

TEST(DenseInverse, NonSymmetricInverseAndProductKeepTheirOrientation) {
  const int n = 5;
  InversionGroupOfWorld g(n);
  const DenseMatrix X = g.m.MatrixInvert(kC);
  DenseMatrix F = kF, Xs = X;
  if (!g.Root()) Xs.clear();
  const DenseMatrix FX = g.m.MatrixMult(F, Xs);  // F C^-1
  DenseMatrix A = kC, B = kF;
  const DenseMatrix CF = g.m.MatrixMult(A, B);
  if (!g.Root()) {
    EXPECT_TRUE(X.empty());
    EXPECT_TRUE(FX.empty());
    EXPECT_TRUE(A.empty());
    return;
  }
  DenseMatrix R(n, V(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      R[i][j] = std::round(X[i][j]);
      EXPECT_NEAR(X[i][j], R[i][j], 1e-12 * std::max(1.0, std::fabs(R[i][j])));
    }
  EXPECT_EQ(Product(kC, R), Identity(n));
  EXPECT_EQ(Product(R, kC), Identity(n));
  EXPECT_EQ(CF, Product(kC, kF));
  const DenseMatrix back = Product(FX, kC);  // (F C^-1) C = F
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_NEAR(back[i][j], kF[i][j], 1e-12);
}

CSRFormat Hash(const DenseMatrix& D) {
  CSRFormat S(static_cast<int>(D.size()), true);
  for (std::size_t i = 0; i < D.size(); ++i)
    for (std::size_t k = 0; k < D.size(); ++k) S.INS(i, k, D[i][k]);
  return S;
}

TEST(SparseInverse, EqualsTheDenseInverseOnNonTriangularMatrices) {
  const int n = 5;
  InversionGroupOfWorld g(n);
  CSRFormat C = Hash(kC);
  C.colScale[1] = 2.0;  // the inverse is that of the matrix as read
  DenseMatrix read = kC;
  for (auto& row : read) row[1] *= 2.0;
  const CSRFormat inv = g.m.MatrixInvert(C);
  const DenseMatrix dense = g.m.MatrixInvert(read);
  if (!g.Root()) {
    for (const auto& row : inv.hashRows) EXPECT_TRUE(row.empty());
    return;
  }
  ASSERT_EQ(inv.rowCount, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_NEAR(inv.EXT(i, j, 0), dense[i][j], 1e-12 * std::max(1.0, std::fabs(dense[i][j])));
  const CSRFormat prod = g.m.MatrixMult(inv, C);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_NEAR(prod.EXT(i, j, 0), i == j ? 1.0 : 0.0, 1e-11);
  EXPECT_FALSE(g.m.solverFlags[g.m.neighbourOrder]);
}

TEST(SparseInverse, SingularMatrixRaisesTheNaNFlag) {
  InversionGroupOfWorld g(2);
  CSRFormat D(2, true);
  D.INS(0, 0, 1.0);  // second row and column empty
  g.m.MatrixInvert(D);
  if (g.Root()) {
    EXPECT_TRUE(g.m.solverFlags[g.m.neighbourOrder]);
  }
}

TEST(Inverse, OutsideTheGroupNothingIsComputed) {
  InversionGroupOfWorld g(2);
  kInvComm = WMPI_COMM_NULL;
  CSRFormat D(2, true);
  D.INS(0, 0, 4.0);
  D.INS(1, 1, 8.0);
  const CSRFormat same = g.m.MatrixInvert(D);
  EXPECT_EQ(same.EXT(1, 1, 0), 8.0);
  EXPECT_TRUE(g.m.MatrixInvert(DenseMatrix{{4, 0}, {0, 8}}).empty());
  DenseMatrix A{{1}}, B{{2}};
  EXPECT_TRUE(g.m.MatrixMult(A, B).empty());
  EXPECT_TRUE(A.empty());
  kInvComm = WMPI_COMM_WORLD;
}

}  // namespace
