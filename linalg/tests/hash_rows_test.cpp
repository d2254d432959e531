// The hash-row toolkit against dense references: the direct solve and the
// approximate inverse where it is exact, products and sums that drop or
// cancel entries, and the index checks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "linalg/DenseLU.h"
#include "linalg/FemMatrix.h"

namespace {

using H = FemMatrix::HashRows;
using V = std::vector<double>;

H FromDense(const DenseMatrix& D) {
  H A(D.size());
  for (std::size_t i = 0; i < D.size(); ++i)
    for (std::size_t k = 0; k < D[i].size(); ++k)
      if (D[i][k] != 0.0) A[i][static_cast<int>(k)] = D[i][k];
  return A;
}

V DenseSolve(const DenseMatrix& D, V b) {
  const int n = static_cast<int>(D.size());
  V a;
  for (const auto& row : D) a.insert(a.end(), row.begin(), row.end());
  DenseLU(a, n).Solve(b);
  return b;
}

double MaxDiff(const V& a, const V& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// Largest |(A Inv - I)_ij| over the dense n x n product.
double InverseDefect(const DenseMatrix& A, const H& inv) {
  const std::size_t n = A.size();
  double d = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      double s = 0.0;
      for (std::size_t k = 0; k < n; ++k) s += A[i][k] * FemMatrix::EXT(inv, static_cast<int>(k), static_cast<int>(j));
      d = std::max(d, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  return d;
}

DenseMatrix Tridiagonal(int n) {
  DenseMatrix D(n, V(n, 0.0));
  for (int i = 0; i < n; ++i) {
    D[i][i] = 4.0 + 0.1 * i;
    if (i > 0) D[i][i - 1] = -1.0;
    if (i + 1 < n) D[i][i + 1] = -1.5;
  }
  return D;
}

struct HashRows : testing::Test {
  FemMatrix fm;
  std::ostringstream log;
  std::ostream* saved = kGCout;
  void SetUp() override { kGCout = &log; }
  void TearDown() override { kGCout = saved; }
};

TEST_F(HashRows, EntriesAreReadAndWrittenWithoutZeros) {
  H A(2);
  FemMatrix::INS(A, 0, 1, 3.0);
  EXPECT_EQ(FemMatrix::EXT(A, 0, 1), 3.0);
  EXPECT_EQ(FemMatrix::EXT(A, 1, 0), 0.0);
  EXPECT_TRUE(A[1].empty()) << "a read inserts nothing";
  FemMatrix::INS(A, 0, 1, 0.0);
  EXPECT_TRUE(A[0].empty()) << "a zero removes the entry";
  std::set<int> record;
  FemMatrix::INS(A, 1, 1, 0.0, record, 7);
  FemMatrix::INS(A, 1, 0, 2.0, record, 9);
  EXPECT_EQ(record, std::set<int>{9});
  EXPECT_THROW(FemMatrix::EXT(A, 2, 0), std::out_of_range);
  EXPECT_THROW(FemMatrix::INS(A, -1, 0, 1.0), std::out_of_range);
  EXPECT_THROW(fm.MatrixMult(A, V{}), std::out_of_range) << "column 0 of an empty vector";
}

TEST_F(HashRows, EmptyMatrixGivesEmptyResults) {
  const H A;
  V b;
  EXPECT_TRUE(fm.MatrixMult(A, V{}).empty());
  EXPECT_TRUE(fm.MatrixMult(A, A).empty());
  EXPECT_TRUE(fm.MatrixAdd(A, A).empty());
  EXPECT_TRUE(fm.MatrixScalar(A, 2.0).empty());
  EXPECT_TRUE(fm.MatrixInvert(A).empty());
  EXPECT_TRUE(fm.VectorSolve(A, b).empty());
}

TEST_F(HashRows, DirectSolveMatchesDenseElimination) {
  struct Case {
    const char* name;
    DenseMatrix A;
    V b;
  };
  std::mt19937 gen(42);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  DenseMatrix random(20, V(20, 0.0));
  for (int i = 0; i < 20; ++i)
    for (int k = 0; k < 20; ++k)
      if (i == k || u(gen) > 0.4) random[i][k] = u(gen) + (i == k ? 3.0 : 0.0);
  V randomB(20);
  for (double& v : randomB) v = u(gen);
  V sparseB(8, 0.0);
  sparseB[5] = 1.0;  // the elimination must fill the right-hand side below row 5
  const Case cases[] = {
      {"1x1", {{4.0}}, {2.0}},
      {"tridiagonal", Tridiagonal(8), {1, 2, 3, 4, 5, 6, 7, 8}},
      {"tridiagonal, zeros in b", Tridiagonal(8), sparseB},
      {"rows pivoted", {{1.0, 2.0, 0.0}, {4.0, 1.0, 1.0}, {0.0, 1.0, 3.0}}, {1.0, 0.0, 2.0}},
      {"random 20 x 20 with fill-in", random, randomB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    V b = c.b;
    const V x = fm.VectorSolve(FromDense(c.A), b);
    EXPECT_EQ(b, c.b) << "b is not changed";
    EXPECT_LT(MaxDiff(x, DenseSolve(c.A, c.b)), 1e-12);
  }
  V beta{3.0};
  EXPECT_EQ(fm.VectorSolve(FromDense({{0.0}}), beta), V{3.0}) << "a zero pivot leaves the unknown undivided";
}

TEST_F(HashRows, InverseIsExactWithoutFillIn) {
  struct Case {
    const char* name;
    DenseMatrix A;
  };
  DenseMatrix diagonal(7, V(7, 0.0)), permuted(5, V(5, 0.0));
  for (int i = 0; i < 7; ++i) diagonal[i][i] = 0.5 + i;
  const int to[5] = {3, 0, 4, 1, 2};  // row i holds column to[i]
  for (int i = 0; i < 5; ++i) permuted[i][to[i]] = 1.0 + i;
  for (const Case& c : {Case{"diagonal", diagonal}, Case{"permuted diagonal", permuted},
                        Case{"tridiagonal", Tridiagonal(9)}}) {
    SCOPED_TRACE(c.name);
    const H inv = fm.MatrixInvert(FromDense(c.A));
    EXPECT_LT(InverseDefect(c.A, inv), 1e-13);
  }
  const H inv = fm.MatrixInvert(FromDense(diagonal));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(FemMatrix::EXT(inv, i, i), 1.0 / diagonal[i][i]);
}

TEST_F(HashRows, InverseProgressNamesEveryFiftiethColumn) {
  for (int n : {7, 100}) {
    SCOPED_TRACE(n);
    log.str("");
    DenseMatrix D(n, V(n, 0.0));
    for (int i = 0; i < n; ++i) D[i][i] = 2.0;
    fm.MatrixInvert(FromDense(D));
    std::vector<std::string> lines;
    std::istringstream in(log.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const int every = n / 50 + 1;  // 1 below 50 columns, 3 for 100
    ASSERT_EQ(lines.size(), static_cast<std::size_t>((n + every - 1) / every));
    EXPECT_EQ(lines[0], "Matrix inversion approximate: 0%");
    EXPECT_EQ(lines[1], n == 7 ? "Matrix inversion approximate: 14%" : "Matrix inversion approximate: 3%");
  }
}

TEST_F(HashRows, SingularInverseRaisesTheFlagOfTheNeighbourOrder) {
  fm.neighbourOrder = 2;
  const H inv = fm.MatrixInvert(FromDense({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}}));
  EXPECT_TRUE(fm.solverFlags[2]);
  EXPECT_FALSE(fm.solverFlags[1]);
  EXPECT_TRUE(std::isnan(FemMatrix::EXT(inv, 0, 2)));
  EXPECT_EQ(inv[1].count(2) + inv[2].count(2), 0u) << "the column ends at its first NaN";
}

TEST_F(HashRows, ProductsAndSumsOverTheOrder) {
  const H A = FromDense({{1, 2}, {0, 3}});
  H B(2);
  B[0] = {{0, 1.0}, {5, 9.0}};  // column 5 lies beyond the order
  B[1] = {{1, 2.0}};
  const H C = fm.MatrixMult(A, B);
  EXPECT_EQ(C[0], (std::unordered_map<int, double>{{0, 1.0}, {1, 4.0}}));
  EXPECT_EQ(C[1], (std::unordered_map<int, double>{{1, 6.0}}));
  const H S = fm.MatrixAdd(A, B);
  EXPECT_EQ(S[0], (std::unordered_map<int, double>{{0, 2.0}, {1, 2.0}}));
  EXPECT_TRUE(fm.MatrixAdd(A, fm.MatrixScalar(A, -1.0))[0].empty()) << "a cancelling sum leaves no entry";
  EXPECT_TRUE(fm.MatrixScalar(A, 0.0)[1].empty());
  EXPECT_EQ(fm.MatrixMult(A, V{1.0, 1.0}), (V{3.0, 3.0}));
  // 1 * 1 + 1 * (-1) at (0, 1): the running sum ends exactly at zero.
  const H Z = fm.MatrixMult(FromDense({{1, 1}, {0, 0}}), FromDense({{0, 1}, {0, -1}}));
  EXPECT_TRUE(Z[0].empty());
  EXPECT_THROW(fm.MatrixAdd(A, H(1)), std::out_of_range);
}

}  // namespace
