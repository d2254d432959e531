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

// Zeroes in place: the moments are cleared every step, and fresh tables
// would cost an allocation and the page faults of first touch each time.
void ElementMoments::Clear() {
  std::fill(duravaDensity.begin(), duravaDensity.end(), 0.0);
  std::fill(invDebyeSq.begin(), invDebyeSq.end(), 0.0);
  for (auto* t : {&density, &momentumX, &momentumY, &momentumZ, &temperature, &energy, &count})
    for (auto& table : *t) std::fill(table.begin(), table.end(), 0.0);
}

void ElementUpdate(const PicDomain& d, const ParticleStore& s, double maxwellMean, bool debye, ElementMoments& m) {
  const std::size_t end = static_cast<std::size_t>(s.particleCount);
  const auto& volume = d.mesh.elementVolumes;
  // The refresh leaves the store sorted by element and species: each run of
  // one (element, species) is summed in registers and added to its tables once.
  const int* __restrict element = s.element.data();
  const int* __restrict environment = s.environment.data();
  const int* __restrict alive = s.alive.data();
  const double* __restrict vxs = s.vx.data();
  const double* __restrict vys = s.vy.data();
  const double* __restrict vzs = s.vz.data();
  const double* __restrict ws = s.weight.data();
  const double* __restrict fs = s.speedFactor.data();
  const double* __restrict ms = s.mass.data();
  const double* __restrict qs = s.durava.data();
  constexpr double kInvC2 = 1.0 / clightSq;
  // The root and the division of each particle's Lorentz factor are taken a
  // block at a time over fixed bounds, where they vectorise and pipeline;
  // the runs of one (element, species), about ten particles each, then only
  // add. A run cut by a block boundary is added in two parts.
  struct Tables {
    double *density, *momentumX, *momentumY, *momentumZ, *energy, *count;
  };
  const auto tablesOf = [&m](std::size_t t) {
    return Tables{m.density[t].data(),   m.momentumX[t].data(),   m.momentumY[t].data(),
                  m.momentumZ[t].data(), m.temperature[t].data(), m.count[t].data()};
  };
  Tables all = tablesOf(0);
  std::vector<Tables> ofSpecies;
  for (std::size_t t = 1; t < m.density.size(); ++t) ofSpecies.push_back(tablesOf(t));
  constexpr std::size_t kBlock = 4096;
  alignas(64) double gwmf[kBlock], ewmf[kBlock];
  for (std::size_t b0 = static_cast<std::size_t>(s.firstIndex); b0 < end; b0 += kBlock) {
    const std::size_t b1 = std::min(end, b0 + kBlock), nb = b1 - b0;
#pragma omp simd
    for (std::size_t i = 0; i < nb; ++i) {
      const std::size_t p = b0 + i;
      const double wmf = ws[p] * ms[p] * fs[p];
      const double b2 = (vxs[p] * vxs[p] + vys[p] * vys[p] + vzs[p] * vzs[p]) * kInvC2;
      // With r = sqrt(1 - v^2/c^2): gamma = 1/r and gamma - 1 = (v^2/c^2) / (r (1 + r)),
      // free of the cancellation of 1/r - 1 for slow particles.
      const double root = std::sqrt(1.0 - b2);
      const double inv = wmf / (root * (1.0 + root));
      gwmf[i] = (1.0 + root) * inv;
      ewmf[i] = b2 * clightSq * inv;
    }
    std::size_t j = b0;
    while (j < b1) {
      const int e = element[j];
      const int k = alive[j] && e >= 0 ? d.ownedPosition[static_cast<std::size_t>(e)] : -1;
      if (k < 0) {
        ++j;
        continue;
      }
      const int env = environment[j];
      double q = 0.0, n = 0.0, px = 0.0, py = 0.0, pz = 0.0, energy = 0.0, count = 0.0;
      for (; j < b1 && element[j] == e && environment[j] == env && alive[j]; ++j) {
        const double g = gwmf[j - b0], w = ws[j];
        q += qs[j];
        n += fs[j] * w;
        px += g * vxs[j];
        py += g * vys[j];
        pz += g * vzs[j];
        energy += ewmf[j - b0];
        count += w;
      }
      const auto kk = static_cast<std::size_t>(k);
      const double inv = 1.0 / volume[static_cast<std::size_t>(e)];
      m.duravaDensity[kk] += q * inv;
      for (Tables* t : {&all, &ofSpecies[static_cast<std::size_t>(env)]}) {
        t->density[kk] += n * inv;
        t->momentumX[kk] += px * inv;
        t->momentumY[kk] += py * inv;
        t->momentumZ[kk] += pz * inv;
        t->energy[kk] += energy;
        t->count[kk] += count;
      }
    }
  }
  // The closing sweeps divide once per element and table: over plain
  // arrays they vectorise.
  const std::size_t tables = m.temperature.size(), owned = m.duravaDensity.size();
  for (std::size_t t = 0; t < tables; ++t) {
    double* __restrict temperature = m.temperature[t].data();
    double* __restrict energySum = m.energy[t].data();
    const double* __restrict count = m.count[t].data();
#pragma omp simd
    for (std::size_t k = 0; k < owned; ++k) {
      const double sum = temperature[k];
      energySum[k] = sum;
      temperature[k] = sum / (std::max(kWeightFloor, count[k]) * maxwellMean);
    }
  }
  if (!debye || tables < 2) return;
  constexpr double kTemperatureFloor = 1e-6 * keDurava;  // 1e-6 eV in J
  // 1 / lambda_D^2 = (n[cm^-3]) / (7.43^2 T[eV]) m^-2: no root needed.
  constexpr double kA2 = 7.43 * 7.43;
  // Species by species into each element's sum: the same additions in the
  // same order as element by element.
  double* __restrict invDebyeSq = m.invDebyeSq.data();
  std::fill(invDebyeSq, invDebyeSq + owned, 0.0);
  for (std::size_t t = 1; t < tables; ++t) {
    const double* __restrict temperature = m.temperature[t].data();
    const double* __restrict density = m.density[t].data();
#pragma omp simd
    for (std::size_t k = 0; k < owned; ++k) {
      const double kT = temperature[k], n = density[k];
      const double a2 = kA2 * (kT <= kTemperatureFloor ? 1e-6 : kT * kEVPerJoule);
      const double b2 = (n <= 1e-6 ? 1e-6 : n) * 1e-6;
      invDebyeSq[k] += b2 / a2;
    }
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
