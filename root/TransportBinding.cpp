// The root object's side of the transport control: the mesh, bodies, time
// and switches it reads, the vectors it hands the tallies back into (which
// the field solver's sources and the result writers read), and the field
// solver's nodal field for the background field, and the surface model: the
// net charge a particle leaves on a surface element, the sum of the
// transport's surface current densities and the average of the plume's over
// the processes.
#include "root/TransportBinding.h"

#include <algorithm>
#include <vector>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "root/ReadNew.h"
#include "surface/MeshInitialize.h"
#include "surface/SurfControl.h"
#include "transport/Extract.h"
#include "transport/G4Control.h"
#include "transport/HandBack.h"
#include "transport/OctTree.h"

namespace tarrow {

namespace {

void CopyFull(const parvector<double>& from, std::vector<double>& to) {
  std::copy_n(from.fullValues.begin(), std::min(from.fullValues.size(), to.size()), to.begin());
}

double SurfaceChargeOf(const ReadNew*, double energy, double charge, int element) {
  return MeshInitialize::kLMaterialsEle.at(static_cast<std::size_t>(element)).EnvT(energy, charge, element);
}

void SumTransportCurrents() {
  std::vector<LPROPERTY>& records = MeshInitialize::kLMaterialsEle;
  const std::size_t n = std::min(MeshInitialize::kMeshElems.size(), records.size());
  if (n == 0) return;
  std::vector<double> current(n);
  for (std::size_t j = 0; j < n; ++j) current[j] = records[j].transportCurrent;
  handback::VectorAll(current);
  for (std::size_t j = 0; j < n; ++j) records[j].transportCurrent = current[j];
}

void ShareSurfacePotentials() {
  std::vector<LPROPERTY>& records = MeshInitialize::kLMaterialsEle;
  const std::size_t n = std::min(MeshInitialize::kMeshElems.size(), records.size());
  if (n == 0 || kWorldSize <= 1) return;
  std::vector<double> potentials(n);
  for (std::size_t j = 0; j < n; ++j) potentials[j] = records[j].potential;
  WMPI_Bcast(potentials.data(), static_cast<int>(n), WMPI_DOUBLE, kMPIControl, WMPI_COMM_WORLD);
  for (std::size_t j = 0; j < n; ++j) records[j].potential = potentials[j];
}

}  // namespace

void BindTransport(ReadNew& rn) {
  rn.surfaceChargeYield = SurfaceChargeOf;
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
  v.sumSurfaceCurrents = SumTransportCurrents;
  v.shareSurfacePotentials = ShareSurfacePotentials;
  if (kWorldSize > 1)
    v.allTrue = [](bool ok) {
      int mine = ok ? 1 : 0, all = 0;
      WMPI_Allreduce(&mine, &all, 1, WMPI_INT, WMPI_MIN, WMPI_COMM_WORLD);
      return all == 1;
    };
}

}  // namespace tarrow
