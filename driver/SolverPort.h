// The driver's view of the root object and its solvers: every call the run
// makes into another subsystem, every solver value it reads or writes, and the
// case switches it branches on, go through one table. The program binds it to
// the root object RN; tests bind it to recording doubles.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/RunFile.h"
#include "driver/TimeSchedule.h"

namespace tarrow::driver {

#define TD_DRIVER_CALLS(X)                                                                           \
  /* start-up */                                                                                     \
  X(ReadFirst) X(NumIInit)                                                                           \
  /* object cast, sweeps */                                                                          \
  X(SurfInit) X(SurfInitialCallObjectCast) X(FemSweepsInit)                                          \
  /* field-solver start */                                                                           \
  X(FemAllInit) X(G4Init) X(GeneralReadCalls) X(ClearAdaptiveMesh) X(ReMeshforAdaptive)              \
  X(GeneralInitialMatrices) X(FluidNewInit) X(FluidGeneralInitialMatrices)                           \
  X(MarkMatricesForTransport) X(MarkMatricesForPic) X(GeneralBuildMatrices) X(ESDInit)               \
  /* surface set-up */                                                                               \
  X(ClearSurfaceFieldCoupling) X(SetSurfaceFieldCoupling) X(NodalWakeReduce)                         \
  X(IndependentBoundaries) X(ResizeMatrices) X(StartSurfRun) X(FinishSurf) X(SurfFinalCall)          \
  X(SurfMemorySet)                                                                                   \
  /* transport */                                                                                    \
  X(ExtractInit) X(G4InitialCall) X(NextRunPrep) X(G4NextRun) X(G4FieldMap) X(G4FinalCall)           \
  X(DeleteRunManager)                                                                                \
  /* particle-in-cell, surface chemistry, rates */                                                   \
  X(PICInit) X(SurfKinInit) X(InitialDensity) X(ThetaCDF) X(CosineCDF) X(UpdateNew)                  \
  X(PICFlushtoMain) X(PICFinalInfo) X(RatesInit) X(CrossSectionParse) X(FillFluidRates)              \
  X(FillDepositionRates) X(RatePreProcess) X(CleanContainers) X(ManageScattering)                    \
  X(ScatterAnalytic) X(MergeContainers) X(ManageKinetics) X(PyrolanFinish)                           \
  /* per-step field, fluid, surface, mesh */                                                         \
  X(ReMeshforMotion) X(NextMotionEvent) X(ClearTimedSwitch) X(SurfNextRun) X(IterateFluid)           \
  X(FinishFluid) X(SoftenConductivity) X(UpdateConductivity) X(UpdateConductivity2)                  \
  X(GeneralPotentialSolve) X(UpdateSurfaceFields) X(ResetDischargeMarks) X(ClearFieldDischargeSet)   \
  X(DischargePath) X(ManageESD) X(FemPrintResults) X(FemFlushtoMain)                                 \
  /* result writers */                                                                               \
  X(PrintEPICHeader) X(PrintElmerHeader) X(PrintEFluxHeader) X(ElementPartitionNodes)                \
  X(PrintPreResultsHDF5Parallel) X(PrintPreResultsHDF5) X(PrintPreResults) X(PrintResultsHDF5Parallel) \
  X(PrintSpaceDuravaHDF5Parallel) X(PrintFluxValuesHDF5Parallel) X(PrintResultsHDF5) X(PrintResults) \
  X(PrintSpaceDuravaHDF5) X(PrintSpaceDurava) X(PrintFluxValuesHDF5) X(PrintFluxValues)              \
  X(PrintPICResultsHDF5Parallel) X(PrintPICResultsHDF5) X(PrintPICResults)                           \
  X(WriteSurfaceResultsHDF5) X(WriteSurfaceResultsHDF5Parallel) X(WriteSurfaceResults)               \
  X(ResetFieldWriterFirst) X(PrintFinalEHeader)                                                      \
  /* exchange buffers, co-simulation, circuit */                                                     \
  X(ResizeSpeciesTables) X(DataResize) X(CouplingReadMesh) X(CouplingRegister)                       \
  X(InitializeAnalysis) X(UpdateInputs) X(CouplingUpdateOut) X(Disconnect) X(ReleaseCircuit)

enum class Call {
#define TD_ENUM(name) name,
  TD_DRIVER_CALLS(TD_ENUM)
#undef TD_ENUM
};

const char* CallName(Call c);

// Calls that report success or failure.
enum class Check {
  GeneralFillCalls,
  SurfInitialCall,
  GeneralBoundaryChecks,
  GeneralQualityCheck,
  PicVolumeCheck,  // the particle volumes of the case fit the species
  PartnerStep,     // the co-simulation partner has another step
};

// Solver values the time loop reads or writes.
enum class Value {
  FemTime,
  TimedSwitchOn,
  TimedSwitchEnd,
  StepCounter,
  SurfTime,
  FluidTime,
  FluidFinished,
  FluidCyclesFinished,
  FemSteadyTime,
  ArcCount,
  CurrentDt,
  NextMotionTime,  // time of the next mesh-motion event; infinite when none is left
  PartnerStepLength,
};

// Switches of "durava.call" (and of the set-up) that the driver branches on.
struct CaseSwitches {
  bool femSweepMode = false;
  bool fullWave = false;
  bool fieldsOff = false;
  bool surfaceSync = false;
  bool evaluateFlux = false;
  bool transportCoupled = false;
  bool adaptiveMesh = false;
  bool adaptiveStackUp = false;
  bool hdf5Serial = false;
  bool hdf5Parallel = false;
  bool minimalFileWriting = false;
  bool mappedBFields = false;
  bool picNonlinear = false;
  bool picBarometric = false;
  bool kineticSurfaces = false;
  bool kineticLibrary = false;
  bool importFluidRates = false;
  bool ratePreprocess = false;
  bool rateAnalytic = false;
  bool fluidCyclesCoupled = false;
  int fluidMaxIterations = 0;
  std::vector<int> fluidIntervalSteps;
  bool picDrag = false;
  int picDragInterval = 1;
  bool surfaceFieldCoupling = false;
  bool independentSurfDuravaBoundaries = false;
  bool ecsimModel = false;
  bool fluidConductivity = false;
  bool picConductivity = false;
  bool picSheathModel = false;
  bool picEmissionSurfaces = false;  // thermionic, field-emission or space-charge-limited
  bool seySurfacesOn = false;
  bool diffuse = false;
  bool circuitModel = false;
  bool meshMotion = false;
  bool ricOn = false;
};

struct SolverPort {
  // The argument is the step length of the calls that take one
  // (GeneralPotentialSolve, UpdateNew), the file index of the flux writers,
  // the frame count of the headers, and 0 otherwise.
  std::function<void(Call, double)> run;
  std::function<bool(Check)> check;
  std::function<double(Value)> get;
  std::function<void(Value, double)> set;
  std::function<CaseSwitches()> switches;
  std::function<IntervalSchedule()> schedule;
  std::function<void(const IntervalSchedule&)> setSchedule;
  std::function<std::vector<double>()> surfaceStepLengths;
  // Stores the run-file and option-file values into the root object.
  std::function<void(const RunFileSettings&, const OptionFileSettings&)> storeRunFile;
  std::function<void(const CommandLineOptions&)> createParticipant;
};

// The port over the root object RN.
SolverPort RootObjectPort();

}  // namespace tarrow::driver
