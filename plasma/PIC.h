// Particle-in-cell member of the root object (ReadNew::PIC).
#pragma once

#include <unordered_map>
#include <vector>

#include "core/PlasmaSettings.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

// slpic comes with PicSettings.
class PIC : public PicSettings {
 public:
  std::vector<SMAX> picSpecies;  // the particle species, in species order
  // Field-mesh boundary element -> the surface element that covers it.
  std::unordered_map<int, int> surfaceSlot;

  void PICFirst(int /*mode*/) {}
};

}  // namespace tarrow
