// The surface step table: a stretch of steps that starts at the first step,
// grows geometrically and is capped, covering a given duration.
#include <boost/math/tools/roots.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "surface/SurfacePotentials.h"

namespace tarrow {

RunStatus SurfaceUtilities::MapTimesteps(double c, double d, int n, double e) {
  if (n <= 0) return {};
  if ((n == 1 && d <= e) || (n >= 2 && n * d <= e)) {
    stepTable.insert(stepTable.end(), static_cast<std::size_t>(n), d);
    return {};
  }
  const double L = std::log(d / c);
  // Duration of the full ramp of m >= 1 steps from c to d.
  const auto ramp = [&](int m) {
    const double r = std::exp(L / m);
    return c * (std::exp(m * (L / m)) - 1.0) / (r - 1.0);
  };
  int m = 0;
  double covered = e;
  if (!(e > ramp(n))) {
    m = n;
  } else {
    for (int j = 1; j < n; ++j)
      if (e < ramp(n - j) + j * d) {
        m = n - j;
        covered = e - j * d;
        break;
      }
  }
  const auto residual = [&](double x) { return (std::exp(m * x) - 1.0) / (std::exp(x) - 1.0) - covered / c; };
  const auto close = [](double lower, double upper) { return std::fabs(upper - lower) < 1e-8; };
  std::uintmax_t iterations = std::numeric_limits<std::uintmax_t>::max();
  double x = 0.0;
  try {
    const std::pair<double, double> bracket = boost::math::tools::bisect(residual, 1e-8, 10.0, close, iterations);
    x = 0.5 * (bracket.first + bracket.second);
  } catch (const std::exception&) {
    std::ostringstream why;
    why << n << " steps over " << e << " s, from a first step of " << c << " s capped at " << d
        << " s, fit no growth rate between 1e-8 and 10";
    return RunStatus::Failed(why.str());
  }
  for (int k = 0; k < m; ++k) stepTable.push_back(c * std::exp(k * x));
  stepTable.insert(stepTable.end(), static_cast<std::size_t>(n - m), d);
  return {};
}

}  // namespace tarrow
