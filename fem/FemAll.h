// Field-solver member of the root object (ReadNew::FemAll): the formulation
// records, the nodal and element fields, the field clock and the coupling
// work vectors that the other models read through RN.femAll.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "fem/MatrixConfig.h"
#include "linalg/ParVector.h"

namespace tarrow {

using FieldSet = std::vector<parvector<double>>;

class FemAll {
 public:
  // ---- formulation records ----
  MatrixConfig potentialConfig;
  MatrixConfig recoveryConfig;
  MatrixConfig fullWaveConfig;
  MatrixConfig efieldConfig;
  int implicitSourceCalls = 0;
  // Conduction term of the full-wave solve; "NoAVSolve" and the full-wave-off
  // rule clear it.
  bool avOption = true;
  bool edgeElements = false;  // "Edge" on a "FullWave" line
  bool blockJacobi = false;   // "Precondition"
  bool tensorOhm = true;      // cleared by "Ohm = Scalar"
  double theta = 0.5;         // weight of eField against eFieldOld seen by particles
  int stepCount = 0;

  // ---- nodal fields (node layout) ----
  FieldSet eField, eFieldOld;  // Ex, Ey, Ez
  parvector<double> divE, divEOld;
  FieldSet eFieldMover, eFieldMoverOld;
  FieldSet bField, bFieldOld;  // Bx, By, Bz
  parvector<double> nodalWork;
  parvector<double> solutionVector;
  FieldSet aField, aFieldOld, aFieldOlder;
  // Minus the potential gradient (x, y, z) and the lumped Laplacian.
  FieldSet gradPotential, gradPotentialOld;
  parvector<double> potential, potentialOld;

  // ---- material fields ----
  parvector<double> elementSigma;  // element layout
  parvector<double> sigma;         // node layout
  parvector<double> sigmaAux;      // blend weight w of the nodal conductivity
  parvector<double> arcNode;       // discharge marker
  FieldSet materialWork1;          // per particle species, element layout
  FieldSet materialWork2;          // per fluid species, node layout
  parvector<double> elementPermittivity;

  // ---- ECSim smoothing ----
  bool moverFieldSet = false;
  double smoothingFactorA = 1.0;
  double smoothingFactorB = 1.0;
  int efieldVariant = 1;  // smoothing kernel
  FieldSet speciesMoments;
  std::array<FieldSet, 9> speciesMomentSets;

  // ---- sources, clock and counts ----
  double sourceTotal = 0.0;  // assembled charge source, C
  std::vector<double> nodalVolume;  // per owned node, the integral of its basis function
  double dt = 0.0;
  double dtPrevious = 0.0;
  double time = 0.0;
  bool rebuild = false;
  std::uint64_t globalNodeCount = 0;
  std::uint64_t ownedNodeCount = 0;
  std::uint64_t fixedNodeCount = 0;
  std::uint64_t elementCount = 0;
  std::vector<double> resultWork;
  std::set<int> materialNodes;
  std::set<int> dischargeNodes;
  std::array<std::vector<double>, 12> forceTerms;
  bool forceFirstPass = false;
  bool initialValues = false;  // "fem_initial.dat" was read
  bool refreshMaterial = false;
  std::vector<double> surfaceCurrentSource;
  std::vector<double> surfaceCurrentSlope;
  std::array<parvector<double>, 4> nonlinearTerms;
  std::array<parvector<double>, 4> barometricTerms;
  std::map<int, double> surfaceValues;
  std::array<double, 2> surfaceSlopeWeights{1.0, 1.0};

  // ---- conductive scaling ----
  double subStepDt = 1e-9;
  int subStepCount = 0;
  double subStepRatio = 0.0;

  parvector<double> spatialSourceX, spatialSourceY, spatialSourceZ;  // text-file current components
  double femSteadyTime = 0.0;  // RF output time


  void FemFirst() {}
};

}  // namespace tarrow
