// The surface controller bound to a root object: the settings it takes from
// the run file, the case and the process layout, and the values its set-up
// hands back.
#pragma once

#include <vector>

#include "core/RunStatus.h"
#include "mesh/AdaptiveRecord.h"

class ReadNew;

namespace tarrow {

// The charging set-up (every rank of the world): failed, the same on every
// rank, naming the input that failed its checks.
RunStatus SurfaceInitialCall(ReadNew& root);

// One surface step. With the surface carried by the field solver the step
// takes the ground potential and the time the field solver reached.
void SurfaceNextRun(ReadNew& root);
// The surface steps left once the field loop ended.
void SurfaceFinish(ReadNew& root);

// The surface elements in row order with the boundary rows they lie on (-1
// for one the matching did not place) and their materials; false without a
// surface element. Bound as the adaptive remeshing's coatings hook, which
// every rank of the world calls together.
bool SurfaceCoatings(ReadNew& root, std::vector<SurfaceCoating>& out);

// The surface model's side of the boundary evaluation (core/Evaluation.cpp):
// the potential held for a "SurfDurava" boundary (0-based), and the
// conductance-weighted potential of the surface elements at a
// "Surf_I_Durava" node.
double SurfaceGroupPotential(ReadNew& root, int boundary);
double SurfaceNodePotential(ReadNew& root, int node);

}  // namespace tarrow
