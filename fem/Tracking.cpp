#include "fem/Tracking.h"

#include <utility>

#include "core/Globals.h"

namespace tarrow {

// Boundary nodes only: one look-up in the owner's slot map.
double FieldAt(const FieldDomain& fm, const parvector<double>& v, int node) {
  const std::vector<IndexMap>& slots = fm.part.layouts.at(static_cast<std::size_t>(fm.part.nodeLayout)).slotMaps;
  const int owner = TableOwner(fm.part.ownerRank, node);
  if (owner >= 0 && static_cast<std::size_t>(owner) < slots.size()) {
    const auto r = static_cast<std::size_t>(owner);
    const auto at = slots[r].find(static_cast<std::uint64_t>(node));
    if (at != slots[r].end()) return v.slots[r][at->second];
  }
  throw std::logic_error("charge tracking: node " + std::to_string(node) + " is neither owned nor a ghost here");
}

std::vector<double> TrackingCharges(std::vector<double> sums) {
  for (double& s : sums) s *= -kVacPerm;
  return sums;
}

}  // namespace tarrow
