// The field solver's state moved onto a remeshed partition: every nodal and
// element vector on the new layouts from zero, the materials again, the node
// volumes, the recovery system and every formulation record rebuilt.
#include "fem/FemAll.h"
#include "root/ReadNew.h"

namespace tarrow {

void FemAll::ResizeMatrices() {
  // The fields start again from zero on the new layouts; the vectors the
  // solves and the mover work in (nodalWork, solutionVector, divE, divEOld,
  // bFieldOld) are among them, or they would be read beyond their ends.
  ShapeFields();
  UpdateConductivity();
  UpdatePerm();
  // Every record is built again on the new pattern before its next solve.
  for (MatrixConfig* rec : {&potentialConfig, &fullWaveConfig, &efieldConfig}) rec->needsBuild = true;
  recoveryConfig.needsBuild = true;
  // The sheath rows were local rows of the old partition; the next rebuild
  // gathers them again.
  ReadNew& rn = Root();
  rn.sheathFixedNodes.clear();
  rn.sheathRows.clear();
  BuildMatrices();  // the recovery system and the node volumes
}

}  // namespace tarrow
