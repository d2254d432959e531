// The field solver's tracking member: the boundary sums of fem/Tracking.h
// over the root's boundary tables, one line of the tracking file per solve.
#include <utility>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/FieldBinding.h"
#include "fem/FieldResults.h"
#include "fem/Tracking.h"
#include "root/ReadNew.h"

namespace tarrow {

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
      TrackingSums(FieldDomainOf(rn),
                   {rn.boundaryElements, rn.boundaryNormals, rn.boundaryAreas, handled, boundaryFlags_}, gradPotential,
                   rn.nodeBodies, rn.maxBodyIndex);
  for (double& s : sums) rn.MergeDoubleToZero(s);
  if (kMyRank != kMPIControl) return;
  std::vector<double> line = TrackingCharges(std::move(sums));
  line.insert(line.begin(), {time, sourceTotal});
  AppendResultLine(kTrackingFile, NumberLine(line.data(), line.size()), lineFiles_);
}

}  // namespace tarrow
