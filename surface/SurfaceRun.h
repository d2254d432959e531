// What a surface solver reads of the run around it, and what its set-up
// reports back. The binding fills the inputs from the root object before the
// set-up and copies the outputs back after it; tests fill it by hand.
#pragma once

#include <random>
#include <unordered_map>
#include <vector>

#include "core/Property.h"

namespace tarrow {

// The program-wide surface tables of the mesh loader (the statics of
// MeshInitialize), which the all-chassis solver works on.
struct ProgramSurfaceTables {
  std::vector<std::vector<double>>* nodes = nullptr;
  std::vector<std::vector<int>>* elements = nullptr;
  std::vector<PROPERTY*>* materials = nullptr;
  std::vector<LPROPERTY>* records = nullptr;
  const std::unordered_map<int, int>* chassis = nullptr;  // mesh element -> chassis number (1-based)
  int seyForm = 0;      // the loader's yield form
  int currentChassis = 0;  // the chassis being loaded (0-based)
};

// The particle-in-cell tallies of the last cycle, per element row: charges (C)
// and kinetic energies (J) of the particles absorbed there, and the two factors
// whose product turns a tallied charge into a current.
struct PicTallies {
  const std::vector<std::vector<double>>* charges = nullptr;
  const std::vector<std::vector<double>>* energies = nullptr;
  double scale1 = 1.0, scale2 = 1.0;
};

struct SurfaceRun {
  // ---- inputs ----
  bool picModelOn = false, picHybrid = false;
  bool sparseCoupling = false;      // run-file line 7 names a neighbour order
  bool staticTables = false;        // the all-chassis solver: works on `tables`
  bool sharedMatrix = false;        // one solver carries every chassis
  bool allChassisNetwork = true;    // off: the all-chassis solver builds no network
  int chassisCount = 1;
  double energyThreshold = 0.5;     // MeV, upper energy limit of every element record
  bool fluidModel = false, fieldCharging = false;  // the console line of the step report
  double femSurfacePotential = 0.0, femSurfaceTime = 0.0;  // the field solver's, FEMSOLVER mode
  std::mt19937_64* random = nullptr;  // the root object's engine (pair sampling)
  ProgramSurfaceTables tables;
  PicTallies pic;
  // A chassis solver of per-chassis mode: the whole surface's chassis of each
  // mesh element, and its own chassis (1-based), whose lines of
  // "surf_initial.dat" (one line per element of the whole surface) it takes.
  const std::unordered_map<int, int>* initialChassisOf = nullptr;
  int initialChassis = 0;

  // ---- the root object's values that the set-up may change ----
  bool reversePotentials = false;  // the field solver imposes the element potentials
  bool hdf5Serial = false, hdf5Parallel = false;
  int hdf5Deflate = 0;
  bool iterativeSurfaceSolve = false, diagonalScaling = false;
  int surfacePolynomialOrder = 2;
};

}  // namespace tarrow
