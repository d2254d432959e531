// What the fluid species give the rest of the run: their space charge for
// the field's sources, the inverse square Debye length of the charged species
// for the wake reduction, and the gather of the node vectors onto the control
// rank for the serial writers.
#include <algorithm>
#include <cmath>

#include "core/Globals.h"
#include "fem/NodalGather.h"
#include "plasma/FluidNew.h"

namespace tarrow {

void FluidNew::DuravaUpdate() {
  const FluidDomain& d = *domain_;
  const auto me = static_cast<std::size_t>(d.field.rank);
  fluidDuravaDensity.resize(d.Nodes(), 0.0);
  std::vector<double>& rho = fluidDuravaDensity.slots[me];
  for (std::size_t s = 0; s < static_cast<std::size_t>(case_->speciesCount); ++s) {
    if (case_->charge[s] == 0.0) continue;
    const double perMass = keDurava * case_->charge[s] / case_->mass[s];
    const std::vector<double>& n = solutions[1][s].slots[me];
    for (std::size_t k = 0; k < localNodeCount; ++k) rho[k] += n[k] * perMass;
  }
  d.part.SendRecv(fluidDuravaDensity);
}

void FluidNew::DebyeUpdate() {
  if (!(case_->reductionScale > 0.0) || !(case_->fluidSources || case_->picSources)) return;
  const FluidDomain& d = *domain_;
  fluidDebyeInverseSquare.assign(d.ownedElements.size(), 1e-6);
  for (std::size_t s = 0; s < static_cast<std::size_t>(case_->speciesCount); ++s) {
    if (!(std::abs(case_->charge[s]) > 0.0)) continue;
    const std::vector<std::vector<double>>& T = solutions[0][s].slots;
    const std::vector<std::vector<double>>& rho = solutions[1][s].slots;
    // The number density in cm^-3: 1e-6 / m per kg/m^3.
    const double perCc = 1e-6 / case_->mass[s];
    for (std::size_t k = 0; k < d.ownedElements.size(); ++k) {
      const std::uint32_t b = d.ownedElementStart[k], e = d.ownedElementStart[k + 1];
      const double share = 1.0 / static_cast<double>(e - b);
      for (std::uint32_t j = b; j < e; ++j) {
        const double t = T[d.ownedElementOwners[j]][d.ownedElementSlots[j]];
        const double n = rho[d.ownedElementOwners[j]][d.ownedElementSlots[j]];
        // 7.43 m sqrt(T / eV) / sqrt(n cm^3), kept finite by the offsets. The
        // density is floored at 0, not at 1e-12 kg/m^3: that floor is 2e13
        // heavy ions per m^3 and would stand in for every thinner plasma.
        const double lambda = 7.43 * std::sqrt(std::max(t, 1e-12) / kKelvinPerEV + 1e-12) /
                              std::sqrt(std::max(n, 0.0) * perCc + 1e-12);
        fluidDebyeInverseSquare[k] += share / (lambda * lambda);
      }
    }
  }
}

void FluidNew::FlushtoMain() {
  if (case_->minimalFileWriting) return;
  const FluidDomain& d = *domain_;
  const auto S = static_cast<std::size_t>(case_->speciesCount);
  GatherToControl(d.part, fluidDuravaDensity, nodeCount, gatherBuffer_);
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t s = 0; s < S; ++s) GatherToControl(d.part, cycleSources[c][s], nodeCount, gatherBuffer_);
  for (std::size_t c = 0; c < 5; ++c)
    for (std::size_t s = 0; s < S; ++s) GatherToControl(d.part, solutions[c][s], nodeCount, gatherBuffer_);
}

}  // namespace tarrow
