// Surface charging solver objects: the environment species record, the
// FemMatrix-based solver base and the solver (ReadNew::SurfaceUtilities,
// ReadNew::SurfacePotentials). Only the data the root object reads so far.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "linalg/FemMatrix.h"
#include "surface/Property.h"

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

  // Inputs of the element under evaluation that the environment current
  // reads besides its arguments: its normal field (V/m) and length scale (m).
  double curField = 0.0;
  double curLength = 0.0;
  bool fieldDuravaLimit = true;  // the charge limit acts on the potential
  // The surface current model's net environment current density (A/m^2)
  // into an element at a potential; bound when that model is set up.
  std::function<double(double, PROPERTY&, LPROPERTY&)> environmentCurrent;
  double EnvTerm(double phi, PROPERTY& material, LPROPERTY& element) {
    if (!environmentCurrent) throw std::logic_error("the surface current model is not set up");
    return environmentCurrent(phi, material, element);
  }
};

class SurfacePotentials : public SurfaceUtilities {
 public:
  std::unordered_map<int, int> meshToSolver;  // mesh element -> element row
  // 1-based surface node -> surface elements that contain it.
  std::map<int, std::vector<int>> surfaceNodeElements;
  // Surface element -> nearest field-mesh node of each of its nodes.
  std::unordered_map<int, std::vector<int>> surfaceElementFieldNodes;

  // ---- the hand-over with the field solver ----
  // Normal-field history: per level, per surface element, E . n (V/m).
  std::vector<std::vector<double>> normalFields;
  int fieldLevel = 1, fieldLevelOld = 0;
  int allFieldsNegative = 0;  // every normal field handed over is negative
  std::vector<double> potentials;  // the elements solved for, the chassis last
  std::vector<double> elementMeanPotential;  // per surface element, its field nodes' mean
  std::vector<double> lengthScale;            // per surface element, m
  std::vector<double> fieldCoefficientTable;  // per surface element, weight of the field derivative
  std::map<int, int> surfaceElementIndex;     // surface element -> its row of the mesh's boundary elements
  bool keepConductorNodes = false;            // conductor elements keep their own field nodes
  // The field solver's surface-node potentials, when it carries the charging.
  double potentialLow = 0.0, potentialHigh = 0.0, potentialMean = 0.0;

  // Wake-reduced density factor of species j at a point. Until the wake model
  // exists nothing shadows the point.
  double WakeDensity(std::vector<double> /*point*/, int /*species*/) const { return 1.0; }
};

}  // namespace tarrow
