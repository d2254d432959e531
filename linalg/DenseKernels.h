// Dense kernels over matrices given as row pointers (the rows of a
// DenseMatrix, or of a flat buffer), computed by the optimised BLAS and
// LAPACK the project links (one thread per process): a multiply-accumulate,
// and an LU factorisation with the columns of the inverse from it. Serial;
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

// C (m x n) += sign * A (m x k) * B (k x n), sign +1 or -1. Every product
// runs in blocks of fixed shape (rows of A padded to whole blocks, columns
// of B in panels set by n alone), so that an entry of C has the same bits
// whatever other rows the caller hands in with it. `progress`, when given,
// is called with the first column of every panel of B.
void MultiplyAdd(std::size_t m, std::size_t n, std::size_t k, double sign, const RowBlock& A, const RowBlock& B,
                 const RowBlock& C, const std::function<void(std::size_t)>& progress = {});

// LU factors with partial pivoting (LAPACK's dgetrf) of a copy of the
// caller's matrix. At step p the row of largest magnitude in column p among
// rows p.. becomes the pivot row (the earliest of equal magnitudes); a column
// that is zero from row p down leaves a zero pivot, which the inverse then
// divides by (inf or NaN, the honest answer for a singular matrix).
class RowLU {
 public:
  // Factors the n x n matrix whose row r is rows[r]; the rows stay as they
  // are. `progress`, when given, is called with 0 before the factorisation.
  RowLU(const std::vector<double*>& rows, std::size_t n, const std::function<void(std::size_t)>& progress = {});
  // The same from the rows themselves, each released once it is copied, so
  // that the matrix is held once, not twice.
  explicit RowLU(std::vector<std::vector<double>>&& rows, const std::function<void(std::size_t)>& progress = {});
  std::size_t Size() const { return n_; }
  // Solves A x = b in place.
  void Solve(std::vector<double>& b) const;
  // Columns cols[0 .. count) of the inverse: entry (i, j) into X[i * ldx + j].
  // Each column has the same bits whatever columns share the call.
  void InverseColumns(const int* cols, std::size_t count, double* X, std::size_t ldx) const;

 private:
  void Factor(const std::function<void(std::size_t)>& progress);
  std::size_t n_;
  // Row-major A, which is column-major A^T: LAPACK factors A^T, and the
  // solves with A run as transposed solves of those factors.
  std::vector<double> lu_;
  std::vector<int> pivots_;
};

// Columns of the inverse are computed in blocks of this many.
inline constexpr std::size_t kInverseBlock = 256;

}  // namespace dense
