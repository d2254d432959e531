// The fields the particle mover reads after a field solve: the incident
// fields joined to E and B, ghost copies current. The incident part is held
// once: each hand-off adds only its change since the last one, so that B,
// which the mover itself advances, keeps its own evolution beside the mapped
// background (added once at set-up) and the incident field of this time.
#pragma once

#include "fem/FemAll.h"
#include "linalg/FemMatrix.h"

namespace tarrow {

// With `incident` set (forceTerms refilled for this time), the change of the
// incident E and mu0 H since the last hand-off joins f.eField and f.bField
// at the owned nodes. With either switch set the ghosts of E x, y, z then
// B x, y, z are refreshed; with neither nothing happens. Collective.
void HandOffParticleFields(FemAll& f, const FemMatrix& part, int rank, bool incident, bool mappedB);

// The increment step of the ECSim and CCLF hand-offs after the lumped
// recovery: per component either E_old = the recovered -grad phi (split
// field) or E += recovered - recovered before; ghosts refreshed. Collective.
void ApplyRecoveredField(FemAll& f, const FemMatrix& part, int rank, bool splitField, bool moverSet);

}  // namespace tarrow
