// Surface-charging control member of the root object (ReadNew::SurfControl).
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "surface/ChassisNetwork.h"
#include "surface/MeshInitialize.h"
#include "surface/SurfaceH5Results.h"
#include "surface/SurfacePotentials.h"
#include "surface/SurfaceTextResults.h"

namespace tarrow {

// What the controller takes from the run around it; the binding fills it
// from the root object before the set-up, tests by hand.
struct SurfControlSettings {
  SurfaceRun run;  // copied into every solver before its set-up
  bool sharedSurfaceMatrix = true;  // off: one solver per chassis
  bool wholeSurfaceFields = true;   // the whole-surface solver builds its own network
  // The root's linear-solver settings, copied into every solver.
  int neighbourOrder = 1;
  bool matrixProgress = false, femSolver = false;
  int writeInterval = 1;  // results every so many steps, at least 1
  bool fieldSolverOn = false, skipNormalField = false, depositsOn = false;
  bool elmerOut = false, debugColumns = false;  // the text writer's ElmerPost output and debug columns
};

class SurfControl {
 public:
  enum class Mode { kSingle, kShared, kPerChassis };

  std::vector<double> boundaryPotentials;   // per element group, volts
  double controllerTime = 0.0;              // s reached along the step table; 1e20 once it is exhausted
  int groupCount = 0;
  std::unordered_map<int, int> groupNumber;  // entry of boundaryPotentials -> group number
  std::unordered_map<int, int> groupIndex;   // group number - 1 -> entry of boundaryPotentials
  // The loaders: the whole surface's materials, which the program-wide
  // tables point into, and each chassis's (per-chassis mode).
  std::unique_ptr<MeshInitialize> wholeMesh;
  std::vector<std::unique_ptr<MeshInitialize>> chassisMeshes;
  std::vector<SurfacePotentials> chassisSolvers;  // per-chassis mode, index = chassis - 1
  SurfacePotentials wholeSurface;
  int stepCounter = 0;  // the next step of the step table
  int elementRecordCount = 0;  // records of the shared element table
  bool initialised = false;  // the boundary potentials are sized: SurfPotential answers
  bool setUpDone = false, runFinished = false, stepping = false;
  SurfControlSettings settings;
  Mode mode = Mode::kSingle;
  // The results writer of output step n, on every rank of the surface group;
  // unset, the text writer.
  std::function<void(SurfacePotentials&, int n)> writeResults;
  SurfaceTextResults textResults;
  int chassisCount = 1;
  std::vector<int> chassisOrdinals;  // per mesh element, its position within its chassis
  ChassisNetwork network;
  // Why the surface model cannot go on, the same on every rank; ok while it can.
  RunStatus setUpStatus;

  SurfControl() = default;
  SurfControl(const SurfControl&) = delete;
  SurfControl& operator=(const SurfControl&) = delete;
  // ---- surface results in the HDF5 files (SurfaceH5Control.cpp) ----
  // The run's HDF5 settings, read at every output step; bound to the root object.
  std::function<SurfaceH5Run()> h5Run;
  SurfaceH5Writer serialH5{SurfaceH5Writer::Kind::Serial}, rankH5{SurfaceH5Writer::Kind::PerRank};
  // A failed results write, the same on every rank of the surface group; ok
  // while none failed. The stepping ends with it and the run status takes it.
  RunStatus resultsStatus;
  // Control rank: one output step of `s` into "DURAVA_results.h5". Every
  // rank of the surface group calls it (they agree on the outcome).
  void PrintResultsHDF5(SurfacePotentials& s);
  // Every rank of the surface group: one output step into its own file.
  void PrintResultsHDF5Parallel(SurfacePotentials& s);

  // Object-cast set-up: the chassis check, then the whole-surface loader,
  // which writes the object file. Collective over the world.
  RunStatus SurfInitialCall(int);
  // Charging set-up on every rank of the world: the chassis check, the
  // loaders, the solvers of the mode, the chassis network and its initial
  // bias, the step state and the group maps. Failed (the same on every rank)
  // when an input failed its checks; the reason is logged and kept in
  // setUpStatus.
  RunStatus SurfInitialCall();

  void SurfFirst();
  // After the solvers' set-up: the controller time, the group maps and the
  // chassis network bound to the solvers. "" or why the stepping cannot
  // start, the same on every rank of the group.
  std::string SurfSteppingSetUp();
  // Sizes the boundary potentials; with the field solver on, each holds its
  // group's mean starting potential on every rank of the surface group.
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
  // Per-chassis mode. Phase 1, before a step: the deposited current
  // densities of the shared element table into the chassis solvers' records.
  // Phase 0, after it: each chassis solver's element potentials and tallies
  // into the whole-surface solver.
  void RefreshSPZero(int phase);
  // The whole-surface solver's normal fields into the chassis solvers.
  void RefreshFields();
  // x becomes its mean over the world, on every rank.
  void AverageDoubleAll(double& x);
  // The text results of the step (control rank; "" or the problem).
  std::string PrintResults(SurfacePotentials& s);
  // The network's view of each chassis for the mode (after the set-up).
  void BindNetwork();

 private:
  void StepAndReport(int n);
  void StepSolvers(int n);
  // The text result files start afresh once the first step's results
  // passed their check, after every check of the run: an earlier run's
  // files stay as they were until then.
  void StartResults();
  bool resultsStarted = false;
  // Control rank, after the solvers' step of dt from the chassis potentials
  // `before`: each chassis whose current no solver's chassis row balanced
  // floats by its own current (ChassisFloat.cpp).
  void FloatChassis(double dt, const std::vector<double>& before);
  std::vector<SurfacePotentials*> SteppedSolvers();
  void ShareChassisPotentials();
  void ShareBoundaryPotentials();  // the control rank's, to the surface group
  // The one results writer of output step n: serial HDF5, else per-rank
  // HDF5, else the text writer.
  void WriteResults(int n);
  void SettleResults(const std::string& mine);

 public:
  // Potential stored for the boundary condition with 0-based index *key; 0
  // until the surface model is set up and its potentials are sized. A
  // boundary without a surface group is refused at set-up; reaching one here
  // is a broken invariant, and no other group's potential, nor 0 V, may
  // stand in for it.
  double SurfPotential(int* key) {
    if (!initialised) return 0.0;
    const auto it = groupIndex.find(*key);
    if (it == groupIndex.end())
      throw std::runtime_error("Boundary " + std::to_string(*key + 1) +
                               " is a \"SurfDurava\" boundary that no surface group of elements_materials.dat carries");
    const int i = it->second;
    if (i < 0 || i >= static_cast<int>(boundaryPotentials.size())) return 0.0;
    return boundaryPotentials[i];
  }
};

}  // namespace tarrow
