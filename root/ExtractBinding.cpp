// The root object's side of the transport extraction: the views over its
// mesh and case tables, the processes, and the switch it hands back.
#include <ostream>

#include "core/Globals.h"
#include "root/ReadNew.h"
#include "transport/Extract.h"
#include "transport/ExtractFiles.h"
#include "transport/OctTree.h"

namespace {

// A one-value option file holding 0 or 1; a missing file keeps `value`.
bool ReadSwitchFile(const char* path, bool& value, std::string& failure) {
  std::vector<std::string> lines;
  if (const tarrow::FileOpen opened = tarrow::transport::ReadLines(path, lines); opened != tarrow::FileOpen::kRead) {
    if (opened == tarrow::FileOpen::kMissing) return true;
    failure = tarrow::transport::OpenProblem(path, opened);
    return false;
  }
  unsigned long long v = 0;
  if (lines.empty() || !tarrow::transport::LeadingCount(lines[0], v) || v > 1) {
    failure = tarrow::transport::LineProblem(path, 1, "the switch must be 0 or 1");
    return false;
  }
  value = v == 1;
  return true;
}

}  // namespace

void Extract::ExtractFirst() {
  ReadNew& rn = *root;
  status.Clear();
  // The macro writer and the mapping run before the transport start-up reads
  // its option files; both need these two already.
  std::string problem;
  if (!ReadSwitchFile("track_verbosity.in", rn.trackInfo, problem) ||
      !ReadSwitchFile("linear_spectrum_interp.in", rn.spectrumInterp, problem)) {
    *kGCout << problem << '\n';
    status.Fail(problem);
  }

  ExtractInputs in;
  MeshMappingView& m = in.mesh;
  m.nodes = &rn.meshNodeCoords;
  m.elements = &rn.volumeElements;
  m.bodies = &rn.bodySources;
  m.materials = &rn.materialDefinitions;
  m.fluxBins = &rn.fluxEnergyBins;
  m.areas = {&rn.elementAreaX, &rn.elementAreaY, &rn.elementAreaZ};
  m.tetNodes = rn.tetNodes;
  m.wedgeNodes = rn.wedgeNodes;
  m.hexNodes = rn.hexNodes;
  m.evaluateFlux = rn.evaluateFlux;
  m.minVolume = rn.minVolume;
  m.minVolumeValue = rn.minVolumeValue;
  m.meshMotion = rn.meshMotion;
  m.dischargeModel = rn.esdOn;
  m.trackInfo = rn.trackInfo;
  in.macros.spectrumInterp = rn.spectrumInterp;
  in.macros.plume = kPlumeSim;
  in.picTreeOnly = rn.picSearchTree;
  in.processes.rank = kMyRank;
  in.processes.size = kWorldSize;
  in.processes.control = kMPIControl;
  if (kWorldSize > 1) {  // one process has nobody to wait for
    in.processes.barrier = [] { WMPI_Barrier(WMPI_COMM_WORLD); };
    in.processes.allTrue = [](bool ok) {
      int mine = ok ? 1 : 0, all = 0;
      WMPI_Allreduce(&mine, &all, 1, WMPI_INT, WMPI_MIN, WMPI_COMM_WORLD);
      return all == 1;
    };
  }
  BaseTree::countDestroyed = rn.transportCoupled;

  GeoBuild(in, rn.octTree);
  rn.ricOn = ricEnabled;
}
