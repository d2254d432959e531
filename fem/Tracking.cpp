#include "fem/Tracking.h"

#include "core/Globals.h"

namespace tarrow {

// Boundary nodes only: a look-up per rank slot, independent of how the
// owner table is stored.
double FieldAt(const FieldMesh& fm, const parvector<double>& v, int node) {
  const std::vector<IndexMap>& slots = fm.part.layouts.at(static_cast<std::size_t>(fm.part.nodeLayout)).slotMaps;
  for (std::size_t r = 0; r < slots.size(); ++r) {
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
