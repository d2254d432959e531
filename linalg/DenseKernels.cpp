#include "linalg/DenseKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace dense {

namespace {

// Panels sized for the per-core caches: a packed B panel of kKc x kNc in L2,
// a packed A panel of kMc x kKc beside it, 4 x 4 register tiles.
constexpr std::size_t kKc = 256, kNc = 256, kMc = 64, kTile = 4;
constexpr std::size_t kPanel = 64;  // LU panel width and triangular block size

typedef double Pair __attribute__((vector_size(16)));

inline Pair Load(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// tile = sum_p a[p][0..3]^T b[p][0..3] over kc packed steps.
void Micro(std::size_t kc, const double* a, const double* b, double* tile) {
  Pair c00{0, 0}, c01{0, 0}, c10{0, 0}, c11{0, 0}, c20{0, 0}, c21{0, 0}, c30{0, 0}, c31{0, 0};
  for (std::size_t p = 0; p < kc; ++p, a += kTile, b += kTile) {
    const Pair b0 = Load(b), b1 = Load(b + 2);
    const Pair a0{a[0], a[0]}, a1{a[1], a[1]}, a2{a[2], a[2]}, a3{a[3], a[3]};
    c00 += a0 * b0;
    c01 += a0 * b1;
    c10 += a1 * b0;
    c11 += a1 * b1;
    c20 += a2 * b0;
    c21 += a2 * b1;
    c30 += a3 * b0;
    c31 += a3 * b1;
  }
  Store(tile + 0, c00);
  Store(tile + 2, c01);
  Store(tile + 4, c10);
  Store(tile + 6, c11);
  Store(tile + 8, c20);
  Store(tile + 10, c21);
  Store(tile + 12, c30);
  Store(tile + 14, c31);
}

// Columns j0 .. j0 + nc of rows p0 .. p0 + kc of B, as 4-column tiles, each
// tile kc rows of 4 (zeros beyond n).
void PackB(const RowBlock& B, std::size_t p0, std::size_t kc, std::size_t j0, std::size_t nc, double* out) {
  for (std::size_t t = 0; t < nc; t += kTile) {
    const std::size_t w = std::min(kTile, nc - t);
    for (std::size_t p = 0; p < kc; ++p, out += kTile) {
      const double* row = B.rows[p0 + p] + B.col0 + j0 + t;
      std::size_t c = 0;
      for (; c < w; ++c) out[c] = row[c];
      for (; c < kTile; ++c) out[c] = 0.0;
    }
  }
}

// Rows i0 .. i0 + mc, columns p0 .. p0 + kc of A, as 4-row tiles.
void PackA(const RowBlock& A, std::size_t i0, std::size_t mc, std::size_t p0, std::size_t kc, double* out) {
  for (std::size_t s = 0; s < mc; s += kTile) {
    const std::size_t h = std::min(kTile, mc - s);
    for (std::size_t r = 0; r < kTile; ++r) {
      if (r < h) {
        const double* row = A.rows[i0 + s + r] + A.col0 + p0;
        for (std::size_t p = 0; p < kc; ++p) out[p * kTile + r] = row[p];
      } else {
        for (std::size_t p = 0; p < kc; ++p) out[p * kTile + r] = 0.0;
      }
    }
    out += kc * kTile;
  }
}

}  // namespace

void MultiplyAdd(std::size_t m, std::size_t n, std::size_t k, double sign, const RowBlock& A, const RowBlock& B,
                 const RowBlock& C) {
  if (m == 0 || n == 0 || k == 0) return;
  std::vector<double> bp(kKc * kNc), ap(kMc * kKc);
  double tile[kTile * kTile];
  for (std::size_t jc = 0; jc < n; jc += kNc) {
    const std::size_t nc = std::min(kNc, n - jc);
    for (std::size_t pc = 0; pc < k; pc += kKc) {
      const std::size_t kc = std::min(kKc, k - pc);
      PackB(B, pc, kc, jc, nc, bp.data());
      for (std::size_t ic = 0; ic < m; ic += kMc) {
        const std::size_t mc = std::min(kMc, m - ic);
        PackA(A, ic, mc, pc, kc, ap.data());
        for (std::size_t s = 0; s < mc; s += kTile) {
          const std::size_t h = std::min(kTile, mc - s);
          for (std::size_t t = 0; t < nc; t += kTile) {
            const std::size_t w = std::min(kTile, nc - t);
            Micro(kc, ap.data() + s * kc, bp.data() + t * kc, tile);
            for (std::size_t r = 0; r < h; ++r) {
              double* c = C.rows[ic + s + r] + C.col0 + jc + t;
              for (std::size_t q = 0; q < w; ++q) c[q] += sign * tile[r * kTile + q];
            }
          }
        }
      }
    }
  }
}

RowLU::RowLU(std::vector<double*> rows, std::size_t n, const std::function<void(std::size_t)>& progress)
    : rows_(std::move(rows)), n_(n), where_(n) {
  std::vector<std::size_t> perm(n);
  for (std::size_t i = 0; i < n; ++i) perm[i] = i;
  for (std::size_t k0 = 0; k0 < n; k0 += kPanel) {
    const std::size_t k1 = std::min(n, k0 + kPanel);
    if (progress) progress(k0);
    // The panel: columns k0 .. k1 of rows k0 .., unblocked.
    for (std::size_t p = k0; p < k1; ++p) {
      std::size_t best = p;
      double bestAbs = std::fabs(rows_[p][p]);
      for (std::size_t r = p + 1; r < n; ++r) {
        const double v = std::fabs(rows_[r][p]);
        if (v > bestAbs) {
          best = r;
          bestAbs = v;
        }
      }
      std::swap(rows_[p], rows_[best]);
      std::swap(perm[p], perm[best]);
      if (bestAbs == 0.0) continue;  // nothing to eliminate below a zero column
      const double* prow = rows_[p];
      const double pivot = prow[p];
      for (std::size_t r = p + 1; r < n; ++r) {
        double* row = rows_[r];
        const double h = row[p] / pivot;
        row[p] = h;
        if (h == 0.0) continue;
        for (std::size_t c = p + 1; c < k1; ++c) row[c] -= h * prow[c];
      }
    }
    if (k1 == n) break;
    // U12 = L11^-1 A12, then A22 -= L21 U12.
    for (std::size_t p = k0; p < k1; ++p) {
      const double* prow = rows_[p];
      for (std::size_t r = p + 1; r < k1; ++r) {
        double* row = rows_[r];
        const double h = row[p];
        if (h == 0.0) continue;
        for (std::size_t c = k1; c < n; ++c) row[c] -= h * prow[c];
      }
    }
    MultiplyAdd(n - k1, n - k1, k1 - k0, -1.0, {&rows_[k1], k0}, {&rows_[k0], k1}, {&rows_[k1], k1});
  }
  for (std::size_t i = 0; i < n; ++i) where_[perm[i]] = i;
}

void RowLU::Solve(std::vector<double>& b) const {
  const std::size_t n = n_;
  std::vector<double> y(n);
  for (std::size_t r = 0; r < n; ++r) y[where_[r]] = b[r];
  for (std::size_t i = 1; i < n; ++i) {
    const double* row = rows_[i];
    double s = y[i];
    for (std::size_t k = 0; k < i; ++k) s -= row[k] * y[k];
    y[i] = s;
  }
  for (std::size_t i = n; i-- > 0;) {
    const double* row = rows_[i];
    double s = y[i];
    for (std::size_t k = i + 1; k < n; ++k) s -= row[k] * y[k];
    y[i] = s / row[i];
  }
  b = std::move(y);
}

void RowLU::InverseColumns(const int* cols, std::size_t count, double* X, std::size_t ldx) const {
  const std::size_t n = n_;
  std::vector<double*> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = X + i * ldx;
    std::fill(x[i], x[i] + count, 0.0);
  }
  for (std::size_t j = 0; j < count; ++j) x[where_[static_cast<std::size_t>(cols[j])]][j] = 1.0;
  const std::size_t blocks = (n + kPanel - 1) / kPanel;
  // L Y = P E, block rows in turn: the rows above through the product, the
  // block's own unit lower triangle directly.
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t i0 = b * kPanel, i1 = std::min(n, i0 + kPanel);
    MultiplyAdd(i1 - i0, count, i0, -1.0, {&rows_[i0], 0}, {x.data(), 0}, {&x[i0], 0});
    for (std::size_t i = i0; i < i1; ++i) {
      double* xi = x[i];
      for (std::size_t p = i0; p < i; ++p) {
        const double l = rows_[i][p];
        if (l == 0.0) continue;
        const double* xp = x[p];
        for (std::size_t j = 0; j < count; ++j) xi[j] -= l * xp[j];
      }
    }
  }
  // U X = Y, block rows from the last.
  for (std::size_t b = blocks; b-- > 0;) {
    const std::size_t i0 = b * kPanel, i1 = std::min(n, i0 + kPanel);
    MultiplyAdd(i1 - i0, count, n - i1, -1.0, {&rows_[i0], i1}, {&x[i1], 0}, {&x[i0], 0});
    for (std::size_t i = i1; i-- > i0;) {
      double* xi = x[i];
      const double* u = rows_[i];
      for (std::size_t p = i + 1; p < i1; ++p) {
        const double v = u[p];
        if (v == 0.0) continue;
        const double* xp = x[p];
        for (std::size_t j = 0; j < count; ++j) xi[j] -= v * xp[j];
      }
      const double d = u[i];
      for (std::size_t j = 0; j < count; ++j) xi[j] /= d;
    }
  }
}

}  // namespace dense
