// Surface charging solver objects: the environment species record, the
// FemMatrix-based solver base and the solver (ReadNew::SurfaceUtilities,
// ReadNew::SurfacePotentials). Only the data the root object reads so far.
#pragma once

#include <map>
#include <unordered_map>
#include <vector>

#include "linalg/FemMatrix.h"

// One environment species of the surface current model.
struct SMAX {};

namespace tarrow {

class SurfaceUtilities : public FemMatrix {
 public:
  std::vector<SMAX> environments;
  std::vector<double> allPotentials;  // per element row, volts
};

class SurfacePotentials : public SurfaceUtilities {
 public:
  std::unordered_map<int, int> meshToSolver;  // mesh element -> element row
  // 1-based surface node -> surface elements that contain it.
  std::map<int, std::vector<int>> surfaceNodeElements;
  // Surface element -> nearest field-mesh node of each of its nodes.
  std::unordered_map<int, std::vector<int>> surfaceElementFieldNodes;

  // Wake-reduced density factor of species j at a point. Until the wake model
  // exists nothing shadows the point.
  double WakeDensity(std::vector<double> /*point*/, int /*species*/) const { return 1.0; }
};

}  // namespace tarrow
