#include "plasma/SheathFluidIons.h"

#include <cstddef>

#include "core/Globals.h"

namespace tarrow {

std::array<double, 2> FluidIonsAt(const NodeSlots& temperature, const NodeSlots& massDensity, double mass,
                                  std::span<const std::pair<int, int>> nodes) {
  if (nodes.empty() || !(mass > 0.0)) return {0.0, 0.0};
  double T = 0.0, rho = 0.0;
  for (const auto& [r, k] : nodes) {
    T += temperature[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
    rho += massDensity[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
  }
  const double n = static_cast<double>(nodes.size());
  return {kBoltzmann * T / n, rho / (n * mass)};
}

double TakeIonCrossings(ONEDPIC& m, double volume) {
  double N = 0.0;
  std::size_t kept = 0;
  const std::size_t n = m.ExitPosition.size();
  for (std::size_t r = 0; r < n; ++r) {
    if (m.ExitDurava[r] > 0.0) {
      N += m.ExitWeight[r] * m.ExitStepFraction[r] / volume;
      continue;
    }
    m.ExitPosition[kept] = m.ExitPosition[r], m.ExitSpeed[kept] = m.ExitSpeed[r];
    m.ExitDurava[kept] = m.ExitDurava[r], m.ExitMass[kept] = m.ExitMass[r];
    m.ExitWeight[kept] = m.ExitWeight[r], m.ExitStepFraction[kept] = m.ExitStepFraction[r];
    m.ExitSpecies[kept] = m.ExitSpecies[r];
    ++kept;
  }
  for (auto* v : {&m.ExitPosition, &m.ExitSpeed, &m.ExitDurava, &m.ExitMass, &m.ExitWeight, &m.ExitStepFraction})
    v->resize(kept);
  m.ExitSpecies.resize(kept);
  // The model's weights are particles per square metre of wall.
  return N * m.SurfaceArea;
}

void AddAtNodes(std::span<const std::pair<int, int>> nodes, double perNode, NodeSlots& into) {
  for (const auto& [r, k] : nodes) into[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] += perNode;
}

}  // namespace tarrow
