// The fluid model's binding: the one fluid file that reads the root object.
// It parses the case's fluid settings once into a FluidCase, builds the
// FluidDomain of the current mesh set-up and hands both to the model.
#pragma once

#include "core/RunStatus.h"

class ReadNew;

namespace tarrow {

// After the mesh set-up, before InitialMatrices; again after a remesh. A
// body whose fluid material has no "Fluid Material" line for a species is a
// case error naming the body's line.
RunStatus FluidBind(ReadNew& rn);

// The driver's fluid calls on the root: the set-up after the mesh and field
// set-up (binding and matrices; a problem is kept in the model's status), and
// one step with the field's nodal field and time, whose Debye term goes to
// the wake reduction.
void FluidSetUpOnRoot(ReadNew& rn);
void FluidStepOnRoot(ReadNew& rn);
// The result files, once every set-up check of the run has passed.
void FluidOpenResultsOnRoot(ReadNew& rn);

}  // namespace tarrow
