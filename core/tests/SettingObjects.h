// Stand-alone owners of the settings that case lines set outside the case
// input, for tests of the reader without a root object.
#pragma once

#include "core/CaseReader.h"
#include "fem/FemAll.h"
#include "linalg/FemMatrix.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "transport/G4Control.h"

namespace tarrow::test {

struct SettingObjects {
  // The solver settings as the first pass leaves them.
  SettingObjects() {
    solver.jacobiPreconditioner = true;
    solver.tolerance = 1e-15;
    solver.maxIter = 250;
    solver.polynomialOrder = 2;
  }
  FemMatrix solver;
  FemAll femAll;
  G4Control g4Control;
  FluidNew fluidNew;
  PIC pic;
  SettingOwners Owners() { return {solver, femAll, g4Control, fluidNew, pic}; }
};

}  // namespace tarrow::test
