// Members and methods of the root object that surface charging owns.
#pragma once

#include <vector>

#include "surface/Property.h"

struct SurfaceRecord {
  std::vector<PROPERTY> materials;  // "materials_defined.dat", read by ReadNew::ReadMaterials
};
