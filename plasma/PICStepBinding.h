// The particle step of the model on the root object: the sub-step count, the
// passes with their refresh, migration, moments and field step, and the
// step-end totals.
#pragma once

#include <cstddef>

#include "core/RunStatus.h"
#include "plasma/Walls.h"

class ReadNew;

namespace tarrow {

// The walls as the "PIC_Body", "PIC_Loss_Surface", "Diffuse" and
// "ParticlePIC" lines set them, for `species` species (a body line shorter
// than that stops the run at set-up).
WallRules PicWallRules(const ReadNew& rn, std::size_t species);

// One step of length dt: the speed log and the sub-step count over the
// field-solver group, then per sub-step the reaction and refresh phases and
// the pass the run's switches select (migration and the element moments
// after the move, the field step after the deposit), the moments handed to
// the field; at the end the conservation lines and, with a diagnostic, the
// "energy_tracking.dat" line. Collective over the field-solver group; a
// failed step leaves its status in the model's status and returns it.
RunStatus PicUpdateNew(ReadNew& rn, double dt);

}  // namespace tarrow
