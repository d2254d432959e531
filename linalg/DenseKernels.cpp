#include "linalg/DenseKernels.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, std::size_t transLength);
void dgemm_(const char* transA, const char* transB, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t transALength, std::size_t transBLength);
void openblas_set_num_threads(int threads);
}

namespace dense {

namespace {

// Rows of A per product call, and the widest panel of B.
constexpr std::size_t kRowBlock = 128, kPanel = 1024;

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

RowLU::RowLU(const std::vector<double*>& rows, std::size_t n, const std::function<void(std::size_t)>& progress)
    : n_(n), lu_(n * n), pivots_(n) {
  for (std::size_t i = 0; i < n; ++i) std::copy(rows[i], rows[i] + n, lu_.begin() + static_cast<std::ptrdiff_t>(i * n));
  Factor(progress);
}

RowLU::RowLU(std::vector<std::vector<double>>&& rows, const std::function<void(std::size_t)>& progress)
    : n_(rows.size()), lu_(rows.size() * rows.size()), pivots_(rows.size()) {
  for (std::size_t i = 0; i < n_; ++i) {
    if (rows[i].size() < n_) throw std::invalid_argument("RowLU: row " + std::to_string(i) + " is short");
    std::copy(rows[i].begin(), rows[i].begin() + static_cast<std::ptrdiff_t>(n_),
              lu_.begin() + static_cast<std::ptrdiff_t>(i * n_));
    std::vector<double>().swap(rows[i]);
  }
  Factor(progress);
}

void RowLU::Factor(const std::function<void(std::size_t)>& progress) {
  if (progress) progress(0);
  if (n_ == 0) return;
  OneThread();
  const int n = Int(n_, "RowLU");
  int info = 0;
  dgetrf_(&n, &n, lu_.data(), &n, pivots_.data(), &info);
  // info > 0: a zero pivot, left for the solves to divide by.
  if (info < 0) throw std::logic_error("dgetrf: argument " + std::to_string(-info) + " is invalid");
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
  OneThread();
  const int n = static_cast<int>(n_), width = static_cast<int>(kInverseBlock);
  // Every solve takes a whole block of unit columns (unused ones zero), so
  // that a column is solved alike wherever it stands.
  std::vector<double> E(n_ * kInverseBlock);
  for (std::size_t j0 = 0; j0 < count; j0 += kInverseBlock) {
    const std::size_t w = std::min(kInverseBlock, count - j0);
    std::fill(E.begin(), E.end(), 0.0);
    for (std::size_t j = 0; j < w; ++j) E[static_cast<std::size_t>(cols[j0 + j]) + j * n_] = 1.0;
    int info = 0;
    dgetrs_("T", &n, &width, lu_.data(), &n, pivots_.data(), E.data(), &n, &info, 1);
    if (info < 0) throw std::logic_error("dgetrs: argument " + std::to_string(-info) + " is invalid");
    for (std::size_t i = 0; i < n_; ++i)
      for (std::size_t j = 0; j < w; ++j) X[i * ldx + j0 + j] = E[i + j * n_];
  }
}

}  // namespace dense
