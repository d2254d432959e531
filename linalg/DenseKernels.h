// Cache-blocked dense kernels over matrices given as row pointers (the rows
// of a DenseMatrix, or of a flat buffer): a packed multiply-accumulate and an
// LU factorisation in place with the columns of the inverse from it. Serial;
// the distributed inverse and product share columns or rows out over these.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace dense {

// Entry (i, j) of a block is rows[i][col0 + j]; rows already offset to the
// block's first row.
struct RowBlock {
  double* const* rows;
  std::size_t col0;
};

// C (m x n) += sign * A (m x k) * B (k x n), sign +1 or -1. The sum over k
// runs in blocks, each in ascending order: for given sizes the result is
// the same on every call, whatever rows the caller hands in.
void MultiplyAdd(std::size_t m, std::size_t n, std::size_t k, double sign, const RowBlock& A, const RowBlock& B,
                 const RowBlock& C);

// LU factors with partial pivoting, computed in the caller's rows. At step p
// the row of largest magnitude in column p among rows p.. becomes the pivot
// row (the earliest of equal magnitudes); a column that is zero from row p
// down leaves a zero pivot, which the inverse then divides by (inf or NaN,
// the honest answer for a singular matrix).
class RowLU {
 public:
  // Factors the n x n matrix whose row r is rows[r] in place (pivoting swaps
  // the pointers of the factors' own list, not the data, so
  // the storage holds the rows of L and U, in some order). `progress`, when
  // given, is called with the first column of every panel.
  RowLU(std::vector<double*> rows, std::size_t n, const std::function<void(std::size_t)>& progress = {});
  std::size_t Size() const { return n_; }
  // Solves A x = b in place.
  void Solve(std::vector<double>& b) const;
  // Columns cols[0 .. count) of the inverse: entry (i, j) into X[i * ldx + j].
  void InverseColumns(const int* cols, std::size_t count, double* X, std::size_t ldx) const;

 private:
  std::vector<double*> rows_;
  std::size_t n_;
  std::vector<std::size_t> where_;  // where_[r]: position of original row r
};

// Columns of the inverse are computed in blocks of this many.
inline constexpr std::size_t kInverseBlock = 64;

}  // namespace dense
