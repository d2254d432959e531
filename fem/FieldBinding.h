// The field solver's binding to the root object: the one place that fills
// the views its kernels and its solve cycle take from other subsystems'
// members (the mesh set-up's tables, the partition, the case's materials and
// boundary conditions). Built where a kernel is called, from references, so
// a view never outlives a mesh set-up.
#pragma once

#include <vector>

#include "fem/BoundaryValues.h"
#include "fem/FieldDomain.h"
#include "fem/MatrixConfig.h"
#include "fem/MaterialUpdate.h"

class ReadNew;

namespace tarrow {

// The case's switches of the field solve, stored with the case input.
struct FieldSwitches {
  bool conductiveScaling = false;  // "Conductive Scaling = True": conductive sub-steps
  bool lumpedMatrices = false;     // "Lumped = True": the field recovered with the lumped mass
};

FieldSwitches FieldSwitchesOf(const ReadNew& rn);

// The partition the solves run on; its Krylov solvers keep their work there.
FemMatrix& FieldPartOf(ReadNew& rn);

// This rank's field domain of the root's mesh and partition.
FieldDomain FieldDomainOf(const ReadNew& rn);

// The case's materials with the adaptive surface layers' overrides.
MaterialSource MaterialSourceOf(const ReadNew& rn);

// The fixed-row inputs of a solve at field time `time` over the fixed nodes
// `fixed`: the timed values of every boundary, or every node's value of the
// surface boundaries, evaluated into `scratch`; with `sheath`, the particle
// model's sheath potential and its rows.
BoundaryValues BoundaryValuesOf(ReadNew& rn, BoundaryValues::Mode mode, bool sheath, const std::vector<int>& fixed,
                                double time, std::vector<double>& scratch);

// Adds the record's fixed nodes that lie on the particle model's sheath
// surfaces to the field solver's sheath lists, each node once however often
// the matrix is rebuilt.
void GatherSheathRows(ReadNew& rn, const MatrixConfig& rec);

}  // namespace tarrow
