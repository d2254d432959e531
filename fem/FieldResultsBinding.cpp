// The field solver's result members: they read the root object's models and
// hand the kernels of fem/FieldResults.h what to write.
#include <fstream>
#include <iomanip>
#include <limits>
#include <cmath>
#include <ostream>
#include <sstream>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/FieldResults.h"
#include "fem/NodalGather.h"
#include "fem/ParticleHandoff.h"
#include "root/ReadNew.h"

namespace tarrow {

// ---- the members of the field solver ----

void FemAll::CleanFinal() {
  ReadNew& rn = Root();
  // Imported and plane-wave fields join the solved ones by their change since
  // they were last added, so that B, which no solve rebuilds, holds them
  // once; the mapped background B is already in bField from the set-up.
  if (rn.fieldImportOn || rn.emWaveSource) {
    HandOffParticleFields(*this, rn, kMyRank, true, false);
  } else {
    for (auto& e : eField) rn.SendRecv(e);
    for (auto& b : bField) rn.SendRecv(b);
  }
  if (rn.surfaceChargingOn) FlushtoMain();
}

void FemAll::FlushtoMain() {
  ReadNew& rn = Root();
  // The transport field map calls this on every process; only the group
  // holds the distributed fields.
  if (kFEMComm == WMPI_COMM_NULL || rn.comm == WMPI_COMM_NULL) return;
  if (rn.minimalFileWriting) return;
  const std::size_t N = rn.meshNodeCoords.size();
  GatherToControl(rn, potential, N, gatherBuffer_);
  if (gradPotential.size() > 3) {
    rn.SendRecv(gradPotential[3]);
    GatherToControl(rn, gradPotential[3], N, gatherBuffer_);
  }
  for (auto& e : eField) GatherToControl(rn, e, N, gatherBuffer_);
  // B is gathered whenever anything can make it non-zero: the writers and
  // the pre-results read it also without the full-wave solver.
  const bool bField_nonZero = rn.fullWave || rn.mappedBFields || rn.fieldImportOn || rn.emWaveSource;
  for (auto& b : bField) {
    if (bField_nonZero)
      GatherToControl(rn, b, N, gatherBuffer_);
    else if (kMyRank == kMPIControl)
      b.fullValues.assign(N, 0.0);
  }
}

void FemAll::PrintResults() {
  ReadNew& rn = Root();
  if (rn.fieldsOff) return;
  WriteUpdateHeader(kGCout, kConsole, time);
  const std::array<FieldStats, 4> stats =
      NodalStatistics(rn, {&potential, &eField[0], &eField[1], &eField[2]}, ownedNodeCount, globalNodeCount);
  WritePotentialStatistics(kGCout, stats[0]);
  rn.fieldReportTime = time;
  if (kMyRank != kMPIControl) return;
  // The statistics reach the control rank whole; a value that is not finite
  // would be written as a result and the run would end as if it had succeeded.
  static const char* const kQuantities[4] = {"potential", "Ex", "Ey", "Ez"};
  for (std::size_t f = 0; f < 4; ++f)
    if (!std::isfinite(stats[f].min) || !std::isfinite(stats[f].max) || !std::isfinite(stats[f].average)) {
      std::ostringstream m;
      m << "The " << kQuantities[f] << " at time " << time
        << " s is not a finite number at some node: a step length, conductivity, source or imported value is too "
           "large for the solve";
      status.Fail(m.str());
      return;
    }
  for (std::size_t f = 0; f < 4; ++f) AppendResultLine(kPlotFiles[f], PlotLine(time, stats[f]), lineFiles_);
}

}  // namespace tarrow
