// The field solve inside a particle sub-step: the walls' charge handed to the
// field's element layout, then one step of the field solver.
#pragma once

#include <functional>

#include "core/RunStatus.h"

class ReadNew;

namespace tarrow {

// After the deposit of a sub-step of length dt: the charge the absorbing
// walls collected this sub-step is added to the root's particleBoundaryDurava
// (with "ParticlePIC"); the field solver steps by dt (time, previous levels,
// the solve with the run's formulation, including "PIC_Nonlinear" and
// "PIC_Barometric") and hands its fields to the particles. Collective over
// the field-solver group. The result is the field solver's status.
// `beforeSolve` runs between the start of the field step and the solve (the
// leapfrog's Ampere half).
RunStatus PicFieldIterate(ReadNew& rn, double dt, const std::function<void()>& beforeSolve = {});

// The pass's field phase: the sub-step's deposit (rn.pic.nodeArrays, one
// slot per node of this rank's particle elements) summed into the root's
// nodeDuravaDensity at the field's owners (the previous deposit kept in
// nodeDuravaDensityOld, ghosts refreshed), PicFieldIterate, and the field
// with its previous level copied back into the slots the gather reads.
// Collective over the field-solver group.
RunStatus PicFieldStep(ReadNew& rn, double dt);

// The slots of the pass's node arrays for the current partitions (built
// once per initial population): per node its control volume, the sum of its
// elements' volumes over 4, from the whole mesh.
void PicNodeArraysFor(ReadNew& rn);

}  // namespace tarrow
