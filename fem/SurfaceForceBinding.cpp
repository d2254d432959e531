// The plasma and surface-layer formulations' own steps around their solves:
// the refresh of the surface currents and plasma terms before each build,
// and the gathers after each solve. The surface model's part (its currents
// and normal fields) joins when that model is built.
#include <vector>

#include "core/Globals.h"
#include "core/ReadNew.h"
#include "fem/FemAll.h"
#include "fem/NodalGather.h"

namespace tarrow {

void FemAll::BuildForceSurfaceFEM() {
  ReadNew& rn = Root();
  if (rn.femSolver) {
    surfaceCurrentSource.assign(elementCount, 0.0);
    surfaceCurrentSlope.assign(elementCount, 0.0);
  }
  if (rn.picBarometric) BuildBarometric();
  if (rn.picNonlinear) BuildPICNonLinear();
}

void FemAll::CleanSurfaceFinal() {
  ReadNew& rn = Root();
  for (auto& e : eField) rn.SendRecv(e);
  FlushtoMain();
  const std::size_t N = rn.meshNodeCoords.size();
  std::vector<double> buffer;
  // Entry 1 (the previous step's terms) while ElmerPost output is on.
  const std::size_t entry = kElmerOut ? 1 : 0;
  if (rn.picBarometric) GatherToControl(rn, barometricTerms[entry], N, buffer);
  if (rn.picNonlinear) GatherToControl(rn, nonlinearTerms[entry], N, buffer);
}

}  // namespace tarrow
