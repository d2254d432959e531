// The root object's side of the discharge model.
#include "core/Globals.h"
#include "fem/ESD.h"
#include "fem/FemAll.h"
#include "fem/ImportBinding.h"
#include "root/ReadNew.h"

namespace tarrow {

DischargeInputs ESD::Inputs() const {
  const ReadNew& rn = *root;
  DischargeInputs in{rn, kMyRank, rn.nodeNeighbours, rn.nodeMaterialProperty, rn.meshBoundaryNodes,
                     nodeRoughFactor, nodeRoughFactor2, rn.roughSurfacesOn, rn.roughSecondOn,
                     rn.esdEnhancement, rn.femAll.eField, MeshBuild(rn)};
  return in;
}

void ESD::ESDFirst() {
  if (root && root->roughSurfacesOn) CollectRoughNodes();
}

void ESD::CollectRoughNodes() {
  const ReadNew& rn = *root;
  tarrow::CollectRoughNodes({rn.roughSurfaceIndices, rn.roughSurfaceValues, rn.roughSecondIndices,
                             rn.roughSecondValues, rn.roughSecondOn},
                            rn.boundaryElements, rn.boundaryParents, rn.volumeElements, rn.meshBoundaryNodes,
                            nodeRoughFactor, nodeRoughFactor2);
}

void ESD::DischargePath() {
  if (!seedShared) {
    // Every rank draws with one seed: the fixed one of a deterministic case,
    // else the control rank's.
    ReadNew& rn = *root;
    seed = 5489;
    if (!rn.deterministicRun) {
      if (kMyRank == kMPIControl) seed = rn.randomEngine();
      WMPI_Bcast(&seed, static_cast<int>(sizeof seed), WMPI_CHAR, kMPIControl, rn.comm);
    }
    seedShared = true;
  }
  FindDischargePaths(*this, Inputs());
}

void ESD::ResetMarks() {
  ReadNew& rn = *root;
  pathNodes.clear();
  arcFlags.resize(rn.layouts[static_cast<std::size_t>(rn.nodeLayout)], 0.0);
  rn.femAll.dischargeNodes.clear();
}

void ResetDischargeForMesh(ReadNew& rn, bool groupMember) {
  if (groupMember) return rn.esd.ResetMarks();
  rn.esd.pathNodes.clear();
  rn.femAll.dischargeNodes.clear();
}

int ESD::WeightedChoice(std::map<int, double> weights) {
  return tarrow::WeightedChoice(weights, *root, root->randomEngine);
}

// The entries are owned positions of this rank, as the conductivity update
// reads them.
void FemAll::ManageESD() {
  for (const int j : Root().esd.pathNodes) {
    materialNodes.insert(j);
    dischargeNodes.insert(j);
  }
}

}  // namespace tarrow
