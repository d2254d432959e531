// Objects of the driver that the result writers share.
#pragma once

#include <array>
#include <fstream>
#include <vector>

// Field-solver charging requested (run file line 1).
extern bool kFemStart;
// Accumulated wall time of the particle-in-cell updates (s).
extern double t1;
// Frame counter of the field text results.
extern int ElmerTime1;
// Text result files, opened by the set-up on the control rank.
extern std::ofstream kGlobOut, kGlobROut, kPICOut, kSpaceDuravaOut;
extern std::array<std::ofstream, 3> kFluxOut;
// The volume mesh handed to the co-simulation partner.
extern std::vector<double> nodeCoords;
extern std::vector<int> elementNodeCounts, elementNodeIds;
