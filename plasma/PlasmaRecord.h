// Members of the root object that the plasma models own: what the particle
// mover deposits for the field solver each sub-step (node and element
// layouts), written by the mover and read by the field formulations.
#pragma once

#include <array>
#include <unordered_set>
#include <vector>

#include "linalg/ParVector.h"

struct PlasmaRecord {
  // Charge deposit of the sub-step (C/m^3 after the deposit's volume
  // factors) and the previous deposit; node layout.
  parvector<double> nodeDuravaDensity;
  parvector<double> nodeDuravaDensityOld;
  // Current summed per node by the implicit mover (x, y, z), before any
  // division by the node's control volume; node layout.
  std::vector<parvector<double>> nodeCurrent;
  // Per node the mean over its elements of the plasma screening length.
  parvector<double> nodeDebyeLength;
  // Entry s + 1: number density of particle species s per element
  // (element layout) and per node (node layout).
  std::vector<parvector<double>> particleDensities;
  std::vector<parvector<double>> particleNodeDensities;
  // Nodes on the particle model's sheath surfaces, and per node the sheath
  // plasma potential of the step (node layout); fixed nodes among them take
  // that potential in the field solve.
  std::unordered_set<int> sheathNodeSet;
  parvector<double> sheathPotential;
  // The sheath models' other results per node (node layout), as the sheath
  // result files write them: Debye length (m, "debye"), the far-boundary
  // value ("bulk"), the wall-to-bulk distance (m, "radius"), the sheath
  // velocity (m/s) and the wall momentum flux (N/m^2; electron x, y, z, ion
  // x, y, z: epx ... ipz). The flush before the sheath results sums each,
  // sheathPotential too, into fullValues on the control rank.
  parvector<double> sheathDebye, sheathBulk, sheathVelocity, sheathRadius;
  std::array<parvector<double>, 6> sheathMomentumFlux;
};
