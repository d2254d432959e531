// The field solver's fill step: the process group, the mesh files, the mesh
// set-up, the case checks and the node counts, in that order.
#include <ostream>
#include <set>
#include <string>

#include "core/Globals.h"
#include "mesh/MeshSetUp.h"
#include "root/ReadNew.h"

namespace {

// The ground and vacuum bodies of the surface carried by the field solver
// must be bodies of the mesh read, or the layers would have nowhere to grow.
void CheckSurfaceBodies(ReadNew& rn) {
  std::set<int> bodies;
  for (const auto& row : rn.volumeElements)
    if (!row.empty()) bodies.insert(row.back());
  const auto at = [](int line) { return "globalSim.dat line " + std::to_string(line) + ": "; };
  const auto named = [&](int body, int line, const char* what) {
    if (bodies.count(body)) return;
    tarrow::mesh::MeshError(rn, at(line) + "the " + what + " " + std::to_string(body + 1) +
                                    " after \"FEMSOLVER\" names no body of durava.elmt");
  };
  named(rn.groundBoundary, rn.groundLine, "ground body");
  named(rn.vacuumBoundary, rn.vacuumLine, "vacuum body");
  if (rn.groundBoundary == rn.vacuumBoundary)
    tarrow::mesh::MeshError(rn, at(rn.vacuumLine) + "the vacuum body " + std::to_string(rn.vacuumBoundary + 1) +
                                    " is also the ground body");
}

}  // namespace

bool MeshRecord::MeshFillCalls() {
  ReadNew& rn = RootOf(*this);
  rn.comm = kFEMComm;
  rn.group = kFEMGroup;
  rn.rankCount = kLocalFEMRank;
  const bool member = kFEMComm != WMPI_COMM_NULL;
  // Parts are world ranks: the set-up compares stored parts with kMyRank.
  if (member && Rank() != kMyRank) {
    *kGCout << "The field-solver group must be world ranks 0 to " << kLocalFEMRank - 1 << " in order; world rank "
            << kMyRank << " is its rank " << Rank() << std::endl;
    return false;
  }
  *kGCout << "vuzUvoriz::fillNodes()" << std::endl;
  FillNodes();
  *kGCout << "vuzUvoriz::fillElements()" << std::endl;
  FillElements();
  if (!rn.callFileError && rn.femSolver && rn.surfaceChargingOn) CheckSurfaceBodies(rn);
  *kGCout << "vuzUvoriz::fillBoundary()" << std::endl;
  FillBoundary();
  // A mesh the readers refused is not set up: the checks below end the run.
  if (!rn.callFileError) MeshStruct(false);
  if (!rn.BasicChecks()) {
    *kGCout << "The basic vuzUvoriz checks failed." << std::endl;
    return false;
  }
  const auto nodes = static_cast<std::int32_t>(meshNodeCoords.size());
  rn.nodeCount = nodes;
  rn.roundRobinCount = nodes;
  rn.sizeCopy = nodes;
  if (member) rn.ParallelDivideSums();
  return true;
}
