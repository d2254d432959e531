// The particle sources of the model on the root object: the emitting
// surfaces once per step, and per sub-step the secondary emission from the
// impacts of every rank and the wall tallies that record them.
#pragma once

#include <string>

class ReadNew;

namespace tarrow {

struct PicDraws;
struct PassHooks;

// What stops a case with sources at set-up: an emitting, secondary-emission
// or density surface on a boundary the mesh does not have, emission without
// an electron environment. Empty when none; else the message, naming the line.
std::string PicSourceProblem(const ReadNew& rn);

// Thermionic, field-emission and space-charge-limited surfaces, each face
// whose element this rank holds, for a step of dt s; one sum over the
// field-solver group for the log line of what was made (collective).
void PicEmissionSources(ReadNew& rn, double dt, PicDraws& draws);

// Secondary electrons of every face of a secondary-emission surface from the
// impacts of the last pass (joined on every rank), the charge they leave in
// the body behind the face with "ParticlePIC", then the impact lists
// emptied. No messages.
void PicSecondaryEmission(ReadNew& rn, PicDraws& draws);

// After the refresh: the elements behind every density surface refilled to
// its density (a fixed target, or the deficit of the element's moments),
// with the line's velocity where one was given. No messages.
void PicDensitySurfaces(ReadNew& rn, PicDraws& draws);

// Shapes the kinetic surfaces' node sources (one zero vector per species on
// the node layout) and the table of where each owned element's nodes sit in
// them, unless both fit the partition already.
void PicChemistryShape(ReadNew& rn);
// At the start of a step: each owned element takes the mean of its nodes'
// sources as new particles of the species (none for a sink), then every
// source is set back to zero. Collective (ghost refresh).
void PicChemistrySources(ReadNew& rn, PicDraws& draws);
// With imported rates, before the refresh: every species' rate sources of
// this sub-step of dt s (after the open faces' thermal loss) applied to the
// particles of this rank's elements; the totals kept for the conservation
// lines. No messages.
void PicRateSources(ReadNew& rn, double dt, PicDraws& draws);

// After the pass, the impacts of every rank joined (collective when
// secondary emission is on); the results binding's wall hook records them.
void PicJoinImpacts(ReadNew& rn);

}  // namespace tarrow
