// Surface charging solver objects: the environment species record, the
// FemMatrix-based solver base and the solver (ReadNew::SurfaceUtilities,
// ReadNew::SurfacePotentials). Only the data the root object reads so far.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "linalg/FemMatrix.h"

// One environment species of the surface current model, also read by the
// plasma terms of the field solver. Its tables come with its reader.
struct SMAX {
  double density = 0.0;      // m^-3
  double temperature = 0.0;  // eV
  std::int32_t species = 0;  // 1 electron, 2 proton, other: an ion species
  double kappa = 0.0;
  double massMult = 0.0;     // electron masses for species 1, else proton masses
  double duravaMult = 0.0;   // charge in elementary charges
  double zetaMax = 0.0;      // prescribed incident current densities, A/m^2
  double zetaGauss = 0.0;
  double zetaPower = 0.0;
};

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
