// A fine one-dimensional reference for the plasma formulations: Newton on
// central differences of a nonlinear Poisson line.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace fieldtest {

// -phi'' = f(z, phi) on [0, 1] with phi(0) = a, phi(1) = b: Newton on n
// central differences, the values at z = j / n. f and df read the row's z
// from `z`, which the sweep sets.
inline std::vector<double> PoissonLine(int n, double a, double b, const std::function<double(double)>& f,
                                        const std::function<double(double)>& df, double& z) {
  const double h2 = 1.0 / (static_cast<double>(n) * n);
  std::vector<double> phi(static_cast<std::size_t>(n) + 1), d(phi.size()), r(phi.size()), c(phi.size());
  for (int j = 0; j <= n; ++j) phi[static_cast<std::size_t>(j)] = a + (b - a) * j / n;
  for (int it = 0; it < 50; ++it) {
    // Tridiagonal Jacobian, off-diagonals -1 / h^2: forward sweep, back substitution.
    double change = 0.0;
    for (std::size_t j = 1; j < phi.size() - 1; ++j) {
      z = static_cast<double>(j) / n;
      const double res = (2 * phi[j] - phi[j - 1] - phi[j + 1]) / h2 - f(phi[j]);
      const double diag = 2 / h2 - df(phi[j]);
      const double m = j > 1 ? -1 / (h2 * d[j - 1]) : 0.0;
      d[j] = diag + (j > 1 ? m / h2 : 0.0);
      r[j] = -res - m * (j > 1 ? r[j - 1] : 0.0);
    }
    for (std::size_t j = phi.size() - 2; j >= 1; --j) {
      c[j] = (r[j] + (j + 2 < phi.size() ? c[j + 1] / h2 : 0.0)) / d[j];
      change = std::max(change, std::abs(c[j]));
    }
    for (std::size_t j = 1; j < phi.size() - 1; ++j) phi[j] += c[j];
    if (change < 1e-15 * std::abs(a)) break;
  }
  return phi;
}

}  // namespace fieldtest
