// The field solve inside a particle sub-step: the walls' charge handed to the
// field's element layout, then one step of the field solver.
#pragma once

#include "core/RunStatus.h"

class ReadNew;

namespace tarrow {

// After the deposit of a sub-step of length dt: the charge the absorbing
// walls collected this sub-step is added to the root's particleBoundaryDurava
// (with "ParticlePIC"); the field solver steps by dt (time, previous levels,
// the solve with the run's formulation, including "PIC_Nonlinear" and
// "PIC_Barometric") and hands its fields to the particles. Collective over
// the field-solver group. The result is the field solver's status.
RunStatus PicFieldIterate(ReadNew& rn, double dt);

}  // namespace tarrow
