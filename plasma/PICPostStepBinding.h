// The particle step's end on the root object: the surface hits of every rank
// joined for the surface-charging model.
#pragma once

class ReadNew;

namespace tarrow {

// The hits of this step on every surface element, every rank's in rank
// order (one count exchange and one packed sum), into the model's rows
// (charges in C, kinetic energies in J) that the surface solvers read with
// the step length dt as the factor from charge to current; this rank's
// records emptied. Collective over the field-solver group when surface
// charging is on.
void PicJoinSurfaceHits(ReadNew& rn, double dt);

}  // namespace tarrow
