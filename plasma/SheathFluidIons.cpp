#include "plasma/SheathFluidIons.h"

#include <cstddef>
#include <string>

#include "core/Globals.h"
#include "core/RunStatus.h"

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

double ReturnMassToNodes(const FemMatrix& part, std::span<const std::vector<std::pair<int, int>>> nodes,
                         std::span<const double> masses, const parvector<double>& volume, parvector<double>& work,
                         parvector<double>& density, const NodeSlots* fixed) {
  bool shaped = work.layoutIndex == density.layoutIndex && work.slots.size() == density.slots.size() &&
                work.addRecvBuf.size() == density.addRecvBuf.size();
  for (std::size_t r = 0; shaped && r < density.slots.size(); ++r) shaped = work.slots[r].size() == density.slots[r].size();
  if (!shaped) work = density;
  work.resize(0.0);
  const auto held = [&](const std::pair<int, int>& n) {
    return fixed && (*fixed)[static_cast<std::size_t>(n.first)][static_cast<std::size_t>(n.second)] != 0.0;
  };
  for (std::size_t k = 0; k < nodes.size() && k < masses.size(); ++k) {
    if (masses[k] == 0.0) continue;
    std::size_t free = 0;
    for (const auto& n : nodes[k]) free += held(n) ? 0 : 1;
    if (free == 0) continue;
    const double share = masses[k] / static_cast<double>(free);
    for (const auto& n : nodes[k])
      if (!held(n)) work.slots[static_cast<std::size_t>(n.first)][static_cast<std::size_t>(n.second)] += share;
  }
  part.SendRecvAdd(work);
  if (volume.slots.size() != work.slots.size())
    BrokenInvariant("ReturnMassToNodes", "the node volumes are not on the density's layout");
  const auto me = static_cast<std::size_t>(kMyRank);
  double gained = 0.0;
  for (std::size_t r = 0; r < work.slots.size(); ++r) {
    const std::vector<double>& m = work.slots[r];
    const std::vector<double>& V = volume.slots[r];
    std::vector<double>& rho = density.slots[r];
    if (V.size() < m.size())
      BrokenInvariant("ReturnMassToNodes", "rank " + std::to_string(r) + " holds fewer node volumes than densities");
    for (std::size_t i = 0; i < m.size(); ++i) {
      if (m[i] == 0.0) continue;
      if (!(V[i] > 0.0))
        BrokenInvariant("ReturnMassToNodes", "a node taking returned mass has no control volume");
      const double add = m[i] / V[i];
      rho[i] += add;
      if (r == me) gained += add * V[i];
    }
  }
  return gained;
}

}  // namespace tarrow
