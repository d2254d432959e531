// The particle model's sheath models on the root: built from the set-up's
// seeds, handed the walls' hits at sheath faces, stepped once per push with
// the plasma beside each face, their crossing particles returned to the
// store, and their node results merged onto the control rank.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include "plasma/SheathSeeds.h"
#include "plasma/Walls.h"

class ReadNew;

namespace tarrow {

// The maker the particle set-up hands SheathSeeds: one model per seed into
// rn.pic.sheathModels; a model that cannot be loaded fails rn.pic.status.
std::unique_ptr<SheathModelMaker> PicSheathMaker(ReadNew& rn);

// The fluid species the sheath models take as their ions when no particle
// species is an ion (the last of positive charge), -1 otherwise.
int PicSheathFluidIons(const ReadNew& rn);

// After the seeds: what the sheath cannot run with stops the set-up, naming
// the "PIC Sheath Model" line.
void PicSheathChecks(ReadNew& rn);

// Kinetic models on their own species ("environmentsS.dat") beside fluid
// ions: the step's log line of the ion mass they returned to the fluid and
// the mass the fluid gained by it, summed over the field ranks (collective;
// nothing without such models).
void PicSheathReturnLog(ReadNew& rn, std::ostream& log);

// After the models and the scattering file: the kinetic models on the
// particle model's species collide by its tables; a process the sheath
// cannot run fails rn.rates.status, on every field rank alike.
void PicSheathCollisions(ReadNew& rn);

// The pass's wall hook: a hit at a sheath face of this rank whose species
// the face does not exclude is reflected (speed kept, the half step dt / 2
// back), held dead and listed
// for the sheath step.
std::function<bool(std::size_t)> PicSheathHook(ReadNew& rn, const WallRules& walls, DrawSource& draws, double dt);

// One push's sheath step and the return of the kinetic models' crossing
// particles; `pushCount` per species gains the particles a steady face sends
// back. Collective over the field ranks with the bulk sheath.
void PicSheathStep(ReadNew& rn, double dt, DrawSource& draws, std::vector<double>& pushCount);

// The eleven node tables summed onto the control rank into the root's
// sheath tables' fullValues. Collective over the field ranks.
void PicFlushSheath(ReadNew& rn);

}  // namespace tarrow
