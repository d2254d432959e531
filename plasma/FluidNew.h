// Fluid-plasma member of the root object (ReadNew::FluidNew): per species the
// temperature, mass density and velocity on the nodes, advanced implicitly one
// fluid step at a time. The kernels read a FluidDomain and a FluidCase that
// the binding builds once per mesh set-up (Bind); a problem that ends the run
// is kept in `status`, which the driver's collective stop takes.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PlasmaSettings.h"
#include "core/RunStatus.h"
#include "linalg/ParVector.h"
#include "plasma/FluidConfig.h"
#include "plasma/FluidDomain.h"
#include "plasma/FluidImported.h"

namespace tarrow {

namespace results {
class LineBuffer;
}

using ParSet = std::vector<std::vector<parvector<double>>>;  // [component][species]

// fluidGlobal and stabilizeMomentumTransfer come with FluidSettings.
class FluidNew : public FluidSettings {
 public:
  FluidNew();

  std::vector<FluidConfig> thermalConfigs;
  std::vector<FluidConfig> densityConfigs;
  std::vector<FluidConfig> velocityConfigs;
  FluidConfig gradientConfig;
  std::vector<std::vector<std::vector<int>>> velocityDirichletGlobal;  // [species][axis]
  std::vector<std::vector<std::vector<int>>> velocityDirichletLocal;
  std::vector<std::vector<SourceLogic>> sourceLogic;  // [species][kind]
  int velocityComponents = 3;
  bool inVelocityLoop = false;
  bool initialFileRead = false;
  std::size_t nodeCount = 0;
  std::size_t localNodeCount = 0;
  double fluidTime = 0.0;
  int intervalStep = 0;
  int intervalIndex = 0;
  std::vector<double> lumpedMass;
  parvector<double> velocityWork;
  // Node values per component (temperature in K, mass density in kg/m^3,
  // velocity x, y, z in m/s) and species, on the node layout.
  ParSet solutions;
  ParSet lastSolutions;
  ParSet iterateVelocity;  // [axis][species]
  ParSet viscosity;        // [component][species], element layout
  ParSet cycleSources;
  std::vector<std::vector<double>> pressureFactor;  // [species][global node]
  std::vector<double> nullNodeIndices;
  ParSet pressureGradient;                       // [axis][species]
  std::vector<parvector<double>> velocityGradient;  // [species]
  std::vector<std::vector<std::vector<int>>> freeNodesGlobal;  // [component][species]
  std::vector<std::vector<std::vector<int>>> freeNodesLocal;
  // Per node the elements around it that carry fluid, 1e100 where none.
  parvector<double> fluidElementCount;
  std::vector<parvector<double>> kineticSinks;  // [species]
  bool finished = false;
  bool hasDuravadSpecies = false;
  // Set while the RF-cycle acceleration jumps over cycles: the analytic
  // rates add nothing then.
  bool cycleJump = false;
  double courantStep = 0.0;
  std::vector<double> densityFloor, temperatureFloor, densityCeiling, temperatureCeiling;
  std::vector<std::string> solverBanners;
  std::vector<std::string> sourceFileKeys;
  int cycleStep = 0;
  int cycleCount = 0;
  double timeStep = 0.0;
  double cycleStartTime = 0.0;
  double cycleLength = 1.0;
  bool inNestedStep = false;

  // The field solver's nodal field (V/m, node layout) that the charged
  // terms read; filled by the coupling (or a test) before a step.
  std::array<parvector<double>, 3> electricField;
  // The field solver's time, set by the coupling before the global step's
  // fluid steps: the kinetic sinks are cleared once the fluid time passes it.
  double fieldTime = 0.0;
  // The fluid space charge per node (C/m^3, node layout), which the field's
  // sources read; per element this rank owns, the sum over the charged
  // species of the element mean of 1/lambda_D^2 (1/m^2) on a floor of 1e-6,
  // which the wake reduction reads. Control-rank copies of the gathered
  // vectors are their fullValues.
  parvector<double> fluidDuravaDensity;
  std::vector<double> fluidDebyeInverseSquare;
  RunStatus status;

  // The rates' fluid containers, which the members with imported rates read
  // at this rank's nodes; set by the binding (or a test), never written here.
  ImportedRates importedRates;

  // Takes the view and the settings; both must outlive the model.
  void Bind(FluidDomain& domain, const FluidCase& fc) { domain_ = &domain, case_ = &fc; }
  bool Bound() const { return domain_ && case_; }
  const FluidDomain* Domain() const { return domain_; }
  // Keeps what the binding built for the model's lifetime and binds it.
  void Own(std::unique_ptr<FluidDomain> domain, std::unique_ptr<FluidCase> fc) {
    ownedDomain_ = std::move(domain), ownedCase_ = std::move(fc);
    Bind(*ownedDomain_, *ownedCase_);
  }

  void FluidFirst() {}
  void GeneralInitialMatrices();
  void InitialMatrices();
  void InitialConditions();
  void UpdateVisc();
  void IterateFluid();
  void ManageTimeSteps();
  void FinishFluid();
  void Courant();
  void DuravaUpdate();
  void DebyeUpdate();
  // Text results: the charge flags (set-up, after every check passed); the
  // result and plot files with their headers (once every set-up check of the
  // run has passed; collective); the statistics and plot lines of a step; the
  // output-step test and its frames.
  void AuxillaryStart();
  void OpenResultFiles();
  bool ResultsDeferred() const { return Bound() && case_->deferResultFiles; }
  void PrintElmerHeader(int species, int frames);
  void WriteResults(int species);
  // A frame's head: the ElmerPost time line (`frames` counts on species 0)
  // or the text banner and columns, the electron ones on request.
  void FrameHead(results::LineBuffer& b, int& frames, int species, bool electronColumns) const;
  void PrintResults();
  void CheckforWrite();
  static std::string ResultFile(int species);
  // The output steps of the schedule: the sum over the intervals of
  // ceil(steps / write-every), the frames each species file receives.
  int DeclaredFrames() const;
  int writeCounter = 0;    // ElmerPost frames written
  int framesWritten = 0;   // output steps that wrote their frames
  // HDF5 frames: serial on the control rank or per rank; the first output
  // step creates the datasets. The per-rank columns' (owner, slot) pairs are
  // taken once.
  void WriteFramesHDF5();
  void WriteResultsHDF5(int species);
  void WriteResultsHDF5Parallel(int species);
  bool hdf5FirstWrite = true, hdf5RankFirstWrite = true;
  std::vector<std::array<std::size_t, 2>> rankColumns_;
  std::vector<double> hdf5Row_;
  int fluidIonSpecies = -1;
  // Gathers the charge, source components 0 and 1 and every solution onto
  // the control rank (1 + 7 S reduces); collective; none with minimal file
  // writing.
  void FlushtoMain();
  void VectorSolve(int species);
  template <bool kTimed, bool kUnused, bool kNormal>
  void VectorSolveImpl(FluidConfig& config);
  // Shapes the record's matrix and vectors for a build (zero values, unit
  // scales) and takes its slots when the pattern changed.
  void StartSolve(FluidConfig& config);
  void BuildGeneralMatrix(FluidConfig& config);
  template <bool kThermal, bool kGradient, bool kVelocity, bool kDensity, bool kCompressible, bool kCoupling>
  void BuildMatrixImpl(FluidConfig& config);
  void StabilizeFluid(int species, int component);
  template <int kComponent>
  void StabilizeFluidImpl(int species);
  void RenormalizeFluid(int species, int component, double c, double d);
  // pressureGradient[.][s] and pressureFactor[s]; velocityGradient[s].
  template <bool kLumped>
  void SolvePressureGrad(int species);
  template <bool kLumped>
  void SolveVelocityGrad(int species);
  // pressureFactor[s] from 1.0, 0.0 on the faces of pressure boundaries
  // crossed against their kind.
  void PressureSwitch(int species);
  template <int kIndex, int kComponent>
  void DispatchSourceAssemblyImpl(FluidConfig& config, int velocityIteration);
  template <SourceLogic kLogic, int kComponent>
  void SourceAssembly(FluidConfig& config, int velocityIteration);

  // RF cycles: the sums over the averaging window of the solutions, of the
  // step source rates (cycleSources) and of the field's potential, and the
  // window before's solution sums for the stability test; the electron sums
  // stay zero without the particle model. cycleLength counts the window's
  // steps. cyclesFinished is the coupled run's end, set with `finished`.
  ParSet cycleAverages, cycleSolutions, cycleWork;
  parvector<double> cyclePotential, cycleElectronDensity, cycleElectronTemperature;
  parvector<double> potential;  // the field's nodal potential, set by the coupling
  // The particle model's electron node density (1/m^3) and temperature (J)
  // on the node layout, set by the coupling before each step while it runs;
  // null without the particle model or an electron species.
  const parvector<double>* electronDensity = nullptr;
  const parvector<double>* electronTemperature = nullptr;
  double cycleStabilityThreshold = 0.05;
  double lastStability = 0.0;  // the last measure of ApproximateStability
  int cycleWriteCounter = 0;
  int cycleFramesWritten = 0;
  bool cyclesFinished = false;
  void UpdateforCycle();
  void CycleMatrices();
  bool ApproximateStability();
  void MoveForward();
  void TestCycleOut();
  void FlushCycletoMain();
  void PrintCycleHeader(int species, int frames);
  void WriteCycleResults(int species);
  static std::string CycleFile(int species);
  // The cycle frames of the schedule: averaging windows it completes, or in
  // coupled mode at most the maximum cycles before each jump.
  int DeclaredCycleFrames() const;
  bool CyclesOn() const { return case_->averagedCycles || case_->coupledCycles; }

  // The schedule's "Dynamic Stepping" lines, kept for the tests and the log.
  std::vector<std::string> stepLines;
  // The switch record (its index) of the last assembly member that ran.
  int lastSourceRecord = -1;
  // Heap bytes of the slot tables, for the memory figures of the benchmarks.
  double SlotBytes() const;

 private:
  // Advances the schedule; true when a step follows.
  bool Advance();
  void Step();
  void FinishSolve(FluidConfig& config, int component, std::vector<double>& b, parvector<double>& x,
                   std::size_t block);
  void DirichletRows(FluidConfig& config);
  void ScaleRows(FluidConfig& config);
  void HaloColumnScales(FluidConfig& config);
  const FluidConfig::HaloColumns& TakeHaloColumns(FluidConfig& config, const init_parvector& layout) const;
  void SetDirichletSources(FluidConfig& config, int block, int component);
  // Solves the consistent mass system for x from the scaled right-hand side
  // b (whose terms' magnitudes sum in squares to `size` on this rank) and
  // unscales it; false (status set) when the solve misses.
  bool ProjectConsistent(parvector<double>& x, std::vector<double>& b, double size, bool pressure, int species);
  // Zeroes a pressure projection at the nodes of bodies without fluid and
  // refreshes the ghosts.
  void FinishProjection(parvector<double>& x, bool pressure);

  // The jump step's start: the cycle means become the solutions and rates.
  void StartJump();
  // Writes the cycle frames (gathered on the control rank) and stops the run
  // naming the file that took none.
  void WriteCycleFrames();
  // The control rank's cycle files, emptied, with their ElmerPost headers;
  // false names the file that does not open.
  bool OpenCycleFiles(std::string& file);
  // One frame per species on the control rank (`write` says whether its
  // file took it); every rank stops naming the first file that took none.
  void AgreeFrames(const std::function<bool(int)>& write, int& written, const char* kind, std::string (*file)(int));
  // The view of `config`'s slots: the node layout's table, taken once per
  // pattern and shared by every one-value record of every species, or the
  // multi-value layout's, whose component columns lie side by side in every
  // row; that one is the node table scaled where the rows list their nodes
  // in the same order (the usual case), its own base table otherwise.
  FluidSlots TakeSlots(const FluidConfig& config);
  AssemblySlots nodeSlots_, blockSlots_;
  int nodeSlotsLayout_ = -1;
  struct BlockSlotsKey {
    int layout = -1, components = 0;
    std::uint64_t build = ~std::uint64_t{0}, nodeBuild = ~std::uint64_t{0};
    std::size_t entries = 0;
    bool operator==(const BlockSlotsKey&) const = default;
  } blockSlotsKey_;
  bool blockSlotsShared_ = false;
  // The velocity build's reads of the old velocity at the entry nodes: per
  // row-term entry, 3 * the node's place in a flat copy of the velocity
  // (each rank's slot in turn, x y z side by side), taken once per pattern;
  // the copy is refreshed per build (TakeVelocityCopy).
  const std::uint32_t* TakeVelocityCopy(std::size_t species, std::size_t components);
  std::vector<std::uint32_t> entryNode_;
  std::vector<std::size_t> entryNodeSlots_;  // per rank: the slot lengths entryNode_ was taken for
  std::uint64_t entryNodeBuild_ = ~std::uint64_t{0};
  std::vector<double> velocityCopy_;
  std::vector<double> tableValues_;  // per source table, its value at the step's time
  std::vector<double> retryRhs_;     // the right-hand side kept for a second solve
  std::array<std::vector<double>, 3> gradientRhs_;
  std::vector<double> gatherBuffer_;
  std::unique_ptr<FluidDomain> ownedDomain_;
  std::unique_ptr<FluidCase> ownedCase_;
  FluidDomain* domain_ = nullptr;
  const FluidCase* case_ = nullptr;
};

}  // namespace tarrow
