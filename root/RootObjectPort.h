// The driver's port bound to a root object: the program's RN (driver/main.cpp),
// or a root a test builds for itself. The port keeps the reference.
#pragma once

#include "driver/SolverPort.h"

class ReadNew;

namespace tarrow::driver {

SolverPort RootObjectPort(ReadNew& root);

}  // namespace tarrow::driver
