#include "linalg/DenseLU.h"

#include <cmath>
#include <utility>

DenseLU::DenseLU(std::vector<double> a, int n, const std::function<void(int)>& progress)
    : n_(n), lu_(std::move(a)), perm_(n), where_(n) {
  for (int i = 0; i < n; ++i) perm_[i] = i;
  const std::size_t N = static_cast<std::size_t>(n);
  for (int p = 0; p + 1 < n; ++p) {
    if (progress) progress(p);
    int best = p;
    double bestAbs = std::fabs(lu_[p * N + p]);
    for (int r = p + 1; r < n; ++r) {
      const double v = std::fabs(lu_[r * N + p]);
      if (v > bestAbs) {
        best = r;
        bestAbs = v;
      }
    }
    if (best != p) {
      for (std::size_t c = 0; c < N; ++c) std::swap(lu_[p * N + c], lu_[best * N + c]);
      std::swap(perm_[p], perm_[best]);
    }
    if (bestAbs == 0.0) continue;  // nothing to eliminate below a zero column
    const double pivot = lu_[p * N + p];
    const double* prow = &lu_[p * N];
    for (int r = p + 1; r < n; ++r) {
      double* row = &lu_[r * N];
      const double h = row[p] / pivot;
      row[p] = h;
      if (h == 0.0) continue;
      for (std::size_t c = p + 1; c < N; ++c) row[c] -= h * prow[c];
    }
  }
  for (int i = 0; i < n; ++i) where_[perm_[i]] = i;
}

void DenseLU::BackSubstitute(std::vector<double>& y, bool skipZeroPivots) const {
  const std::size_t N = static_cast<std::size_t>(n_);
  for (int i = n_ - 1; i >= 0; --i) {
    const double* row = &lu_[i * N];
    double s = y[i];
    for (std::size_t k = i + 1; k < N; ++k) s -= row[k] * y[k];
    if (!(skipZeroPivots && row[i] == 0.0)) s /= row[i];
    y[i] = s;
  }
}

void DenseLU::Solve(std::vector<double>& b, bool skipZeroPivots) const {
  const std::size_t N = static_cast<std::size_t>(n_);
  std::vector<double> y(N);
  for (std::size_t i = 0; i < N; ++i) y[i] = b[perm_[i]];
  for (std::size_t i = 1; i < N; ++i) {
    const double* row = &lu_[i * N];
    double s = y[i];
    for (std::size_t k = 0; k < i; ++k) s -= row[k] * y[k];
    y[i] = s;
  }
  BackSubstitute(y, skipZeroPivots);
  for (std::size_t i = 0; i < N; ++i) b[i] = y[i];
}

void DenseLU::InverseColumn(int c, std::vector<double>& x) const {
  const std::size_t N = static_cast<std::size_t>(n_);
  x.assign(N, 0.0);
  const std::size_t start = static_cast<std::size_t>(where_[c]);
  x[start] = 1.0;
  // Entries above the unit entry stay zero through the forward substitution.
  for (std::size_t i = start + 1; i < N; ++i) {
    const double* row = &lu_[i * N];
    double s = 0.0;
    for (std::size_t k = start; k < i; ++k) s -= row[k] * x[k];
    x[i] = s;
  }
  BackSubstitute(x, false);
}
