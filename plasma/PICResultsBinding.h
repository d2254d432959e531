// The particle model's result writers on the root object: the view they
// read, filled from the root's members; the set-up after the initial
// population; the wall hook that feeds the flux and drag tallies; the output
// of each particle step; the sheath-surface writers of the driver's output
// steps; and the closing line. Failures are agreed over the field ranks and
// end the run through the model's status.
#pragma once

#include <cstddef>

class ReadNew;

namespace tarrow {

// The writers' state and the checks of their case lines, no file; then,
// once every set-up check of the run has passed, the result files with their
// headers (collective over the field ranks).
void PicResultsSetUp(ReadNew& rn);
void PicResultFiles(ReadNew& rn);
// A particle the wall took in a sub-step of dt seconds (flux, drag, escaped count).
void PicWallAbsorbed(ReadNew& rn, std::size_t slot, double dt);
// After a particle step (stepCounter advanced): flux and drag on their
// steps, the track file; collective over the field ranks.
void PicResultsStep(ReadNew& rn);
enum class PicResultForm { kText, kShared, kPerRank };
// The sheath-surface results in `form`. Collective.
void PicSurfaceResults(ReadNew& rn, PicResultForm form);
void PicFinalInfo(ReadNew& rn);

}  // namespace tarrow
