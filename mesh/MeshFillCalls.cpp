// The field solver's fill step: the process group, the mesh files, the mesh
// set-up, the case checks and the node counts, in that order.
#include <ostream>

#include "core/Globals.h"
#include "root/ReadNew.h"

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
