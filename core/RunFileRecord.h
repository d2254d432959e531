// Members of the root object that the driver fills from "globalSim.dat" and
// that no case-input member already holds.
#pragma once

#include <vector>

struct RunFileRecord {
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
  // Line 9: "Legacy" together with "fluid TRUE".
  bool fluidLegacy = false;
  // "SurfaceMeshStable.in" holding 1.
  bool surfaceMeshStable = false;
  // The space-charge text file gets its header; cleared without "ELMER_OUT".
  bool spaceDuravaHeaderDue = true;
  // World ranks on the control rank's host, the control rank first.
  std::vector<int> mainHostRanks;
};
