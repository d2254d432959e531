// Continuum collisions of the sheath's macro-particles: each process whose
// threshold a particle's energy reaches takes energy, turns the direction
// part-way towards a random one and adds to the per-cell source tallies.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "plasma/PicConstants.h"
#include "plasma/Relativistic.h"
#include "plasma/Sheath.h"

namespace tarrow {

void ONEDPIC::ScatterContinuum(const SheathRates& rates) {
  std::ostream& out = *Print;
  if (OwnEnvironments) {
    // The rate groups are the particle model's species, not the sheath's own.
    out << "ScatterContinuum: the sheath holds its own species, which no rate table describes; no collisions\n";
    return;
  }
  const std::uint32_t n = InteriorNodeCount;
  const std::size_t cells = static_cast<std::size_t>(n) + 1;
  if (Species.empty() || cells == 0 || NodeElectronDensity.size() < cells || NodeIonDensity.size() < cells ||
      Draws == nullptr || !rates.crossSection) {
    out << "ScatterContinuum: the sheath object holds no species, grid or draws, or no cross-sections; no collisions\n";
    return;
  }
  const std::size_t tallies = std::max<std::size_t>(rates.allSpecies, rates.particleSpecies);
  SpeciesTallyA.assign(tallies, std::vector<double>(cells, 0.0));
  SpeciesTallyB.assign(tallies, std::vector<double>(cells, 0.0));
  const double dt = StepInterval, V = DepositSpacing, dx = GridSpacing, sigmaS = rates.scatterShape;
  const double c2 = clight * clight;
  const std::size_t count = std::min<std::size_t>(
      {ParticleCount, ParticlePosition.size(), ParticleVelocityX.size(), ParticleVelocityY.size(),
       ParticleVelocityZ.size(), ParticleMass.size(), ParticleWeight.size(), ParticleSpecies.size()});
  const std::uint32_t e = rates.electronSpecies;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t s = ParticleSpecies[k];
    if (s >= rates.processes.size()) continue;
    const double cell = std::floor(ParticlePosition[k] / dx);
    if (!(cell >= 0.0 && cell <= static_cast<double>(n))) continue;
    const auto c = static_cast<std::size_t>(cell);
    const double m = ParticleMass[k], w = ParticleWeight[k];
    double v3[3] = {ParticleVelocityX[k], ParticleVelocityY[k], ParticleVelocityZ[k]};
    const auto& list = rates.processes[s];
    for (std::uint32_t j = 0; j < list.size(); ++j) {
      // The next process sees the velocity the last one left.
      const double v = std::sqrt(v3[0] * v3[0] + v3[1] * v3[1] + v3[2] * v3[2]);
      const double E = GammaMinusOne(v * v / c2) * c2 * m * kEVPerJoule;
      const SheathRateProcess& p = list[j];
      if (!(p.threshold <= E)) break;  // ascending thresholds
      double N = 0.0;
      if (p.target >= 0 && static_cast<std::uint32_t>(p.target) < rates.particleSpecies) {
        N = static_cast<std::uint32_t>(p.target) == e ? NodeElectronDensity[c] : NodeIonDensity[c];
      } else if (p.target >= 0 && static_cast<std::uint32_t>(p.target) < rates.allSpecies) {
        const std::size_t b = static_cast<std::size_t>(p.target) - rates.particleSpecies;
        N = b < rates.backgroundDensity.size() ? rates.backgroundDensity[b] : 0.0;
      }
      const double sigma = rates.crossSection(s, j, E);
      const double g = sigma >= 0.0 ? sigma * v * N * (w / V) : 0.0;
      const double R = std::min((w / V) / dt, g);
      double vNew, b;
      if (E > 0.0) {
        // Each physical particle loses its share of the events' energy, at
        // most one threshold.
        const double loss = std::min(dt * p.threshold * R * V / w, p.threshold);
        const double K = (E - loss) / E;
        vNew = std::max(1e-6, std::sqrt(K) * v);
        const double b0 = 1.0 - K;
        if (sigmaS > 0.0 && b0 < 1.0) {
          const double q = (1.5 * b0 - 1.0) / (1.0 - b0);
          b = (b0 * sigmaS * (1.0 - sigmaS) + (1.0 + q) * sigmaS) / (sigmaS * q + 1.0);
        } else {
          b = b0;
        }
      } else {
        vNew = std::max(1e-6, v);
        b = 0.0;
      }
      double d[3] = {2.0 * Draws->Uniform() - 1.0, 2.0 * Draws->Uniform() - 1.0, 2.0 * Draws->Uniform() - 1.0};
      const double dn = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      double u[3];
      for (int i = 0; i < 3; ++i) u[i] = (dn > 0.0 ? vNew * b * d[i] / dn : 0.0) + (1.0 - b) * v3[i];
      const double un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      if (un > 0.0) {
        for (int i = 0; i < 3; ++i) v3[i] = u[i] * vNew / un;
      }
      if (p.record[0] > 0) {
        const int change = p.record[1];
        if (e < tallies) {
          if (change == -1) {
            SpeciesTallyA[e][c] -= R;
          } else {
            SpeciesTallyB[e][c] += p.threshold * R * (change != 0 ? change : 1);
            SpeciesTallyA[e][c] += R * change;
          }
        }
        for (int i : {2, 4}) {
          const int product = p.record[i];
          if (product > 0 && static_cast<std::size_t>(product) <= tallies)
            SpeciesTallyA[static_cast<std::size_t>(product) - 1][c] += p.record[i + 1] * R;
        }
      }
    }
    ParticleVelocityX[k] = v3[0];
    ParticleVelocityY[k] = v3[1];
    ParticleVelocityZ[k] = v3[2];
  }
}

}  // namespace tarrow
