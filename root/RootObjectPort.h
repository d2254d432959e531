// The driver's port bound to the program's root object RN.
#pragma once

#include "driver/SolverPort.h"

namespace tarrow::driver {

SolverPort RootObjectPort();

}  // namespace tarrow::driver
