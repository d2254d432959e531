// Inverse and product over the matrix-inversion group: the control rank gets
// A^-1 and A B whatever the number of ranks that share the columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "core/Globals.h"
#include "linalg/DenseKernels.h"
#include "linalg/FemMatrix.h"
#include "linalg/InversionGroup.h"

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

DenseMatrix RandomDominant(std::size_t n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  DenseMatrix A(n, V(n));
  for (std::size_t i = 0; i < n; ++i) {
    for (double& x : A[i]) x = u(g);
    A[i][(i * 7) % n] += 2.0 * std::sqrt(static_cast<double>(n));  // well conditioned, pivots off the diagonal
  }
  return A;
}

std::vector<double*> Rows(DenseMatrix& A) {
  std::vector<double*> p;
  for (auto& row : A) p.push_back(row.data());
  return p;
}

// The factors shared out by column blocks over the group have the bits of
// one process's factorisation: blocks that divide n or not, fewer blocks
// than ranks, one block.
TEST(SharedFactor, HasTheBitsOfOneProcessOnEveryRankCount) {
  struct Case {
    std::size_t n, block;
  };
  for (const Case c : {Case{10, 4}, Case{10, 3}, Case{11, 16}, Case{130, 128}, Case{300, 64}}) {
    InversionGroupOfWorld g(static_cast<int>(c.n));
    const InversionGroup group(g.m.invertOwner);
    DenseMatrix A = RandomDominant(c.n, static_cast<unsigned>(c.n * 31 + c.block));
    const dense::RowLU alone(Rows(A), c.n, {}, {}, c.block);
    const dense::RowLU shared(Rows(A), c.n, {}, FactorSharing(group), c.block);
    EXPECT_EQ(shared.Pivots(), alone.Pivots()) << "n " << c.n << " block " << c.block;
    EXPECT_EQ(shared.Factors(), alone.Factors()) << "n " << c.n << " block " << c.block;
  }
}

// The group's inverse: the bits of one process's, and A A^-1 = I.
TEST(SharedFactor, InverseHasOneProcessBitsAndInvertsTheMatrix) {
  const std::size_t n = 300;  // two factor blocks and a part, two inverse blocks
  InversionGroupOfWorld g(static_cast<int>(n));
  DenseMatrix A = RandomDominant(n, 5);
  const DenseMatrix X = g.m.MatrixInvert(g.Root() ? A : DenseMatrix{});
  if (!g.Root()) {
    EXPECT_TRUE(X.empty());
    return;
  }
  const dense::RowLU alone(Rows(A), n);
  std::vector<int> all(n);
  for (std::size_t c = 0; c < n; ++c) all[c] = static_cast<int>(c);
  std::vector<double> Y(n * n);
  alone.InverseColumns(all.data(), n, Y.data(), n);
  ASSERT_EQ(X.size(), n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) ASSERT_EQ(X[i][j], Y[i * n + j]) << i << ' ' << j;
  const DenseMatrix I = Product(A, X);
  double worst = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) worst = std::max(worst, std::fabs(I[i][j] - (i == j ? 1.0 : 0.0)));
  EXPECT_LT(worst, 1e-13);
}

// A zero row (a zero column of the factored A^T, in the second block, on
// rank 1 of two or more): every column of the inverse is NaN, on every rank
// count, so the set-up's finite scan refuses it.
TEST(SharedFactor, SingularMatrixGivesNaNColumns) {
  const std::size_t n = 300;
  InversionGroupOfWorld g(static_cast<int>(n));
  DenseMatrix A = RandomDominant(n, 6);
  std::fill(A[200].begin(), A[200].end(), 0.0);
  const DenseMatrix X = g.m.MatrixInvert(g.Root() ? A : DenseMatrix{});
  if (!g.Root()) return;
  ASSERT_EQ(X.size(), n);
  for (const auto& row : X)
    for (const double x : row) ASSERT_TRUE(std::isnan(x));
}

// One process's inverse and F A^-1, each column block of the product F
// times that block of the inverse on its own.
struct Serial {
  std::vector<double> inverse, product;
};
Serial SerialInverseAndProduct(DenseMatrix A, DenseMatrix F) {
  const std::size_t n = A.size(), B = dense::kInverseBlock;
  Serial s{std::vector<double>(n * n), std::vector<double>(n * n)};
  const dense::RowLU lu(Rows(A), n);
  std::vector<int> all(n);
  for (std::size_t c = 0; c < n; ++c) all[c] = static_cast<int>(c);
  lu.InverseColumns(all.data(), n, s.inverse.data(), n);
  std::vector<double*> x, y;
  for (std::size_t i = 0; i < n; ++i) {
    x.push_back(s.inverse.data() + i * n);
    y.push_back(s.product.data() + i * n);
  }
  for (std::size_t c0 = 0; c0 < n; c0 += B)
    dense::MultiplyColumnBlocks(n, n, {Rows(F).data(), 0}, {{{x.data(), c0}, {y.data(), c0}, std::min(B, n - c0)}});
  return s;
}

// The inverse and the product formed together, each rank multiplying its
// own columns of the inverse: the bits of one process's on every rank count
// (one block narrower than the rest; fewer blocks than ranks; more), and
// the product times A gives F back.
TEST(SharedFactor, InverseAndProductTogetherHaveOneProcessBits) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{300}, std::size_t{530}, std::size_t{1100}}) {
    InversionGroupOfWorld g(static_cast<int>(n));
    const DenseMatrix A = RandomDominant(n, static_cast<unsigned>(n + 1));
    DenseMatrix F = RandomDominant(n, static_cast<unsigned>(n + 2)), K = {{1.0}};
    int calls = 0;
    const DenseMatrix X =
        g.m.MatrixInvertAndMult(g.Root() ? A : DenseMatrix{}, F, K, [&] { ++calls; });
    EXPECT_EQ(calls, 1) << n;
    if (!g.Root()) {
      EXPECT_TRUE(X.empty() && K.empty() && F.empty()) << n;
      continue;
    }
    // The other ranks go on to the next size: a failure here only counts.
    if (X.size() != n || K.size() != n) {
      ADD_FAILURE() << n << ": " << X.size() << " and " << K.size() << " rows";
      continue;
    }
    const Serial s = SerialInverseAndProduct(A, F);
    std::size_t otherBits = 0, offF = 0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        otherBits += (X[i][j] != s.inverse[i * n + j]) + (K[i][j] != s.product[i * n + j]);
    // (F A^-1) A = F on the first and last columns.
    for (const std::size_t j : {std::size_t{0}, n - 1})
      for (std::size_t i = 0; i < n; ++i) {
        double v = 0.0;
        for (std::size_t k = 0; k < n; ++k) v += K[i][k] * A[k][j];
        offF += std::fabs(v - F[i][j]) > 1e-12 * std::sqrt(static_cast<double>(n));
      }
    EXPECT_EQ(otherBits, 0u) << n;
    EXPECT_EQ(offF, 0u) << n;
  }
}

// Against the product by rows of the inverse on its own: the same inverse,
// the same coupling to rounding (relative 1e-13 of its largest entry).
TEST(SharedFactor, InverseAndProductTogetherAgreeWithTheSeparateCalls) {
  const std::size_t n = 530;
  InversionGroupOfWorld g(static_cast<int>(n));
  const DenseMatrix A = RandomDominant(n, 11), F0 = RandomDominant(n, 12);
  DenseMatrix F = F0, K;
  const DenseMatrix X = g.m.MatrixInvertAndMult(g.Root() ? A : DenseMatrix{}, F, K);
  DenseMatrix Y = g.m.MatrixInvert(g.Root() ? A : DenseMatrix{}), F1 = g.Root() ? F0 : DenseMatrix{};
  const DenseMatrix L = g.m.MatrixMult(F1, Y);
  if (!g.Root()) return;
  ASSERT_EQ(K.size(), n);
  ASSERT_EQ(L.size(), n);
  EXPECT_EQ(X, Y);
  double largest = 0.0, worst = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      largest = std::max(largest, std::fabs(L[i][j]));
      worst = std::max(worst, std::fabs(K[i][j] - L[i][j]));
    }
  EXPECT_LE(worst, 1e-13 * largest);
}

// A singular matrix gives NaN in both results on every rank count, which
// the set-up's finite scan refuses.
TEST(SharedFactor, SingularMatrixGivesNaNInverseAndProduct) {
  const std::size_t n = 300;
  InversionGroupOfWorld g(static_cast<int>(n));
  DenseMatrix A = RandomDominant(n, 6), F = RandomDominant(n, 7), K;
  std::fill(A[200].begin(), A[200].end(), 0.0);
  const DenseMatrix X = g.m.MatrixInvertAndMult(g.Root() ? A : DenseMatrix{}, F, K);
  if (!g.Root()) return;
  ASSERT_EQ(X.size(), n);
  ASSERT_EQ(K.size(), n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) ASSERT_TRUE(std::isnan(X[i][j]) && std::isnan(K[i][j])) << i << ' ' << j;
}

// Matrices of more rows than one message holds (2^21 doubles): small integer
// entries, so every entry of the product is exact; whole columns checked,
// which need every row of both factors and every gathered row.
TEST(DenseInverse, ProductOfMatricesOfSeveralMessagesIsExact) {
  const std::size_t n = 1500;
  InversionGroupOfWorld g(static_cast<int>(n));
  std::mt19937_64 gen(9);
  std::uniform_int_distribution<int> u(-3, 3);
  DenseMatrix A(n, V(n)), B(n, V(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      A[i][j] = u(gen);
      B[i][j] = u(gen);
    }
  DenseMatrix a = g.Root() ? A : DenseMatrix{}, b = g.Root() ? B : DenseMatrix{};
  const DenseMatrix C = g.m.MatrixMult(a, b);
  if (!g.Root()) {
    EXPECT_TRUE(C.empty());
    return;
  }
  ASSERT_EQ(C.size(), n);
  for (const std::size_t j : {std::size_t{0}, std::size_t{777}, n - 1})
    for (std::size_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (std::size_t k = 0; k < n; ++k) s += A[i][k] * B[k][j];
      ASSERT_EQ(C[i][j], s) << i << ' ' << j;
    }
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
  DenseMatrix A{{1}}, B{{2}}, K{{3}};
  EXPECT_TRUE(g.m.MatrixMult(A, B).empty());
  EXPECT_TRUE(A.empty());
  DenseMatrix F{{5}};
  EXPECT_TRUE(g.m.MatrixInvertAndMult(DenseMatrix{{4}}, F, K).empty());
  EXPECT_TRUE(K.empty());
  kInvComm = WMPI_COMM_WORLD;
}

}  // namespace
