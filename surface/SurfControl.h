// Surface-charging control member of the root object (ReadNew::SurfControl).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Globals.h"
#include "surface/ChassisNetwork.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

class SurfControl {
 public:
  std::vector<double> boundaryPotentials;   // per element group, volts
  double controllerTime = 0.0;              // s; 1e20 once the step table is exhausted
  int groupCount = 0;
  std::unordered_map<int, int> groupNumber;  // entry of boundaryPotentials -> group number
  std::unordered_map<int, int> groupIndex;   // group number - 1 -> entry of boundaryPotentials
  SurfacePotentials wholeSurface;
  int stepCounter = 0;  // the next step of the step table
  bool initialised = false;  // the boundary potentials are sized: SurfPotential answers
  bool setUpDone = false, runFinished = false, stepping = false;
  // Run settings the binding copies from the root object.
  int writeInterval = 1;                            // results every so many steps, at least 1
  bool fieldSolverOn = false, skipNormalField = false, depositsOn = false;
  // The results writer of output step n, on every rank of the surface group.
  std::function<void(SurfacePotentials&, int n)> writeResults;
  int chassisCount = 1;
  std::vector<int> chassisOrdinals;  // per mesh element, its position within its chassis
  ChassisNetwork network;
  // Why the surface set-up cannot go on, the same on every rank; "" while it can.
  std::string setUpProblem;

  // Object-cast set-up: the chassis check, then the whole-surface loader,
  // which writes the object file. Collective over the world.
  std::string SurfInitialCall(int);

  void SurfFirst();
  // After the whole-surface solver's set-up: the controller time, the group
  // maps and the sized chassis network. Single-chassis mode only so far: ""
  // or why the stepping cannot start, the same on every rank of the group.
  std::string SurfSteppingSetUp();
  void SurfMemorySet();
  double SurfTime() const { return controllerTime; }
  // One surface step; collective over the surface group, nothing elsewhere.
  void SurfNextRun();
  void StartSurfRun() { runFinished = false; }
  // The steps left in the step table, without advancing the controller time.
  void FinishSurf();
  void SurfFinalCall();
  // Control rank: each group's mean element potential.
  void UpdateSurfPotential();
  void SurfClean();

 private:
  void StepAndReport(int n);

 public:
  // Potential stored for the boundary condition with 0-based index *key; 0
  // until the surface model is set up.
  double SurfPotential(int* key) {
    if (!initialised) return 0.0;
    // An unknown boundary takes no other group's potential.
    const auto it = groupIndex.find(*key);
    const int i = it == groupIndex.end() ? -1 : it->second;
    if (i < 0 || i >= static_cast<int>(boundaryPotentials.size())) {
      *kGCout << "sizing issue " << *key << '\n';
      return 0.0;
    }
    return boundaryPotentials[i];
  }
};

}  // namespace tarrow
