// Fluid-plasma member of the root object (ReadNew::FluidNew).
#pragma once

namespace tarrow {

class FluidNew {
 public:
  bool fluidGlobal = true;  // cleared by "FluidGlobal = False"
  bool stabilizeMomentumTransfer = false;

  void FluidFirst() {}
};

}  // namespace tarrow
