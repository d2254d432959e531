#include "plasma/Sources.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarrow {

int SourceParticleCount(std::size_t c, double t) {
  const double ct = static_cast<double>(c) * t;
  int H = ct >= 2.0 ? static_cast<int>(std::min(ct, 1e9)) : 2;
  if (H % 2 != 0) ++H;
  if (static_cast<double>(c) < H && H > 10) H = 10;
  return H;
}

double DensitySurfaceWeight(bool fixed, double d, double n, double V) {
  if (fixed) return d > 0.0 ? d * V : 0.0;
  if (!(d > 0.0) || !((d - n) / d > 1e-6)) return 0.0;
  return (d - n) * V;
}

double SinkWeightFactor(double r) { return 1.0 + std::max(r, -0.99); }

double OpenSurfaceLoss(double area, double a, double n, double kT, double mass, double volume) {
  if (!(volume > 0.0) || !(mass > 0.0) || !(kT > 0.0)) return 0.0;
  return area * a * n * std::sqrt(kT / (2.0 * std::numbers::pi * mass)) / volume;
}

double SecondaryElectrons(std::span<const double> energies, std::span<const double> weights, const YieldLaws& laws,
                          double phi) {
  const double barrier = phi > 0.0 ? std::exp(-0.5 * phi) : 1.0;
  double n = 0.0;
  const std::size_t k = std::min(energies.size(), weights.size());
  for (std::size_t j = 0; j < k; ++j) {
    const double keV = std::abs(energies[j]) / 1000.0;
    const auto law = energies[j] < 0.0 ? laws.electron : laws.ion;
    if (!law || !laws.material) continue;
    const double y = std::clamp(law(*laws.material, keV), 0.0, 1000.0);
    n += y * barrier * weights[j];
  }
  return n >= 1e-6 ? n : 0.0;
}

}  // namespace tarrow
