// Surface-charging control member of the root object (ReadNew::SurfControl).
#pragma once

#include <ostream>
#include <unordered_map>
#include <vector>

#include "core/Globals.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

class SurfControl {
 public:
  std::vector<double> boundaryPotentials;   // per element group, volts
  std::unordered_map<int, int> groupIndex;  // group number - 1 -> entry of boundaryPotentials
  SurfacePotentials wholeSurface;
  bool initialised = false;

  void SurfFirst() {}
  // Potential stored for the boundary condition with 0-based index *key; 0
  // until the surface model is set up.
  double SurfPotential(int* key) {
    if (!initialised) return 0.0;
    const int i = groupIndex[*key];
    if (i < 0 || i >= static_cast<int>(boundaryPotentials.size())) {
      *kGCout << "sizing issue " << *key << '\n';
      return 0.0;
    }
    return boundaryPotentials[i];
  }
};

}  // namespace tarrow
