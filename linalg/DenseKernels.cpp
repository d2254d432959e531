#include "linalg/DenseKernels.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, std::size_t transLength);
void dtrsm_(const char* side, const char* uplo, const char* transA, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t sideLength,
            std::size_t uploLength, std::size_t transLength, std::size_t diagLength);
void dlaswp_(const int* n, double* a, const int* lda, const int* k1, const int* k2, const int* ipiv, const int* incx);
void dgemm_(const char* transA, const char* transB, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t transALength, std::size_t transBLength);
void openblas_set_num_threads(int threads);
}

namespace dense {

namespace {

// Rows of A per product call, and the widest panel of B.
constexpr std::size_t kRowBlock = 128, kPanel = 1024;
// Rows of A per column-block product: at 128 the library runs ~20 % slower.
constexpr std::size_t kProductRows = 512;

// Every rank of an MPI job is one thread: the library never starts more.
void OneThread() {
  static std::once_flag once;
  std::call_once(once, [] { openblas_set_num_threads(1); });
}

int Int(std::size_t v, const char* what) {
  if (v > static_cast<std::size_t>(INT_MAX))
    throw std::length_error(std::string(what) + ": a dimension of " + std::to_string(v) + " is beyond LAPACK's int");
  return static_cast<int>(v);
}

// The panels of n columns: widths as even as kPanel allows, fixed by n.
std::size_t PanelWidth(std::size_t n) {
  const std::size_t panels = (n + kPanel - 1) / kPanel;
  return (n + panels - 1) / panels;
}

}  // namespace

void MultiplyAdd(std::size_t m, std::size_t n, std::size_t k, double sign, const RowBlock& A, const RowBlock& B,
                 const RowBlock& C, const std::function<void(std::size_t)>& progress) {
  if (m == 0 || n == 0 || k == 0) return;
  OneThread();
  const std::size_t width = PanelWidth(n);
  // Column-major packs: B's panel (k x w), A's block (kRowBlock x k), the
  // product (kRowBlock x w).
  std::vector<double> bp(k * width), ap(kRowBlock * k), cp(kRowBlock * width);
  const int K = Int(k, "MultiplyAdd"), rowsA = static_cast<int>(kRowBlock);
  const double one = 1.0, zero = 0.0;
  for (std::size_t j0 = 0; j0 < n; j0 += width) {
    if (progress) progress(j0);
    const std::size_t w = std::min(width, n - j0);
    const int W = Int(w, "MultiplyAdd");
    for (std::size_t p = 0; p < k; ++p) {
      const double* row = B.rows[p] + B.col0 + j0;
      for (std::size_t j = 0; j < w; ++j) bp[p + j * k] = row[j];
    }
    for (std::size_t i0 = 0; i0 < m; i0 += kRowBlock) {
      const std::size_t h = std::min(kRowBlock, m - i0);
      for (std::size_t i = 0; i < kRowBlock; ++i) {
        if (i < h) {
          const double* row = A.rows[i0 + i] + A.col0;
          for (std::size_t p = 0; p < k; ++p) ap[i + p * kRowBlock] = row[p];
        } else {
          for (std::size_t p = 0; p < k; ++p) ap[i + p * kRowBlock] = 0.0;
        }
      }
      dgemm_("N", "N", &rowsA, &W, &K, &one, ap.data(), &rowsA, bp.data(), &K, &zero, cp.data(), &rowsA, 1, 1);
      for (std::size_t i = 0; i < h; ++i) {
        double* c = C.rows[i0 + i] + C.col0 + j0;
        for (std::size_t j = 0; j < w; ++j) c[j] += sign * cp[i + j * kRowBlock];
      }
    }
  }
}

void MultiplyColumnBlocks(std::size_t m, std::size_t k, const RowBlock& A, const std::vector<ColumnBlock>& blocks,
                          const std::function<void(std::size_t)>& progress) {
  if (m == 0 || k == 0) return;
  OneThread();
  // Computed transposed, C^T = B^T A^T, for the row-major rows are then
  // the column-major operands as they stand: every pack is a row copy.
  // Blocks are packed together up to about 2^24 doubles, so that the pack
  // of A serves several of them while the pack of B stays small.
  constexpr std::size_t kGroupDoubles = std::size_t{1} << 24;
  const int K = Int(k, "MultiplyColumnBlocks"), rowsA = static_cast<int>(kProductRows);
  const double one = 1.0, zero = 0.0;
  std::vector<double> ap(k * kProductRows), bp, cp;
  std::vector<std::size_t> offset;
  for (std::size_t q0 = 0; q0 < blocks.size();) {
    if (progress) progress(q0);
    std::size_t q1 = q0, doubles = 0, widest = 0;
    offset.clear();
    while (q1 < blocks.size() && (q1 == q0 || doubles + k * blocks[q1].width <= kGroupDoubles)) {
      offset.push_back(doubles);
      doubles += k * blocks[q1].width;
      widest = std::max(widest, blocks[q1].width);
      ++q1;
    }
    bp.resize(doubles);
    cp.resize(kProductRows * widest);
    for (std::size_t q = q0; q < q1; ++q) {
      const ColumnBlock& b = blocks[q];
      double* pack = bp.data() + offset[q - q0];
      for (std::size_t p = 0; p < k; ++p) std::copy_n(b.B.rows[p] + b.B.col0, b.width, pack + p * b.width);
    }
    for (std::size_t i0 = 0; i0 < m; i0 += kProductRows) {
      const std::size_t h = std::min(kProductRows, m - i0);
      for (std::size_t i = 0; i < h; ++i) std::copy_n(A.rows[i0 + i] + A.col0, k, ap.data() + i * k);
      std::fill(ap.begin() + static_cast<std::ptrdiff_t>(h * k), ap.end(), 0.0);
      for (std::size_t q = q0; q < q1; ++q) {
        const ColumnBlock& b = blocks[q];
        if (b.width == 0) continue;
        const int W = Int(b.width, "MultiplyColumnBlocks");
        dgemm_("N", "N", &W, &rowsA, &K, &one, bp.data() + offset[q - q0], &W, ap.data(), &K, &zero, cp.data(), &W, 1,
               1);
        for (std::size_t i = 0; i < h; ++i) std::copy_n(cp.data() + i * b.width, b.width, b.C.rows[i0 + i] + b.C.col0);
      }
    }
    q0 = q1;
  }
  if (progress) progress(blocks.size());
}

RowLU::RowLU(const std::vector<double*>& rows, std::size_t n, const std::function<void(std::size_t)>& progress,
             const BlockSharing& sharing, std::size_t block)
    : n_(n), lu_(n * n), pivots_(n) {
  for (std::size_t i = 0; i < n; ++i) std::copy(rows[i], rows[i] + n, lu_.begin() + static_cast<std::ptrdiff_t>(i * n));
  Factor(progress, sharing, block);
}

RowLU::RowLU(std::vector<std::vector<double>>&& rows, const std::function<void(std::size_t)>& progress,
             const BlockSharing& sharing, std::size_t block)
    : n_(rows.size()), lu_(rows.size() * rows.size()), pivots_(rows.size()) {
  for (std::size_t i = 0; i < n_; ++i) {
    if (rows[i].empty() && sharing.mine) continue;  // another process's block
    if (rows[i].size() < n_) throw std::invalid_argument("RowLU: row " + std::to_string(i) + " is short");
    std::copy(rows[i].begin(), rows[i].begin() + static_cast<std::ptrdiff_t>(n_),
              lu_.begin() + static_cast<std::ptrdiff_t>(i * n_));
    std::vector<double>().swap(rows[i]);
  }
  Factor(progress, sharing, block);
}

void RowLU::Factor(const std::function<void(std::size_t)>& progress, const BlockSharing& sharing,
                   std::size_t block) {
  if (progress) progress(0);
  if (n_ == 0) return;
  if (block == 0) throw std::invalid_argument("RowLU: a block of no columns");
  OneThread();
  const int n = Int(n_, "RowLU"), inc = 1;
  const double one = 1.0, minusOne = -1.0;
  const auto mine = [&](std::size_t b) { return !sharing.mine || sharing.mine(b); };
  const std::size_t blocks = (n_ + block - 1) / block;
  double* a = lu_.data();
  const auto width = [&](std::size_t b) { return std::min(block, n_ - b * block); };
  const auto factorPanel = [&](std::size_t b) {
    const std::size_t k0 = b * block;
    const int rows = n - static_cast<int>(k0), W = static_cast<int>(width(b));
    int* piv = pivots_.data() + k0;
    int info = 0;
    // info > 0: a zero pivot, which the scan below finds on every process.
    dgetrf_(&rows, &W, a + k0 * n_ + k0, &n, piv, &info);
    if (info < 0) throw std::logic_error("dgetrf: argument " + std::to_string(-info) + " is invalid");
    for (int j = 0; j < W; ++j) piv[j] += static_cast<int>(k0);
  };
  if (blocks > 0 && mine(0)) factorPanel(0);
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t k0 = b * block, w = width(b);
    double* panel = a + k0 * n_;
    const int W = static_cast<int>(w), k1 = static_cast<int>(k0) + 1, k2 = static_cast<int>(k0 + w);
    if (sharing.share) sharing.share(b, panel, n_ * w, pivots_.data() + k0, w);
    // Every process holds every block left of the panel, so each swaps them
    // alike; right of it each swaps and updates its own blocks only.
    if (k0 > 0) {
      const int left = static_cast<int>(k0);
      dlaswp_(&left, a, &n, &k1, &k2, pivots_.data(), &inc);
    }
    if (k0 + w == n_) continue;
    const int below = n - k2;
    const auto update = [&](std::size_t c) {
      const std::size_t c0 = c * block;
      const int wc = static_cast<int>(width(c));
      double* col = a + c0 * n_;
      dlaswp_(&wc, col, &n, &k1, &k2, pivots_.data(), &inc);
      dtrsm_("L", "L", "N", "U", &W, &wc, &one, panel + k0, &n, col + k0, &n, 1, 1, 1, 1);
      dgemm_("N", "N", &below, &wc, &W, &minusOne, panel + k0 + w, &n, col + k0, &n, &one, col + k0 + w, &n, 1, 1);
    };
    // The next panel's owner brings it up to date and factors it before its
    // other updates, so that the others find it ready when they need it.
    // Each block sees the same operations in the same order either way.
    if (mine(b + 1)) {
      update(b + 1);
      factorPanel(b + 1);
    }
    for (std::size_t c = b + 2; c < blocks; ++c)
      if (mine(c)) update(c);
  }
  for (std::size_t i = 0; i < n_ && !singular_; ++i) singular_ = lu_[i + i * n_] == 0.0;
}

void RowLU::Solve(std::vector<double>& b) const {
  if (n_ == 0) return;
  const int n = static_cast<int>(n_), one = 1;
  int info = 0;
  dgetrs_("T", &n, &one, lu_.data(), &n, pivots_.data(), b.data(), &n, &info, 1);
  if (info < 0) throw std::logic_error("dgetrs: argument " + std::to_string(-info) + " is invalid");
}

void RowLU::InverseColumns(const int* cols, std::size_t count, double* X, std::size_t ldx) const {
  if (n_ == 0 || count == 0) return;
  if (singular_) {
    for (std::size_t i = 0; i < n_; ++i)
      std::fill(X + i * ldx, X + i * ldx + count, std::numeric_limits<double>::quiet_NaN());
    return;
  }
  OneThread();
  const int n = static_cast<int>(n_), width = static_cast<int>(kInverseBlock), first = 1, back = -1;
  const double one = 1.0;
  // A^-1 e_c: A = U^T L^T P, and U^T z = e_c leaves z zero above row c, so
  // the lower solve of an aligned block starts at the block's first column.
  std::vector<double> E(n_ * kInverseBlock);
  for (std::size_t q0 = 0; q0 < count;) {
    const std::size_t start = static_cast<std::size_t>(cols[q0]) / kInverseBlock * kInverseBlock;
    std::size_t q1 = q0;
    while (q1 < count && static_cast<std::size_t>(cols[q1]) / kInverseBlock * kInverseBlock == start) ++q1;
    std::fill(E.begin(), E.end(), 0.0);
    for (std::size_t q = q0; q < q1; ++q) {
      const auto c = static_cast<std::size_t>(cols[q]);
      E[c + (c - start) * n_] = 1.0;
    }
    const int rows = n - static_cast<int>(start);
    const double* diagonal = lu_.data() + start * (n_ + 1);
    dtrsm_("L", "U", "T", "N", &rows, &width, &one, diagonal, &n, E.data() + start, &n, 1, 1, 1, 1);
    dtrsm_("L", "L", "T", "U", &n, &width, &one, lu_.data(), &n, E.data(), &n, 1, 1, 1, 1);
    dlaswp_(&width, E.data(), &n, &first, &n, pivots_.data(), &back);
    for (std::size_t i = 0; i < n_; ++i)
      for (std::size_t q = q0; q < q1; ++q)
        X[i * ldx + q] = E[i + (static_cast<std::size_t>(cols[q]) - start) * n_];
    q0 = q1;
  }
}

}  // namespace dense
