#include "plasma/ElementMoments.h"

#include <algorithm>
#include <cmath>

#include "plasma/PicConstants.h"

namespace tarrow {

void ElementMoments::Shape(std::size_t species, std::size_t owned) {
  duravaDensity.assign(owned, 0.0);
  for (auto* t : {&density, &momentumX, &momentumY, &momentumZ, &temperature, &energy, &count})
    t->assign(species + 1, std::vector<double>(owned, 0.0));
  invDebyeSq.assign(owned, 0.0);
}

void ElementMoments::Clear() { Shape(density.empty() ? 0 : density.size() - 1, duravaDensity.size()); }

void ElementUpdate(const PicDomain& d, const ParticleStore& s, double maxwellMean, bool debye, ElementMoments& m) {
  const std::size_t end = static_cast<std::size_t>(s.particleCount);
  const auto& volume = d.mesh.elementVolumes;
  for (std::size_t j = static_cast<std::size_t>(s.firstIndex); j < end; ++j) {
    if (!s.alive[j]) continue;
    const int e = s.element[j];
    if (e < 0) continue;
    const int k = d.ownedPosition[static_cast<std::size_t>(e)];
    if (k < 0) continue;
    const auto kk = static_cast<std::size_t>(k);
    const double V = volume[static_cast<std::size_t>(e)];
    const double w = s.weight[j], f = s.speedFactor[j], wmf = w * s.mass[j] * f;
    const double v2 = s.vx[j] * s.vx[j] + s.vy[j] * s.vy[j] + s.vz[j] * s.vz[j];
    const double gamma = 1.0 / std::sqrt(1.0 - v2 / clightSq);
    m.duravaDensity[kk] += s.durava[j] / V;
    for (const std::size_t t : {std::size_t{0}, static_cast<std::size_t>(s.environment[j]) + 1}) {
      m.density[t][kk] += f * w / V;
      m.momentumX[t][kk] += gamma * s.vx[j] * wmf / V;
      m.momentumY[t][kk] += gamma * s.vy[j] * wmf / V;
      m.momentumZ[t][kk] += gamma * s.vz[j] * wmf / V;
      m.temperature[t][kk] += (gamma - 1.0) * clightSq * wmf;
      m.count[t][kk] += w;
    }
  }
  const std::size_t tables = m.temperature.size(), owned = m.duravaDensity.size();
  for (std::size_t t = 0; t < tables; ++t)
    for (std::size_t k = 0; k < owned; ++k) {
      const double sum = m.temperature[t][k];
      m.energy[t][k] = sum;
      m.temperature[t][k] = sum / (std::max(kWeightFloor, m.count[t][k]) * maxwellMean);
    }
  if (!debye || tables < 2) return;
  constexpr double kTemperatureFloor = 1e-6 * keDurava;  // 1e-6 eV in J
  for (std::size_t k = 0; k < owned; ++k) {
    double sum = 0.0;
    for (std::size_t t = 1; t < tables; ++t) {
      const double kT = m.temperature[t][k], n = m.density[t][k];
      const double a = kT <= kTemperatureFloor ? 7.43 * std::sqrt(1e-6) : 7.43 * std::sqrt(kT * kEVPerJoule);
      const double b = n <= 1e-6 ? 1e-6 : std::sqrt(n * 1e-6);
      const double lambda = a / b;
      sum += 1.0 / (lambda * lambda);
    }
    m.invDebyeSq[k] = sum;
  }
}

}  // namespace tarrow
