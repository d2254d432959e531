#include "fem/Tracking.h"

#include <utility>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/FieldResults.h"
#include "root/ReadNew.h"

namespace tarrow {

// Boundary nodes only: one look-up in the owner's slot map.
double FieldAt(const FieldMesh& fm, const parvector<double>& v, int node) {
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


// ---- the member of the field solver ----

void FemAll::DuravaDiagnostic() {
  ReadNew& rn = Root();
  if (!rn.vuzUvorizTracking) return;
  for (std::size_t c = 0; c < 4 && c < gradPotential.size(); ++c) rn.SendRecv(gradPotential[c]);
  const std::size_t N = rn.meshNodeCoords.size();
  boundaryFlags_.assign(N, 0);
  for (int n : rn.meshBoundaryNodes)
    if (n >= 0 && static_cast<std::size_t>(n) < N) boundaryFlags_[static_cast<std::size_t>(n)] = 1;
  static const std::vector<int> kNone;
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::vector<int>& handled = me < rn.rankBoundaries.size() ? rn.rankBoundaries[me] : kNone;
  std::vector<double> sums =
      TrackingSums(FieldMesh{rn, rn, kMyRank},
                   {rn.boundaryElements, rn.boundaryNormals, rn.boundaryAreas, handled, boundaryFlags_}, gradPotential,
                   rn.nodeBodies, rn.maxBodyIndex);
  for (double& s : sums) rn.MergeDoubleToZero(s);
  if (kMyRank != kMPIControl) return;
  std::vector<double> line = TrackingCharges(std::move(sums));
  line.insert(line.begin(), {time, sourceTotal});
  AppendResultLine(kTrackingFile, NumberLine(line.data(), line.size()), lineFiles_);
}

}  // namespace tarrow
