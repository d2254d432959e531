// Stand-alone owners of the settings that case lines set outside the case
// input, for tests of the reader without a root object.
#pragma once

#include "core/CaseReader.h"
#include "core/RunDefaults.h"
#include "core/FieldSettings.h"
#include "linalg/FemMatrix.h"
#include "core/PlasmaSettings.h"
#include "core/TransportSettings.h"

namespace tarrow::test {

struct SettingObjects {
  // The solver settings as the first pass leaves them.
  SettingObjects() {
    solver.jacobiPreconditioner = kRunDefaults.jacobiPreconditioner;
    solver.tolerance = kRunDefaults.tolerance;
    solver.maxIter = kRunDefaults.maxIter;
    solver.polynomialOrder = kRunDefaults.polynomialOrder;
  }
  FemMatrix solver;
  FieldSettings field;
  TransportSettings transport;
  FluidSettings fluid;
  PicSettings pic;
  SettingOwners Owners() { return {solver, field, transport, fluid, pic}; }
};

}  // namespace tarrow::test
