// The run defaults: the values a case gets when "durava.call" says nothing.
// The one table of them. ReadNew::ReadFirst applies it at its start; the
// initialisers of the records that hold these members take their values from
// it, so that a root object agrees with it before the first pass too. The
// Krylov settings live in the FemMatrix base (linalg/, below this table), which
// the first pass sets from here.
#pragma once

#include <array>
#include <cstdint>

struct RunDefaults {
  // Bounds of the root object's three uniform distributions.
  std::array<double, 2> uniformUnit{0.0, 1.0};
  std::array<double, 2> uniformSymmetric{-1.0, 1.0};
  std::array<double, 2> uniformCentral{0.2, 0.8};
  // Node counts of the element kinds.
  int boundaryTriNodes = 3;
  int boundaryQuadNodes = 4;
  int tetNodes = 4;
  int wedgeNodes = 6;
  int hexNodes = 8;
  // ---- FemMatrix base ----
  bool surfSolverFlagA = false;
  bool jacobiPreconditioner = true;
  bool surfSolverFlagB = false;
  double tolerance = 1e-15;
  std::int32_t maxIter = 250;
  std::int32_t polynomialOrder = 2;
  std::int32_t surfPolynomialOrder = 2;
  // ---- particle-in-cell ----
  int picMaxIterations = 25;
  int environmentCount = 1;
  bool picFixedDt = false;
  double picFixedDtValue = 1e-15;
  bool slpicFixedVel = false;
  double slpicFixedVelValue = 0.0;
  // ---- source and boundary switches ----
  bool normalVelocityBoundaries = false;
  bool transportCoupled = false;
  bool surfDuravaBoundaries = false;
  bool fluidSource = false;
  bool fluidConductivity = false;
  bool picSource = false;
  bool picConductivity = false;
  bool particlePIC = false;
  bool picNonlinear = false;
  bool picBarometric = false;
  bool picEmissionSurfaces = false;
  bool picDensitySurfaces = false;
  bool lossSurfacesOn = false;
  bool picFlux = false;
  bool electronFluxBoundaries = false;
  // ---- values ----
  double dcBias = 0.0;
  std::array<double, 3> nonlinearWeights{0.5, 0.5, 0.0};
  double reductionScale = 0.0;
  double currentDt = 0.0;
  int nonlinearIterations = 10;
  double nonlinearTolerance = 1e-6;
  double fluidModeratedDt = -1.0;
  bool fluidFileWriteIterations = false;
  bool fieldImportOn = false;
  // ---- imposed plane wave ----
  bool emWaveSource = false;
  double emWaveAmplitude = 1.0;
  double emWaveFrequency = 1000000000.0;
  int emWaveComponent = 1;
  int emWaveDirection = 1;
  int emWaveBoundary = -1;
  // ---- input state, rates ----
  bool callFileError = false;
  bool importFluidRates = false;
  bool ratePreprocess = false;
  int ratePreprocessCount = 10000;
  bool independentSurfDuravaBoundaries = false;
  // ---- particle options ----
  int picInjectionNumber = -1;
  int picRecombination = 1;
  double picIsotropy = -1.0;
  bool picParticleScatter = true;
  bool picDriftVelocity = false;
  bool eedfPlot = false;
  bool standardInitialPotentials = true;
  bool nodeBasedSource = false;
  bool nodeBasedConstant = false;
  bool nodeBasedFromFile = false;
  int fluidComponentCount = 0;
  bool picRenormalize = true;
};

inline constexpr RunDefaults kRunDefaults{};
