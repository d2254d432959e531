// Members of the root object that belong to the root itself: the run-file
// values every subsystem tests, the first pass's run switches, element-kind
// constants, transport results and the tables of the evaluation, wake
// reduction and surface matching.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fem/FieldImport.h"
#include "linalg/ParVector.h"
#include "surface/Property.h"

struct RootRecord {
  // ---- "globalSim.dat" values with a root-object name (stored by the driver) ----
  bool picEnabled = false;
  bool fluidEnabled = false;
  bool surfaceChargingOn = false;
  int surfaceWriteInterval = 1;
  bool backgroundFieldOn = true;
  double backgroundEpsMin = -1.0;
  double backgroundEpsMax = -1.0;
  double energyThreshold = 0.5;
  bool esdOn = false;
  double esdEnhancement = 0.1;
  double channelConductivity = 1000000.0;
  double esdDelay = 0.0;
  double postArcConductivity = 1000.0;
  double esdSmallDt = 1e-9;
  // Coupling of the surface model to the field solver; the driver decides
  // after the surface set-up.
  bool surfaceFieldCoupling = false;

  // ---- run switches of the first pass ----
  bool fullWave = false;
  bool fieldsOff = false;
  bool femSweepMode = false;
  int environmentCount = 1;  // plasma environments of "environmentsP.dat"
  double currentDt = 0.0;
  bool standardPicModel = false;
  bool ecsimBackgroundModel = false;
  bool picVolumeCheck = true;

  // Species positions (-1 = none).
  int electronEnvironment = -1;
  int ionEnvironment = -1;
  int fluidIonSpecies = -1;

  // ---- element kinds: rows are dispatched on their node count ----
  int boundaryTriNodes = 3;
  int boundaryQuadNodes = 4;
  int boundaryTri6Nodes = 6;
  int tetNodes = 4;
  int wedgeNodes = 6;
  int hexNodes = 8;
  int tet10Nodes = 10;
  // The eight linear tetrahedra of a ten-node tetrahedron (local nodes 0-9:
  // corners 0-3, then the edge midpoints 01, 12, 02, 03, 13, 23).
  std::vector<std::vector<int>> tet10SubTetrahedra{{0, 4, 6, 7}, {4, 1, 5, 8}, {5, 2, 6, 9},
                                                   {7, 8, 9, 3}, {4, 6, 7, 9}, {8, 5, 4, 9},
                                                   {7, 9, 8, 4}, {6, 4, 5, 9}};

  // ---- transport results, one value per mesh element ----
  std::array<std::vector<std::vector<double>>, 3> g4FluxTables;  // per energy bin
  std::vector<double> g4DuravaSums, g4DuravaDens, g4EdepDens, g4IonDose, g4NIonDose, g4LET;

  // ---- circuit coupling ----
  std::unordered_map<int, int> circuitBoundaryIndex;  // boundary number -> circuit row
  std::vector<double> circuitBoundaryCurrents;
  std::vector<double> circuitBoundaryPotentials;
  std::vector<double> circuitProbeValues;

  // ---- case checks ----
  std::unordered_set<int> meshMotionNodes;  // nodes of the moving bodies
  std::vector<PROPERTY> materials;          // "materials_defined.dat"

  // ---- evaluation ----
  // Field-mesh node of a "Surf_I_Durava" boundary -> surface elements around it.
  std::map<int, std::vector<int>> nodeSurfaceElements;
  std::unordered_map<int, FieldImport> fieldImports;  // boundary index -> import

  // ---- wake reduction ----
  std::vector<double> picDebyeTerms;    // per owned element
  std::vector<double> fluidDebyeTerms;  // per owned element
  parvector<double> reductionFactors;   // element layout
  std::vector<parvector<double>> wakeDensities;  // per plasma species, node layout
};
