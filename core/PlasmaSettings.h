// The plasma models' settings that the case input writes; plain data, so that
// the case reader sets them without the solver classes (hence in core/).
#pragma once

namespace tarrow {

struct FluidSettings {
  bool fluidGlobal = true;  // cleared by "FluidGlobal = False"
  bool stabilizeMomentumTransfer = false;
};

struct PicSettings {
  bool slpic = false;
};

}  // namespace tarrow
