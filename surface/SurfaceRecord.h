// Members and methods of the root object that surface charging owns.
#pragma once

#include <vector>

#include "core/Property.h"

class ReadNew;

struct SurfaceRecord {
  std::vector<PROPERTY> materials;  // "materials_defined.dat", read by ReadNew::ReadMaterials
  // Wake-reduced density factor of environment species j at a point, from
  // the surface model's all-chassis solver. Bound by the root object's
  // constructor, so that the root's own methods below the surface model can
  // reach it.
  double (*wakeDensity)(const ReadNew& root, const std::vector<double>& point, int species) = nullptr;
};

namespace tarrow {
// The binding of SurfaceRecord::wakeDensity.
double WakeDensityOfRoot(const ReadNew& root, const std::vector<double>& point, int species);
// Binds the surface controller's HDF5 results to the root object's switches
// and file-made flags.
void BindSurfaceResults(ReadNew& root);
}  // namespace tarrow
