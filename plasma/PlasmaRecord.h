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
  // The sheath's other node fields at the sheath nodes (node layout), as
  // its result files write them: the electron and ion wall momentum
  // (x, y, z each), the Debye length, far value, velocity and bulk distance.
  std::array<parvector<double>, 6> sheathWallMomentum;
  parvector<double> sheathDebyeLength, sheathFarValue, sheathVelocity, sheathBulkDistance;
};
