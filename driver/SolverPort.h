// The driver's view of the root object and its solvers. Every call the run
// makes into another subsystem and every solver value it reads or writes goes
// through this port, each with its own type; the case and run-file switches
// the driver branches on it reads, and writes, where they live: in the records
// the port names. The program binds the port to its root object
// (root/RootObjectPort.h); tests bind it to recording doubles and records of
// their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/CaseInputRecord.h"
#include "core/FirstPassRecord.h"
#include "core/RunStatus.h"
#include "driver/CommandLine.h"
#include "driver/DriverRecord.h"
#include "driver/RunFile.h"
#include "driver/TimeSchedule.h"
#include "linalg/FemMatrix.h"

namespace tarrow::driver {

// Calls without arguments.
#define TD_DRIVER_CALLS(X)                                                                           \
  /* start-up */                                                                                     \
  X(ReadFirst) X(NumIInit)                                                                           \
  /* object cast, sweeps */                                                                          \
  X(SurfInit) X(SurfInitialCallObjectCast) X(FemSweepsInit)                                          \
  /* field-solver start */                                                                           \
  X(FemAllInit) X(G4Init) X(GeneralReadCalls)                                                        \
  X(GeneralInitialMatrices) X(FluidNewInit) X(FluidGeneralInitialMatrices) X(OpenModelResults)       \
  X(MarkMatricesForTransport) X(MarkMatricesForPic) X(GeneralBuildMatrices) X(ESDInit)               \
  /* surface set-up */                                                                               \
  X(NodalWakeReduce) X(IndependentBoundaries) X(ResizeMatrices) X(StartSurfRun) X(FinishSurf)        \
  X(SurfFinalCall) X(SurfMemorySet)                                                                  \
  /* transport */                                                                                    \
  X(ExtractInit) X(G4InitialCall) X(NextRunPrep) X(G4NextRun) X(G4FieldMap) X(G4FinalCall)           \
  X(DeleteRunManager)                                                                                \
  /* particle-in-cell, surface chemistry, rates */                                                   \
  X(PICInit) X(SurfKinInit) X(InitialDensity) X(ThetaCDF) X(CosineCDF)                               \
  X(PICFlushtoMain) X(PICFinalInfo) X(RatesInit) X(CrossSectionParse) X(FillFluidRates)              \
  X(FillDepositionRates) X(RatePreProcess) X(CleanContainers) X(ManageScattering)                    \
  X(ScatterAnalytic) X(MergeContainers) X(PyrolanFinish)                                             \
  /* per-step field, fluid, surface, mesh */                                                         \
  X(ReMeshforMotion) X(NextMotionEvent) X(ClearTimedSwitch) X(SurfNextRun) X(IterateFluid)           \
  X(FinishFluid) X(SoftenConductivity) X(UpdateConductivity) X(UpdateConductivity2)                  \
  X(UpdateSurfaceFields) X(ResetDischargeMarks) X(ClearFieldDischargeSet)                            \
  X(DischargePath) X(ManageESD) X(FemPrintResults) X(FemFlushtoMain)                                 \
  /* result writers */                                                                               \
  X(ElementPartitionNodes) X(PrintPreResultsHDF5Parallel) X(PrintPreResultsHDF5) X(PrintPreResults)  \
  X(PrintResultsHDF5Parallel) X(PrintResultsHDF5) X(PrintResults)                                    \
  X(PrintPICResultsHDF5Parallel) X(PrintPICResultsHDF5) X(PrintPICResults)                           \
  X(WriteSurfaceResultsHDF5) X(WriteSurfaceResultsHDF5Parallel) X(WriteSurfaceResults)               \
  X(ResetFieldWriterFirst)                                                                           \
  /* exchange buffers, co-simulation, circuit */                                                     \
  X(ResizeSpeciesTables) X(DataResize) X(CouplingReadMesh) X(CouplingRegister)                       \
  X(InitializeAnalysis) X(UpdateInputs) X(CouplingUpdateOut) X(Disconnect) X(ReleaseCircuit)

// Calls that take the step length (s).
#define TD_STEP_CALLS(X) X(GeneralPotentialSolve) X(UpdateNew) X(ManageKinetics)

// Writers that announce a frame count in their header (the space-charge
// writers write their header on their first call).
#define TD_FRAME_CALLS(X)                                                                            \
  X(PrintEPICHeader) X(PrintElmerHeader) X(PrintFinalEHeader) X(PrintSpaceDurava)                    \
  X(PrintSpaceDuravaHDF5) X(PrintSpaceDuravaHDF5Parallel)

// Writers of one flux file, table 0, 1 or 2.
#define TD_FLUX_CALLS(X) X(PrintFluxValues) X(PrintFluxValuesHDF5) X(PrintFluxValuesHDF5Parallel)

#define TD_ENUM(name) name,
enum class Call { TD_DRIVER_CALLS(TD_ENUM) };
enum class StepCall { TD_STEP_CALLS(TD_ENUM) };
enum class FrameCall { TD_FRAME_CALLS(TD_ENUM) };
enum class FluxCall { TD_FLUX_CALLS(TD_ENUM) };
#undef TD_ENUM

const char* CallName(Call c);
const char* CallName(StepCall c);
const char* CallName(FrameCall c);
const char* CallName(FluxCall c);

// Calls that report success or failure.
enum class Check {
  GeneralFillCalls,
  SurfInitialCall,
  GeneralBoundaryChecks,
  GeneralQualityCheck,
  PicVolumeCheck,  // the particle volumes of the case fit the species
  ResultSettings,  // the HDF5 deflate level and result path are usable
  ResultsWritten,  // this rank's result writers have not failed
  ReMeshforAdaptive,  // the adaptive remeshing ran and wrote its files
  MeshMotion,      // the last mesh motion was completed on this rank
};

// Switches that solvers hold.
enum class Flag {
  TimedSwitchOn,        // the field solver's timed switch
  FluidFinished,        // the fluid model has run its last interval
  FluidCyclesFinished,  // the fluid RF cycles are done
  KineticLibrary,       // surface chemistry runs on the outside kinetics library
  RateAnalytic,         // the rates ask for the analytic scattering step
  RicOn,                // the transport extraction asks for conductivity updates
};

// Times of the solvers, seconds.
enum class Time {
  FemTime,
  TimedSwitchEnd,
  SurfTime,
  FluidTime,
  FemSteadyTime,
  CurrentDt,
  NextMotionTime,  // time of the next mesh-motion event; infinite when none is left
  PartnerStepLength,
};

// Counts of the solvers.
enum class Count {
  StepCounter,  // the field solver's
  ArcCount,     // arcs the last discharge-path search found
};

// Where a run stops for a model that is not built: after the run file (with
// the first pass), and after the full keyword pass.
enum class Stage { RunFile, CaseFile };

struct SolverPort {
  // The owners of the switches, schedules and run-file values the driver uses.
  CaseInputRecord* caseInput = nullptr;
  FirstPassRecord* firstPass = nullptr;
  DriverRecord* driver = nullptr;
  FemMatrix* solverBase = nullptr;  // the case's solver settings ("FEMSOLVER")

  std::function<void(Call)> run;
  std::function<void(StepCall, double dt)> step;
  std::function<void(FrameCall, int frames)> writeFrames;
  std::function<void(FluxCall, int table)> writeFlux;
  std::function<void(int frames, int table)> printEFluxHeader;
  // This rank's answer: ok, or failed with the cause, naming the file, line
  // or rank, that the driver's stop prints under the check's own header.
  std::function<RunStatus(Check)> check;
  // Collective with the co-simulation partner: it has another step.
  std::function<bool()> partnerStep;
  std::function<bool(Flag)> flag;
  std::function<double(Time)> time;
  std::function<void(Time, double)> setTime;
  std::function<int(Count)> count;
  std::function<void(Count, int)> setCount;
  // The first model this run asks for that the program does not build yet,
  // as "... is not built yet" naming the line that asked; empty when none.
  std::function<std::string(Stage)> unbuilt;
  // Why this rank cannot go on, whichever subsystem found it: a case error
  // of a solver's set-up, an unsolvable matrix, a missed tolerance, a refused
  // transport input, a failed co-simulation; naming the file and line or the
  // node, and ok while the run can go on. The driver agrees on it with every
  // rank at its stop points and stops them all on it.
  std::function<RunStatus()> status;
  std::function<std::vector<double>()> surfaceStepLengths;
  // The option files' values for the solvers that own them.
  std::function<void(const OptionFileSettings&)> storeOptions;
  std::function<void(const CommandLineOptions&)> createParticipant;
};

}  // namespace tarrow::driver
