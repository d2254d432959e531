// Space-charge correction of the plasma models: the per-element reduction
// factor of the field solver's sources. The wake-reduced density at the mesh
// nodes, which reads the surface model's environments, is root/
// NodalWakeReduce.cpp.
#include <cmath>
#include <numbers>
#include <vector>

#include "core/Globals.h"
#include "root/ReadNew.h"

double ReadNew::Reduction(int i) {
  const auto pos = static_cast<std::size_t>(i);
  const int g = rankElements[static_cast<std::size_t>(kMyRank)][pos];
  const double volume = elementVolumes[static_cast<std::size_t>(g)];
  // Radius of the sphere of the element's volume (the exponent is 0.33).
  const double r = std::pow(3.0 * volume / (4.0 * std::numbers::pi), 0.33);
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
