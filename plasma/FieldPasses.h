// The implicit-response and the electromagnetic mover passes: the explicit
// pass's move phase, then their own deposit, field step and velocity update.
// Every instance of a family runs one body; the flags that change nothing
// in a family are ignored.
#pragma once

#include "plasma/MoverPass.h"

namespace tarrow {

// Implicit: the implicit deposit (couplings and response matrices), the
// field step hook (which delivers the couplings to the field solve), then
// the time-centred update with the blended field when `blendedGather` is set
// (otherwise with E = 0, as the unblended gather writes nothing).
RunStatus RunImplicitPass(const MoverFlags& f, PassView& v, ParticleStore& s, double dt, const Drift* u,
                          SpeedStats& stats, const PassHooks& hooks);

// Electromagnetic: on the run's first pass a deposit before the move, the
// charge-conserving deposit, the field step and the Faraday hooks, then the
// rotation kick with the two-level fields.
RunStatus RunElectromagneticPass(const MoverFlags& f, PassView& v, ParticleStore& s, double dt, const Drift* u,
                                 SpeedStats& stats, const PassHooks& hooks);

}  // namespace tarrow
