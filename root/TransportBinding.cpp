// The root object's side of the transport control: the mesh, bodies, time
// and switches it reads, the vectors it hands the tallies back into (which
// the field solver's sources and the result writers read), and the field
// solver's nodal field for the background field, and the surface model's
// average over the processes for the plume step. The transport's surface
// currents stay unbound until the surface model binds them; a case that
// needs them is refused before the transport starts.
#include "root/TransportBinding.h"

#include <algorithm>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "root/ReadNew.h"
#include "surface/SurfControl.h"
#include "transport/Extract.h"
#include "transport/G4Control.h"
#include "transport/OctTree.h"

namespace tarrow {

namespace {

void CopyFull(const parvector<double>& from, std::vector<double>& to) {
  std::copy_n(from.fullValues.begin(), std::min(from.fullValues.size(), to.size()), to.begin());
}

}  // namespace

void BindTransport(ReadNew& rn) {
  TransportStepView& v = rn.g4Control.view;
  v.results = &rn;
  v.extract = &rn.extract;
  v.tree = &rn.octTree;
  v.runOptions = [&rn] { return transport::RunOptionsOf(rn); };
  v.evaluateFlux = rn.evaluateFlux;
  v.fluxSource = rn.fluxSourceOn;
  v.backgroundField = rn.backgroundFieldOn;
  v.currentDt = &rn.currentDt;
  v.simulationTime = &rn.femAll.time;
  v.bodyVolumes = &rn.bodyVolumes;
  v.bodyElements = &rn.bodyElements;
  v.nodeCount = rn.meshNodeCoords.size();
  v.interpolate = [](double t, const TimeTable& table) { return ReadNew::InterpolatedData(t, table); };
  v.gatherField = [&rn](std::array<std::vector<double>, 4>& field) {
    // The map needs the field also when "Minimal File Writing" keeps the
    // gather from the result writers.
    const bool minimal = rn.minimalFileWriting;
    rn.minimalFileWriting = false;
    rn.femAll.FlushtoMain();
    rn.minimalFileWriting = minimal;
    if (kMyRank != kMPIControl) return;
    for (std::size_t d = 0; d < 3 && d < rn.femAll.eField.size(); ++d) CopyFull(rn.femAll.eField[d], field[d]);
    CopyFull(rn.femAll.potential, field[3]);
  };
  v.surfaceAverage = [&rn](double& value) { rn.surfControl.AverageDoubleAll(value); };
  if (kWorldSize > 1)
    v.allTrue = [](bool ok) {
      int mine = ok ? 1 : 0, all = 0;
      WMPI_Allreduce(&mine, &all, 1, WMPI_INT, WMPI_MIN, WMPI_COMM_WORLD);
      return all == 1;
    };
}

}  // namespace tarrow
