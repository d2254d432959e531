// The root object's side of the circuit and surface coupling.
#include "core/Globals.h"
#include "core/ReadNew.h"
#include "fem/FemAll.h"
#include "fem/ImportBinding.h"

namespace tarrow {

void FemAll::UpdateBoundaryCurrents() {
  ReadNew& rn = Root();
  // Indexed by boundary number over every boundary of the mesh.
  const CircuitCurrentInputs in{rn,
                                kMyRank,
                                rn.rankBoundaries[static_cast<std::size_t>(kMyRank)],
                                rn.boundaryElements,
                                rn.boundaryNormals,
                                rn.boundaryAreas,
                                rn.boundaryKinds,
                                rn.circuitBoundaryIndex,
                                rn.circuitDefinitions,
                                rn.maxBoundaryIndex + 1,
                                potential,
                                eField,
                                sigma,
                                MeshBuild(rn)};
  tarrow::UpdateBoundaryCurrents(circuitTable, in, rn.circuitBoundaryCurrents, rn.circuitBoundaryPotentials);
}

}  // namespace tarrow
