#include "fem/SurfaceCurrents.h"

#include <cmath>

namespace tarrow {

CurrentBracket DerivativeBracket(double w) {
  if (std::fabs(w) < 1.0) {
    if (std::fabs(w) < 0.01 || w >= 0) return {w - 0.01, w + 0.01, 0.02};
    return {0.0, w, w};
  }
  if (w >= 0 || w <= -10) {
    const double h = 0.01 * std::fabs(w);
    return {w - h, w + h, (w + h) - (w - h)};
  }
  return {0.0, w, w};
}

void DistributeSurfaceCurrent(const std::vector<int>& elements, double area, double current, double slope,
                              double slopeWeight, const std::vector<double>& elementVolumes,
                              std::vector<double>& source, std::vector<double>& sourceSlope) {
  if (elements.empty()) return;
  // The first entry of a longer list is the element the surface belongs to.
  const std::size_t first = elements.size() >= 2 ? 1 : 0;
  const double shares = elements.size() >= 2 ? static_cast<double>(elements.size() - 1) : 1.0;
  for (std::size_t i = first; i < elements.size(); ++i) {
    const auto v = static_cast<std::size_t>(elements[i]);
    source[v] = current * area / (elementVolumes[v] * shares);
    sourceSlope[v] = area * slopeWeight * slope / (elementVolumes[v] * shares);
  }
}

}  // namespace tarrow
