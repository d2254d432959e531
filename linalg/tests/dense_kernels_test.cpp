// The blocked dense kernels: the packed product against the plain triple
// loop on sizes that cut every block and tile, and the inverse from the LU
// factors of a pivoting matrix, each column the same bits whatever columns
// share its block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "linalg/DenseKernels.h"
#include "linalg/DenseLU.h"

extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);

namespace {

struct Flat {
  std::size_t rows, cols;
  std::vector<double> v;
  std::vector<double*> p;
  Flat(std::size_t r, std::size_t c) : rows(r), cols(c), v(r * c), p(r) { Point(); }
  Flat(const Flat& o) : rows(o.rows), cols(o.cols), v(o.v), p(o.rows) { Point(); }
  void Point() {
    for (std::size_t i = 0; i < rows; ++i) p[i] = v.data() + i * cols;
  }
  double& operator()(std::size_t i, std::size_t j) { return v[i * cols + j]; }
};

Flat Random(std::size_t r, std::size_t c, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Flat a(r, c);
  for (double& x : a.v) x = u(g);
  return a;
}

TEST(DenseKernels, ProductOfOddSizesIsThePlainOne) {
  for (const auto& [m, n, k] : {std::array<std::size_t, 3>{7, 5, 3}, {67, 259, 300}, {130, 3, 517}}) {
    Flat A = Random(m, k, 1), B = Random(k, n, 2), C = Random(m, n, 3);
    Flat expected = C;
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        double s = 0.0;
        for (std::size_t p = 0; p < k; ++p) s += A(i, p) * B(p, j);
        expected(i, j) -= s;
      }
    dense::MultiplyAdd(m, n, k, -1.0, {A.p.data(), 0}, {B.p.data(), 0}, {C.p.data(), 0});
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = 0; j < n; ++j) EXPECT_NEAR(C(i, j), expected(i, j), 1e-12 * k) << m << ' ' << i << ' ' << j;
  }
}

// Column blocks of one product, scattered over B and C out of order and of
// uneven widths (an empty one among them), against the plain triple loop;
// each entry keeps its bits when its block is multiplied alone.
TEST(DenseKernels, ColumnBlocksAreThePlainProductWhateverBlocksShareTheCall) {
  struct Case {
    std::size_t m, k;
  };
  for (const Case c : {Case{1, 1}, Case{7, 3}, Case{130, 517}, Case{257, 64}}) {
    const std::size_t n = 300;
    Flat A = Random(c.m, c.k, 4), B = Random(c.k, n, 5), C(c.m, n), D(c.m, n);
    struct Span {
      std::size_t col0, width;
    };
    const std::vector<Span> spans{{256, 44}, {0, 1}, {1, 0}, {1, 255}};
    std::vector<dense::ColumnBlock> all;
    for (const Span s : spans) all.push_back({{B.p.data(), s.col0}, {C.p.data(), s.col0}, s.width});
    dense::MultiplyColumnBlocks(c.m, c.k, {A.p.data(), 0}, all);
    for (const Span s : spans) {
      const std::vector<dense::ColumnBlock> alone{{{B.p.data(), s.col0}, {D.p.data(), s.col0}, s.width}};
      dense::MultiplyColumnBlocks(c.m, c.k, {A.p.data(), 0}, alone);
    }
    for (std::size_t i = 0; i < c.m; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        double s = 0.0;
        for (std::size_t p = 0; p < c.k; ++p) s += A(i, p) * B(p, j);
        ASSERT_NEAR(C(i, j), s, 1e-13 * static_cast<double>(c.k)) << c.m << ' ' << i << ' ' << j;
        ASSERT_EQ(C(i, j), D(i, j)) << c.m << ' ' << i << ' ' << j;
      }
  }
}

TEST(DenseKernels, InverseOfAPivotingMatrix) {
  const std::size_t n = 300;  // several panels, a partial last one
  Flat A = Random(n, n, 4);
  for (std::size_t i = 0; i < n; ++i) A(i, i) *= 1e-3;  // small diagonal: every step pivots
  Flat lu = A;
  const dense::RowLU factors(lu.p, n);
  std::vector<int> all(n);
  for (std::size_t c = 0; c < n; ++c) all[c] = static_cast<int>(c);
  Flat X(n, n);
  factors.InverseColumns(all.data(), n, X.v.data(), n);
  double worst = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      double s = 0.0;
      for (std::size_t p = 0; p < n; ++p) s += A(i, p) * X(p, j);
      worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  EXPECT_LT(worst, 1e-10) << "A A^-1 = I";
  // Columns 5, 77 and 299 alone: the same bits as among all the others.
  const int some[3] = {5, 77, 299};
  Flat Y(n, 3);
  factors.InverseColumns(some, 3, Y.v.data(), 3);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(Y(i, j), X(i, static_cast<std::size_t>(some[j])));
  // And a solve is the inverse applied.
  std::vector<double> b(n, 0.0), x;
  b[77] = 1.0;
  factors.Solve(b);
  for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(b[i], X(i, 77), 1e-9 * std::fabs(X(i, 77)) + 1e-12);
}

// The library's inverse against the plain elimination of DenseLU (the same
// pivoting, one row at a time) on well-conditioned matrices: equal to 1e-12
// of the inverse's largest entry.
TEST(DenseKernels, InverseAgreesWithThePlainElimination) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{500}}) {
    Flat A = Random(n, n, 10 + static_cast<unsigned>(n));
    for (std::size_t i = 0; i < n; ++i) A(i, i) += 2.0 * std::sqrt(static_cast<double>(n));
    const dense::RowLU factors(A.p, n);
    std::vector<int> all(n);
    for (std::size_t c = 0; c < n; ++c) all[c] = static_cast<int>(c);
    Flat X(n, n);
    factors.InverseColumns(all.data(), n, X.v.data(), n);
    const DenseLU plain(A.v, static_cast<int>(n));
    double largest = 0.0, worst = 0.0;
    std::vector<double> column(n);
    for (std::size_t c = 0; c < n; ++c) {
      plain.InverseColumn(static_cast<int>(c), column);
      for (std::size_t i = 0; i < n; ++i) {
        largest = std::max(largest, std::fabs(column[i]));
        worst = std::max(worst, std::fabs(column[i] - X(i, c)));
      }
    }
    EXPECT_LT(worst, 1e-12 * largest) << "n = " << n;
  }
}

// The factors by column blocks against one dgetrf of the whole matrix: the
// same pivots and factors to rounding, for blocks that divide n, do not, or
// exceed it.
TEST(DenseKernels, BlockFactorsAreLapacksWholeFactorisation) {
  struct Case {
    std::size_t n, block;
  };
  for (const Case c : {Case{1, 128}, Case{10, 4}, Case{10, 3}, Case{7, 16}, Case{130, 128}, Case{300, 64}}) {
    Flat A = Random(c.n, c.n, 20 + static_cast<unsigned>(c.n + c.block));
    const dense::RowLU factors(A.p, c.n, {}, {}, c.block);
    // Row-major A is column-major A^T, the matrix LAPACK factors.
    std::vector<double> whole = A.v;
    std::vector<int> pivots(c.n);
    const int n = static_cast<int>(c.n);
    int info = 0;
    dgetrf_(&n, &n, whole.data(), &n, pivots.data(), &info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(factors.Pivots(), pivots) << "n " << c.n << " block " << c.block;
    double largest = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      largest = std::max(largest, std::fabs(whole[i]));
      worst = std::max(worst, std::fabs(whole[i] - factors.Factors()[i]));
    }
    EXPECT_LT(worst, 1e-13 * largest * static_cast<double>(c.n)) << "n " << c.n << " block " << c.block;
    EXPECT_FALSE(factors.Singular());
  }
}

TEST(DenseKernels, SingularMatrixGivesNonFiniteColumns) {
  Flat A(3, 3);
  A.v = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  const dense::RowLU factors(A.p, 3);
  Flat X(3, 3);
  const int all[3] = {0, 1, 2};
  factors.InverseColumns(all, 3, X.v.data(), 3);
  EXPECT_TRUE(factors.Singular());
  for (const double x : X.v) EXPECT_TRUE(std::isnan(x));
}

}  // namespace
