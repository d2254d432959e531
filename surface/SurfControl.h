// Surface-charging control member of the root object (ReadNew::SurfControl).
#pragma once

#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Globals.h"
#include "surface/ChassisNetwork.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

class SurfControl {
 public:
  std::vector<double> boundaryPotentials;   // per element group, volts
  std::unordered_map<int, int> groupIndex;  // group number - 1 -> entry of boundaryPotentials
  SurfacePotentials wholeSurface;
  bool initialised = false;
  int chassisCount = 1;
  std::vector<int> chassisOrdinals;  // per mesh element, its position within its chassis
  ChassisNetwork network;
  // Why the surface set-up cannot go on, the same on every rank; "" while it can.
  std::string setUpProblem;

  // Object-cast set-up: the chassis check, then the whole-surface loader,
  // which writes the object file. Collective over the world.
  std::string SurfInitialCall(int);

  void SurfFirst() {}
  // Potential stored for the boundary condition with 0-based index *key; 0
  // until the surface model is set up.
  double SurfPotential(int* key) {
    if (!initialised) return 0.0;
    // An unknown boundary takes no other group's potential.
    const auto it = groupIndex.find(*key);
    const int i = it == groupIndex.end() ? -1 : it->second;
    if (i < 0 || i >= static_cast<int>(boundaryPotentials.size())) {
      *kGCout << "sizing issue " << *key << '\n';
      return 0.0;
    }
    return boundaryPotentials[i];
  }
};

}  // namespace tarrow
