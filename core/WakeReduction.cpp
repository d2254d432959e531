// Space-charge corrections of the plasma models: the per-element reduction
// factor of the field solver's sources and the wake-reduced density of every
// plasma species at the mesh nodes.
#include <algorithm>
#include <cmath>
#include <ios>
#include <iomanip>
#include <ostream>
#include <vector>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/ReadNew.h"
#include "surface/SurfControl.h"

double ReadNew::Reduction(int i) {
  const auto pos = static_cast<std::size_t>(i);
  const int g = rankElements[static_cast<std::size_t>(kMyRank)][pos];
  const double volume = elementVolumes[static_cast<std::size_t>(g)];
  // Radius of the sphere of the element's volume (the exponent is 0.33).
  const double r = std::pow(3.0 * volume / 12.5663706, 0.33);
  const double x = r * reductionScale * std::sqrt(picDebyeTerms[pos] + fluidDebyeTerms[pos]);
  const double y = x * x;
  return std::exp(-y) * (1.0 + y);
}

void ReadNew::UpdateReduce() {
  const auto me = static_cast<std::size_t>(kMyRank);
  if (rankElements.size() <= me) return;  // no element partition yet
  const auto& mine = rankElements[me];
  // A vector the source sorting has not shaped yet gets the element layout.
  if ((reductionFactors.slots.size() <= me || reductionFactors.slots[me].size() < mine.size()) &&
      static_cast<std::size_t>(auxLayout) < layouts.size())
    reductionFactors.resize(layouts[static_cast<std::size_t>(auxLayout)]);
  if (reductionScale > 0.0) {
    // Screening terms the plasma models have not written yet hold their
    // start value, as the source sorting sizes them.
    if (picDebyeTerms.size() < mine.size()) picDebyeTerms.resize(mine.size(), 1e-6);
    if (fluidDebyeTerms.size() < mine.size()) fluidDebyeTerms.resize(mine.size(), 1e-6);
    auto& own = reductionFactors.slots[static_cast<std::size_t>(kMyRank)];
    for (std::size_t j = 0; j < mine.size(); ++j) own[j] = Reduction(static_cast<int>(j));
    SendRecv(reductionFactors);
  } else {
    // No reduction: owned and ghost factors are all 1, so no exchange is
    // needed and no ghost keeps an earlier or unset value.
    reductionFactors.resize(1.0);
  }
}

void ReadNew::NodalWakeReduce() {
  if (!picNonlinear && !picBarometric) return;
  std::ostream& log = *kGCout;
  log << '\n'
      << "*************************************\n"
      << "Evaluating Wake Reduced Density...\n"
      << "*************************************\n\n";

  // Every field-solver rank has the node partition, or none has.
  if (layouts.size() <= static_cast<std::size_t>(nodeLayout) ||
      rankNodes.size() <= static_cast<std::size_t>(kMyRank)) {
    log << "Wake Reduced Density not evaluated: the mesh partition is not built\n";
    return;
  }
  auto& solver = surfControl.wholeSurface;
  const auto& layout = layouts[static_cast<std::size_t>(nodeLayout)];
  wakeDensities.resize(solver.environments.size());
  for (auto& v : wakeDensities) v.resize(layout);
  WMPI_Barrier(kFEMComm);

  const auto& nodes = rankNodes[static_cast<std::size_t>(kMyRank)];
  const std::size_t m = nodes.size();
  const std::size_t every = m > 50 ? (m / 2) / 25 : 0;
  const std::ios_base::fmtflags flags = log.flags();
  const std::streamsize precision = log.precision();
  for (std::size_t j = 0; j < wakeDensities.size(); ++j) {
    auto& own = wakeDensities[j].slots[static_cast<std::size_t>(kMyRank)];
    for (std::size_t k = 0; k < m; ++k) {
      if (every > 0 && k % every == 0)
        log << "Wake Reduced Density Approximate: " << std::fixed << std::setprecision(0)
            << 100.0 * static_cast<double>(k) / static_cast<double>(m) << "%\n";
      const auto& p = meshNodeCoords[static_cast<std::size_t>(nodes[k])];
      own[k] = std::max(wakeDensity(*this, {p[0], p[1], p[2]}, static_cast<int>(j)), 0.001);
    }
  }
  log.flags(flags);
  log.precision(precision);

  // Each node has one owner, so summing the ranks' scattered arrays assembles
  // the whole field on the control rank.
  const std::size_t n = meshNodeCoords.size();
  std::vector<double> full(n);
  for (auto& v : wakeDensities) {
    std::fill(full.begin(), full.end(), 0.0);
    const auto& own = v.slots[static_cast<std::size_t>(kMyRank)];
    for (const auto& [global, position] : layout.ownedPos) full[global] = own[position];
    if (kMyRank == kMPIControl) v.fullValues.assign(n, 0.0);
    WMPI_Reduce(full.data(), kMyRank == kMPIControl ? v.fullValues.data() : nullptr,
                static_cast<int>(n), WMPI_DOUBLE, WMPI_SUM, kMPIControl, kFEMComm);
  }
  WMPI_Barrier(kFEMComm);
}
