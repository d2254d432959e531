// Members of the root object that the driver fills from "globalSim.dat" and
// from the process layout.
#pragma once

#include <vector>

struct RunFileRecord {
  // ---- "globalSim.dat" values with a root-object name ----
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

  // Line 1: field-solver charging requested (token 2 contains "TRUE").
  bool vuzUvorizOn = false;
  // Line 4: transport flux source (token 3 contains "TRUE"); cleared without
  // surface charging.
  bool fluxSourceOn = false;
  // Line 7: a nearest-neighbour order of the surface matrix was given.
  bool neighbourOrderSet = false;
  // Line 7: "DEBUG".
  bool surfaceDebug = false;
  // Line 7 with "FEMSOLVER": the pairs that follow it in the file. Ground and
  // vacuum are 0-based body indices (written 1-based in the file).
  int groundBoundary = 0;
  int vacuumBoundary = 0;
  int surfaceFemLayers = 2;
  // The run-file lines the ground and the vacuum numbers stand on.
  int groundLine = 0;
  int vacuumLine = 0;
  // Line 9: "Legacy" together with "fluid TRUE".
  bool fluidLegacy = false;
  // The file line read as line 9, which the pairs after "FEMSOLVER" can move.
  int modelLine = 9;
  // "SurfaceMeshStable.in" holding 1.
  bool surfaceMeshStable = false;
  // The space-charge text file gets its header; cleared without "ELMER_OUT".
  bool spaceDuravaHeaderDue = true;
  // Line 10 as written (-1 when absent): field-solver and inversion processes.
  int fieldRanks = -1;
  int inversionRanks = -1;
  // World ranks on the control rank's host, the control rank first.
  std::vector<int> mainHostRanks;
};
