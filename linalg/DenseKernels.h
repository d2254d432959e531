// Dense kernels over matrices given as row pointers (the rows of a
// DenseMatrix, or of a flat buffer), computed by the optimised BLAS and
// LAPACK the project links (one thread per process): a multiply-accumulate,
// and an LU factorisation with the columns of the inverse from it. No MPI
// here: the factorisation's column blocks can be shared out among processes
// through hooks the caller fills, and the distributed inverse and product
// share columns or rows out over these kernels.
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

// One column block of a product: C (m x width) = A B with B k x width.
struct ColumnBlock {
  RowBlock B;
  RowBlock C;
  std::size_t width;
};

// C = A (m x k) * B for every block, overwriting C. Each product has the
// shape 512 x width x k (rows of A padded to whole blocks of 512), so an
// entry of C has the same bits whatever other blocks or rows share the call;
// A's rows are packed once for several blocks. `progress`, when given, is
// called with the number of blocks done.
void MultiplyColumnBlocks(std::size_t m, std::size_t k, const RowBlock& A, const std::vector<ColumnBlock>& blocks,
                          const std::function<void(std::size_t)>& progress = {});

// How the column blocks of a factorisation are shared among processes: block
// b is factored and updated by the process for which `mine(b)` holds, and
// `share(b, columns, count, pivots, pivotCount)` then brings that block's
// columns (every row) and its pivots from their owner to every process. Left
// empty, one process does it all.
struct BlockSharing {
  std::function<bool(std::size_t)> mine;
  std::function<void(std::size_t, double*, std::size_t, int*, std::size_t)> share;
};

// Columns per block of the factorisation: a trailing update of this depth
// keeps the product near the library's best rate, and the panels, which no
// other process can help with, stay a small part of the work.
inline constexpr std::size_t kFactorBlock = 128;

// LU factors with partial pivoting of a copy of the caller's matrix, right
// looking in column blocks of `block` (LAPACK's dgetrf on each panel, dtrsm
// and dgemm on each later block). Every panel, swap and update has the same
// shape whichever process does it, so the factors have the same bits
// whether one process or many share the blocks. At step p the row of
// largest magnitude in column p among rows p.. becomes the pivot row (the
// earliest of equal magnitudes). A zero pivot makes the matrix singular: its
// inverse columns are then NaN, which the callers' finite scans refuse.
class RowLU {
 public:
  // Factors the n x n matrix whose row r is rows[r]; the rows stay as they
  // are. `progress`, when given, is called with 0 before the factorisation.
  RowLU(const std::vector<double*>& rows, std::size_t n, const std::function<void(std::size_t)>& progress = {},
        const BlockSharing& sharing = {}, std::size_t block = kFactorBlock);
  // The same from the rows themselves, each released once it is copied, so
  // that the matrix is held once, not twice. With `sharing`, only the rows
  // of this process's blocks need to be filled.
  explicit RowLU(std::vector<std::vector<double>>&& rows, const std::function<void(std::size_t)>& progress = {},
                 const BlockSharing& sharing = {}, std::size_t block = kFactorBlock);
  std::size_t Size() const { return n_; }
  bool Singular() const { return singular_; }
  // LAPACK's form, as dgetrf leaves it, of A^T (column-major, leading
  // dimension n) and its 1-based pivots.
  const std::vector<double>& Factors() const { return lu_; }
  const std::vector<int>& Pivots() const { return pivots_; }
  // Solves A x = b in place.
  void Solve(std::vector<double>& b) const;
  // Columns cols[0 .. count) of the inverse: entry (i, j) into X[i * ldx + j].
  // Columns are solved in aligned blocks of kInverseBlock (column c in the
  // block from c - c % kInverseBlock), so each has the same bits whatever
  // columns share the call; a block of whole aligned blocks wastes nothing.
  void InverseColumns(const int* cols, std::size_t count, double* X, std::size_t ldx) const;

 private:
  void Factor(const std::function<void(std::size_t)>& progress, const BlockSharing& sharing, std::size_t block);
  std::size_t n_;
  // Row-major A, which is column-major A^T: LAPACK factors A^T, and the
  // solves with A run as transposed solves of those factors.
  std::vector<double> lu_;
  std::vector<int> pivots_;
  bool singular_ = false;
};

// Columns of the inverse are computed in blocks of this many.
inline constexpr std::size_t kInverseBlock = 256;

}  // namespace dense
