#include "plasma/ElementMoments.h"

#include <algorithm>
#include <vector>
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
  // The refresh leaves the store sorted by element and species: each run of
  // one (element, species) is summed in registers and added to its tables once.
  std::size_t j = static_cast<std::size_t>(s.firstIndex);
  while (j < end) {
    const int e = s.element[j];
    const int k = s.alive[j] && e >= 0 ? d.ownedPosition[static_cast<std::size_t>(e)] : -1;
    if (k < 0) {
      ++j;
      continue;
    }
    const int env = s.environment[j];
    double q = 0.0, n = 0.0, px = 0.0, py = 0.0, pz = 0.0, energy = 0.0, count = 0.0;
    for (; j < end && s.element[j] == e && s.environment[j] == env && s.alive[j]; ++j) {
      const double w = s.weight[j], f = s.speedFactor[j], wmf = w * s.mass[j] * f;
      const double vx = s.vx[j], vy = s.vy[j], vz = s.vz[j];
      const double gamma = 1.0 / std::sqrt(1.0 - (vx * vx + vy * vy + vz * vz) / clightSq);
      q += s.durava[j];
      n += f * w;
      px += gamma * vx * wmf;
      py += gamma * vy * wmf;
      pz += gamma * vz * wmf;
      energy += (gamma - 1.0) * clightSq * wmf;
      count += w;
    }
    const auto kk = static_cast<std::size_t>(k);
    const double inv = 1.0 / volume[static_cast<std::size_t>(e)];
    m.duravaDensity[kk] += q * inv;
    for (const std::size_t t : {std::size_t{0}, static_cast<std::size_t>(env) + 1}) {
      m.density[t][kk] += n * inv;
      m.momentumX[t][kk] += px * inv;
      m.momentumY[t][kk] += py * inv;
      m.momentumZ[t][kk] += pz * inv;
      m.temperature[t][kk] += energy;
      m.count[t][kk] += count;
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

void NodeDebyeLengths(std::span<const std::pair<int, int>> pairs, std::span<const double> invDebyeSq,
                      std::span<double> nodeDebye) {
  std::vector<int> counts(nodeDebye.size(), 0);
  std::fill(nodeDebye.begin(), nodeDebye.end(), 0.0);
  for (const auto& [a, e] : pairs) {
    const auto k = static_cast<std::size_t>(a);
    nodeDebye[k] += 1.0 / std::sqrt(invDebyeSq[static_cast<std::size_t>(e)]);
    ++counts[k];
  }
  for (std::size_t k = 0; k < nodeDebye.size(); ++k)
    if (counts[k] > 0) nodeDebye[k] /= counts[k];
}

}  // namespace tarrow
