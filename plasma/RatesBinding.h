// The rates' collision phase on the root object: the kernels' views filled
// from the fluid solutions, the particle moments and the mesh's owner and
// slot tables. Problems go to the rates' status, which reaches the driver's
// collective stop. Outside the field-solver group every call does nothing:
// the containers live on its ranks.
#pragma once

#include <vector>

#include "plasma/RateContinuum.h"

class ReadNew;

namespace tarrow {

// The element means of the fluid solutions (with particles and fluid), the
// particles' collision pass, and the fluid species' rates at every owned node.
void RatesManageScattering(ReadNew& rn);
// The ionisation file's rates at every owned node (kNode) or element (kElement).
void RatesScatterAnalytic(ReadNew& rn, Placement where);
// A particle pass's whole phase: clean, manage, the analytic rates (nodal with
// "Nodal Rates = True", else per element) when the ionisation file is in use,
// merge.
void RatesCollisionPhase(ReadNew& rn);

// Per global element, its position in the rates' element layout on this rank
// (-1 elsewhere); empty before the layouts exist or without particles.
const std::vector<int>& RatesElementPositions(ReadNew& rn);

}  // namespace tarrow
