// Fluid-plasma member of the root object (ReadNew::FluidNew).
#pragma once

#include <vector>

#include "linalg/ParVector.h"
#include "core/PlasmaSettings.h"

namespace tarrow {

// fluidGlobal and stabilizeMomentumTransfer come with FluidSettings.
class FluidNew : public FluidSettings {
 public:
  // Node values per component (temperature in K, mass density in kg/m^3,
  // velocity x, y, z in m/s) and species, on the node layout.
  std::vector<std::vector<parvector<double>>> solutions;
  // Per node the elements around it that carry fluid, 1e100 where none.
  parvector<double> fluidElementCount;
  // Set while the RF-cycle acceleration jumps over cycles: the analytic
  // rates add nothing then.
  bool cycleJump = false;

  void FluidFirst() {}
};

}  // namespace tarrow
