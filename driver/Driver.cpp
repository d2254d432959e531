#include "driver/Driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "core/Globals.h"
#include "driver/DriverStatics.h"
#include "driver/ProcessLayout.h"
#include "platform/mpi_wrapper/wmpi.h"

bool kFemStart = false;
double t1 = 0.0;
int ElmerTime1 = 0;
std::ofstream kGlobOut, kGlobROut, kPICOut, kSpaceDuravaOut;
std::array<std::ofstream, 3> kFluxOut;
std::vector<double> nodeCoords;
std::vector<int> elementNodeCounts, elementNodeIds;

namespace tarrow::driver {

const char* CallName(Call c) {
  static const char* const names[] = {
#define TD_NAME(name) #name,
      TD_DRIVER_CALLS(TD_NAME)
#undef TD_NAME
  };
  return names[static_cast<int>(c)];
}

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

bool IsControl() { return kMyRank == kMPIControl; }
bool IsFieldRank() { return kFEMComm != WMPI_COMM_NULL; }

// Every rank learns whether every rank succeeded.
bool AllSucceeded(bool ok) {
  int v = ok ? 1 : 0;
  WMPI_Allreduce(&v, &v, 1, WMPI_INT, WMPI_MIN, WMPI_COMM_WORLD);
  return v == 1;
}

// Every rank takes the control rank's answer.
bool ControlSays(bool ok) {
  int v = ok ? 1 : 0;
  WMPI_Bcast(&v, 1, WMPI_INT, kMPIControl, WMPI_COMM_WORLD);
  return v == 1;
}

double ControlValue(double v, WMPI_Handle comm) {
  WMPI_Bcast(&v, 1, WMPI_DOUBLE, kMPIControl, comm);
  return v;
}

void Both(const std::string& text) {
  *kGCout << text << std::endl;
  if (kConsole != kGCout) *kConsole << text << std::endl;
}

void Framed(const std::string& text) { *kGCout << kRule << "\n" << text << "\n" << kRule << "\n\n"; }

void Trace(const char* label) {
  if (kVERBOSITY > 0) *kGCout << label << "\n";
}

// Opens a text result file empty, then for appending.
void OpenEmptied(std::ofstream& f, const std::string& path) {
  f.close();
  f.open(path, std::ios::out | std::ios::trunc);
  f.close();
  f.open(path, std::ios::out | std::ios::app);
}

class Run {
 public:
  Run(const DriverOptions& o, SolverPort& p) : opt_(o), port_(p) {}
  int Main(int argc, const char* const* argv);

 private:
  std::string Path(const char* name) const { return opt_.dir.empty() ? name : opt_.dir + "/" + name; }
  void Do(Call c, double arg = 0.0) { port_.run(c, arg); }
  double Get(Value v) { return port_.get(v); }
  void Set(Value v, double x) { port_.set(v, x); }

  // A framed stop message on the log and the console, then "Exiting...".
  int Stop(std::initializer_list<std::string> lines, int code, bool exiting = true);
  bool TextResults() const { return (!cs_.hdf5Serial && !cs_.hdf5Parallel) || kElmerOut; }

  int StartUp(int argc, const char* const* argv);
  int ReadRunFiles();
  int ChargingRun();
  int StandaloneTransport();
  int TimeLoop();
  int Step(unsigned stepIndex, double dt, bool& intervalCut);
  void OutputResults(bool withSpaceCharge);
  void DischargeLoop(double esdDt, bool outputStep);
  int Shutdown(bool fieldRun);
  int CommonTail();
  bool EveryRankAgrees(bool ok) { return AllSucceeded(ok); }

  DriverOptions opt_;
  SolverPort& port_;
  CommandLineOptions cmd_;
  RunFileSettings rf_;
  CaseSwitches cs_;
  IntervalSchedule schedule_;
  Clock::time_point start_ = Clock::now();
  unsigned index_ = 0;
  long globalStep_ = 0;
  bool arcsSeen_ = false;
};

int Run::Stop(std::initializer_list<std::string> lines, int code, bool exiting) {
  std::ostringstream text;
  text << "\n" << kRule << "\n";
  for (const auto& l : lines) text << l << "\n";
  text << kRule << "\n";
  Both(text.str());
  if (exiting) Both("Exiting...");
  return code;
}

int Run::StartUp(int argc, const char* const* argv) {
  OSLinux = true;
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  kMPIControl = 0;
  if (opt_.ownStreams) {
    bool opened = ControlSays(tarrow::OpenLogFile(Path("durava.out")));
    if (!opened) {
      if (IsControl()) std::cerr << "Cannot open the log file " << Path("durava.out") << " for writing\n";
      return 1;
    }
  }
  if (IsControl()) *kGCout << kRule << "\nPROCESS INFORMATION\n";
  *kGCout << "Process " << kMyRank << " out of " << kWorldSize << "\n";

  cmd_ = ParseCommandLine(argc, argv);
  if (cmd_.coupled) kQuilletCoupled = true;
  if (cmd_.transportOnly) {
    kG4Standalone = true;
    if (IsControl()) Framed("Running stand-alone particle transport.");
  }
  if (kQuilletCoupled) {
    if (IsControl())
      *kGCout << kRule << "\nQUILLET: ON\n" << kRule << "\nHost: " << cmd_.partnerHost
              << "\nPort: " << cmd_.partnerPort << "\nName: " << cmd_.participantName << "\n";
    port_.createParticipant(cmd_);
  }

  tarrow::driver::DetectMainHost();
  if (IsControl()) {
    *kGCout << kRule << "\nMain Host Computer: " << kMAINProc << "\nWith Processes ID's:\n";
    for (int r : kMAINVec) *kGCout << r << " ";
    *kGCout << "\n";
  }
  if (kWorldSize >= 2 && kMAINVec.size() == 1) {
    Both("Not enough processes allocated to the Main Host Computer.");
    Both("Exiting tarrow_durava...");
    return 1;
  }
  std::string order = MainHostOrderProblem(kMAINVec);
  if (!order.empty()) {
    if (IsControl()) Both(order + "\nExiting tarrow_durava...");
    return 1;
  }
  if (opt_.ownStreams) tarrow::SilenceNonControlRanks();

  *kGCout << kRule << "\n\n";
  start_ = Clock::now();
  *kGCout << kRule << "\nTarrow-Zadizi: Compiled on " << __DATE__ << " at " << __TIME__ << "\n"
          << kRule << "\n\n";
  return 0;
}

int Run::ReadRunFiles() {
  std::ifstream in(Path("globalSim.dat"));
  if (!AllSucceeded(static_cast<bool>(in))) {
    Both("Error opening globalSim.dat");
    Both("globalSim.dat is required to run Tarrow-Zadizi");
    Both("Exiting...");
    return 1;
  }
  RunFileContext ctx{static_cast<int>(kMAINVec.size()), kWorldSize, kQuilletCoupled};
  RunFileResult result = ReadRunFile(in, ctx, rf_, *kGCout);
  if (!AllSucceeded(result.ok)) {
    if (IsControl()) tarrow::LogFatal(result.ok ? "globalSim.dat could not be read on every process" : result.error);
    Both("Exiting...");
    return 1;
  }
  in.close();

  kVERBOSITY = std::max(kVERBOSITY, rf_.verbosity);
  kElmerOut = kElmerOut || rf_.elmerOut;
  kFemStart = rf_.femStart;
  kDeltaOneStep = rf_.deltaOneStep;
  kPlumeSim = rf_.plumeSim;
  kPlumeBarrier = rf_.plumeBarrier;
  kObjCast = rf_.objCast;
  kLocalFEMRank = std::min(rf_.localFEMRank, static_cast<int>(kMAINVec.size()));
  kLocalSRank = std::min(rf_.localSRank, static_cast<int>(kMAINVec.size()));
  kInvertRank = std::min(rf_.invertRank, static_cast<int>(kMAINVec.size()));
  BuildProcessGroups();

  OptionFileSettings options = ReadOptionFiles(opt_.dir, *kGCout);
  port_.storeRunFile(rf_, options);
  return 0;
}

int Run::Main(int argc, const char* const* argv) {
  if (int rc = StartUp(argc, argv)) return rc;
  Trace("Main Test A101");
  Do(Call::ReadFirst);
  Do(Call::NumIInit);
  Trace("Main Test A102");
  if (int rc = ReadRunFiles()) return rc;
  Trace("Main Test A103");
  cs_ = port_.switches();

  if (kObjCast) {
    Trace("Main Test A104");
    Do(Call::SurfInit);
    Do(Call::SurfInitialCallObjectCast);
    Both("Exiting...");
    return 0;
  }
  if (cs_.femSweepMode) {
    Trace("Main Test A105");
    Do(Call::FemSweepsInit);
    Both("Exiting (Sweeps)...");
    return 0;
  }
  return ChargingRun();
}

int Run::StandaloneTransport() {
  kTransportDisableTracking = true;
  kVERBOSITY = 1;
  Trace("G4 Test C102");
  Do(Call::ExtractInit);
  Do(Call::G4InitialCall);
  schedule_ = port_.schedule();
  unsigned index = 0, steps = 0;
  double dt = 0.0;
  TimeManageContext ctx{&schedule_, kQuilletCoupled, false,
                        [this] { return port_.check(Check::PartnerStep); },
                        [this] { return Get(Value::PartnerStepLength); }, [] { return false; }};
  while (TimeManage(ctx, index, dt, steps)) {
    Set(Value::CurrentDt, dt);
    Do(Call::NextRunPrep);
    Do(Call::G4NextRun);
  }
  Trace("G4 Test C105");
  std::ostringstream msg;
  msg << "Finished...total time is " << SecondsSince(start_) << " seconds ";
  Both(msg.str());
  return 0;
}

int Run::ChargingRun() {
  const bool field = IsFieldRank();
  Trace("Main Test B101");
  if (kFemStart) {
    Framed(cs_.fullWave ? "Using FullWave Solver" : "Using Quasistatic Solver");
    Do(Call::FemAllInit);
    Do(Call::G4Init);
    if (kCSRLight) *kGCout << kRule << "\nUsing Broadcast for Transport\n" << kRule << "\n";
    Trace("SubTest AA101");
    Do(Call::GeneralReadCalls);
    cs_ = port_.switches();
    Trace("SubTest AA102");
    if (kG4Standalone) return StandaloneTransport();
    if (cs_.surfaceSync) {
      if (rf_.surfaceChargingOn)
        *kGCout << kRule << "\nSynchronizing Surface Charging and FEM Time Steps\n" << kRule << "\n";
      else
        *kGCout << kRule << "\nWarning: Attempt to synchronize Surface Charging and FEM Time Steps\n"
                << "Using 20 Intervals\n"
                << kRule << "\n";
    }
    if (cs_.evaluateFlux) {
      std::ostringstream m;
      m << "Calculate Particle Flux is ON\nGrid Divisions: " << kXGrid << " " << kYGrid << " " << kZGrid;
      Framed(m.str());
    }
    Trace("SubTest AA103");
    bool filled = port_.check(Check::GeneralFillCalls);
    if (!EveryRankAgrees(filled)) return Stop({"vuzUvoriz Files Quality Checks Failed"}, 1);
    Trace("Main Test B102");
    if (rf_.femSolver && rf_.surfaceChargingOn && cs_.adaptiveMesh) {
      cs_.adaptiveMesh = false;
      Do(Call::ClearAdaptiveMesh);
      Framed("Adaptive Meshing Off");
    }
    if (cs_.adaptiveMesh) {
      Trace("Adaptive Mesh Test AC101");
      Do(Call::ReMeshforAdaptive);
      Trace("Adaptive Mesh Test AC102");
      if (cs_.adaptiveStackUp) {
        Both("Finished Adaptive Mesh, Exiting...");
        return 0;
      }
    }
    Trace("Main Test B103");
    if (field) Do(Call::GeneralInitialMatrices);
    if (rf_.fluidEnabled && field) {
      Trace("Fluid Test E101");
      *kGCout << "Starting Fluid Model...\n";
      Do(Call::FluidNewInit);
      Trace("Fluid Test E102");
      Do(Call::FluidGeneralInitialMatrices);
      Trace("Fluid Test E103");
    }
    Trace("Main Test B104");
    if (field) {
      if (cs_.transportCoupled) Do(Call::MarkMatricesForTransport);
      else if (rf_.picEnabled) Do(Call::MarkMatricesForPic);
      *kGCout << "vuzUvoriz::BuildMatrices()\n";
      Do(Call::GeneralBuildMatrices);
      *kGCout << "\n";
      if (rf_.esdOn) Do(Call::ESDInit);
    }
    Trace("Main Test B105");
  }

  if (kQuilletCoupled) Do(Call::CouplingReadMesh);

  if (rf_.surfaceChargingOn) {
    Trace("Surf Test C106");
    Do(Call::SurfInit);
    bool surfaceOk = ControlSays(port_.check(Check::SurfInitialCall));
    Trace("Surf Test C107");
    if (!surfaceOk) return Stop({"Surface Charging Files Quality Checks Failed"}, 1);
    if (kFemStart) {
      if (cs_.surfaceFieldCoupling && field) {
        if (cs_.fullWave || !cs_.independentSurfDuravaBoundaries) {
          cs_.surfaceFieldCoupling = false;
          Do(Call::ClearSurfaceFieldCoupling);
        } else {
          *kGCout << "\n";
          Framed("vuzUvoriz field coupling is ON");
        }
      }
      *kGCout << "ReadNew::WakeReduce()\n";
      if (field) Do(Call::NodalWakeReduce);
      *kGCout << "ReadNew::IndependentBoundaries()\n";
      if (field) Do(Call::IndependentBoundaries);
    }
    Trace("Surf Test C108");
  }

  if (rf_.femSolver) {
    cs_.surfaceFieldCoupling = true;
    Do(Call::SetSurfaceFieldCoupling);
    if (rf_.surfaceChargingOn) {
      Do(Call::ReMeshforAdaptive);
      Do(Call::ResizeMatrices);
    }
  }

  if (!kFemStart) {
    Trace("Surf Test C110");
    Do(Call::StartSurfRun);
    Do(Call::FinishSurf);
    Do(Call::SurfFinalCall);
    return CommonTail();
  }

  Trace("Main Test B106");
  *kGCout << "vuzUvoriz::GeneralBoundaryChecks()\n";
  bool bounded = field ? port_.check(Check::GeneralBoundaryChecks) : true;
  if (!ControlSays(bounded)) return Stop({"vuzUvoriz Boundary Checks Failed"}, 1);

  Trace("Main Test B107");
  if (cs_.transportCoupled) {
    Do(Call::ExtractInit);
    Trace("G4InitialCall()");
    Do(Call::G4InitialCall);
    if (rf_.surfaceChargingOn) Do(Call::SurfMemorySet);
  } else if (rf_.surfaceChargingOn) {
    Do(Call::SurfMemorySet);
  }
  Trace("Surf Test C112");

  if (IsControl() && TextResults()) {
    OpenEmptied(kGlobOut, Path("vuzUVORIZ_results.dat"));
    if (cs_.transportCoupled) OpenEmptied(kGlobROut, Path("radDURAVA_results.dat"));
    if (rf_.picEnabled) OpenEmptied(kPICOut, Path("picDURAVA_results.dat"));
    if (cs_.evaluateFlux)
      for (int i = 0; i < 3; ++i)
        OpenEmptied(kFluxOut[i], Path(("fluxDURAVA" + std::to_string(i + 1) + "_results.dat").c_str()));
  }
  Trace("Main Test B108");

  if (rf_.picEnabled) {
    Trace("PIC Test D101");
    bool kineticsOk = true, volumesOk = true;
    if (field) {
      Do(Call::PICInit);
      Trace("PIC Test D102");
      if (cs_.kineticSurfaces) {
        *kGCout << "vuzUvoriz::Initializing Surface Kinetics\n";
        Do(Call::SurfKinInit);
        kineticsOk = port_.check(Check::GeneralQualityCheck);
      }
    }
    if (cs_.kineticSurfaces && !EveryRankAgrees(kineticsOk))
      return Stop({"SurfaceKinetics Quality Checks Failed"}, 1);
    Trace("PIC Test D103");
    if (field) volumesOk = port_.check(Check::PicVolumeCheck);
    if (!EveryRankAgrees(volumesOk))
      return Stop({"PIC Volume Definition Check Failed", "Please check durava.call format"}, 1);
  }
  Trace("Main Test B109");

  if (cs_.importFluidRates) {
    Trace("Rate Processing Test G101");
    Do(Call::RatesInit);
    Do(Call::CrossSectionParse);
    Do(Call::FillFluidRates);
    Do(Call::FillDepositionRates);
    if (cs_.ratePreprocess) Do(Call::RatePreProcess);
    Trace("Rate Processing Test G102");
  }

  schedule_ = port_.schedule();
  if (rf_.surfaceChargingOn && cs_.surfaceSync) {
    Trace("Surf Test C114");
    UpdateTimeSteps(port_.surfaceStepLengths(), rf_.surfaceWriteInterval, schedule_);
    port_.setSchedule(schedule_);
    Trace("Surf Test C115");
  }
  std::string problem = ScheduleProblem(schedule_, kQuilletCoupled || cs_.fluidCyclesCoupled);
  if (!EveryRankAgrees(problem.empty()))
    return Stop({"Time Intervals Check Failed", problem.empty() ? "on another process" : problem}, 1);
  Trace("Main Test B110");

  FrameCounts frames = CountFrames(
      schedule_, {cs_.fluidCyclesCoupled, cs_.picDrag, cs_.picDragInterval, cs_.fluidMaxIterations,
                  cs_.fluidIntervalSteps});
  kElmerTotalTimes += frames.field;
  kSElmerTotalTimes += frames.surface;

  if (rf_.picEnabled && field) {
    Trace("PIC Test D104");
    Do(Call::InitialDensity);
    if (kElmerOut) Do(Call::PrintEPICHeader, kElmerTotalTimes);
    Trace("PIC Test D105");
  }
  Trace("Main Test B112");
  if (kElmerOut) {
    Do(Call::PrintElmerHeader, kElmerTotalTimes);
    if (cs_.evaluateFlux)
      for (int i = 0; i < 3; ++i) Do(Call::PrintEFluxHeader, i);
  }
  Trace("SubTest AB101");
  if (cs_.hdf5Parallel) {
    Do(Call::ElementPartitionNodes);
    Do(Call::PrintPreResultsHDF5Parallel);
  } else {
    if (cs_.mappedBFields && field) Do(Call::FemFlushtoMain);
    Do(cs_.hdf5Serial ? Call::PrintPreResultsHDF5 : Call::PrintPreResults);
  }
  Trace("SubTest AB102");
  if ((cs_.picNonlinear || cs_.picBarometric) && IsControl() && TextResults()) {
    kSpaceDuravaOut.close();
    kSpaceDuravaOut.open(Path("spaceDURAVA_results.dat"), std::ios::out | std::ios::trunc);
  }
  Trace("SubTest AB103");
  Do(Call::CouplingRegister);
  Trace("SubTest AB104");
  Do(Call::ResizeSpeciesTables);
  Do(Call::DataResize);
  Trace("SubTest AB105");
  if (kQuilletCoupled) {
    *kGCout << "\n";
    Framed("initializeAnalysis() for Quillet");
    Do(Call::InitializeAnalysis);
  }
  Trace("SubTest AB106");
  Set(Value::StepCounter, 0);
  index_ = 0;
  Trace("SubTest AB107");
  if (cs_.picEmissionSurfaces || cs_.seySurfacesOn) Do(Call::ThetaCDF);
  Trace("SubTest AB108");
  if (cs_.diffuse) Do(Call::CosineCDF);
  Trace("SubTest AB109");
  Trace("SubTest AB110");
  Trace("Main Test B114");

  if (int rc = TimeLoop()) return rc;
  Trace("Main Test B115");
  return Shutdown(true);
}

int Run::TimeLoop() {
  Trace("PIC Test B120");
  TimeManageContext ctx{&schedule_, kQuilletCoupled, cs_.fluidCyclesCoupled,
                        [this] { return port_.check(Check::PartnerStep); },
                        [this] { return Get(Value::PartnerStepLength); },
                        [this] { return Get(Value::FluidCyclesFinished) != 0.0; }};
  double dt = 0.0;
  unsigned steps = 0;
  while (TimeManage(ctx, index_, dt, steps)) {
    if (Get(Value::TimedSwitchOn) != 0.0 && Get(Value::FemTime) >= Get(Value::TimedSwitchEnd))
      Do(Call::ClearTimedSwitch);
    if (kQuilletCoupled) {
      index_ = 1;
      Do(Call::UpdateInputs);
    } else {
      Set(Value::StepCounter, 0);
    }
    if (cs_.fluidCyclesCoupled) {
      index_ = 1;
      Set(Value::FemTime, 0.0);
    }
    Set(Value::CurrentDt, dt);
    bool cut = false;
    for (unsigned i = 0; i < steps && !cut; ++i) {
      if (int rc = Step(i, dt, cut)) return rc;
    }
    if (kQuilletCoupled) Do(Call::CouplingUpdateOut);
    if (cs_.fluidCyclesCoupled) index_ = 0;
  }
  Trace("PIC Test B129");
  return 0;
}

int Run::Step(unsigned stepIndex, double dt, bool& intervalCut) {
  const bool field = IsFieldRank();
  // Mesh motion
  if (cs_.meshMotion && Get(Value::FemTime) >= Get(Value::NextMotionTime)) {
    const std::string stars(34, '*');
    *kGCout << "\n" << stars << "\nCalling Mesh Motion Update\n" << stars << "\n\n";
    Do(Call::ReMeshforMotion);
    Do(Call::NextMotionEvent);
  }
  const long outputNumber = kQuilletCoupled ? 0 : (cs_.surfaceSync ? globalStep_ : static_cast<long>(stepIndex));
  const int writeEvery = schedule_.writeEvery[index_ >= 1 ? index_ - 1 : 0];
  const bool outputStep = IsOutputStep(outputNumber, writeEvery);

  if (rf_.surfaceChargingOn) Set(Value::SurfTime, ControlValue(Get(Value::SurfTime), WMPI_COMM_WORLD));
  Set(Value::FemTime, ControlValue(Get(Value::FemTime), WMPI_COMM_WORLD));

  if (cs_.kineticSurfaces) {
    Trace("Main Test SK201");
    Do(Call::ManageKinetics);
  }
  if (globalStep_ == 0 && cs_.importFluidRates && !(cs_.ecsimModel && !rf_.fluidEnabled)) {
    Trace("Main Test R201");
    Do(Call::CleanContainers);
    Trace("Main Test R202");
    Do(Call::ManageScattering);
    Trace("Main Test R203");
    if (cs_.rateAnalytic) Do(Call::ScatterAnalytic);
    Trace("Main Test R204");
    Do(Call::MergeContainers);
    Trace("Main Test R205");
  }

  if (rf_.surfaceChargingOn) {
    Trace("PIC Test S101");
    while (Get(Value::SurfTime) < Get(Value::FemTime)) {
      const double before = Get(Value::SurfTime);
      Do(Call::SurfNextRun);
      const double after = ControlValue(Get(Value::SurfTime), WMPI_COMM_WORLD);
      Set(Value::SurfTime, after);
      if (!(after > before)) {
        std::ostringstream m;
        m << "The surface charging time stopped advancing at " << after << " s, below the field time "
          << Get(Value::FemTime) << " s";
        return Stop({"Surface Charging Time Step Failed", m.str()}, 1);
      }
    }
  }

  if (rf_.fluidEnabled || cs_.fluidCyclesCoupled) Trace("PIC Test RF101");
  if (rf_.fluidEnabled && Get(Value::FemTime) >= Get(Value::FluidTime)) {
    while (Get(Value::FluidFinished) == 0.0) {
      const double before = Get(Value::FluidTime);
      Do(Call::IterateFluid);
      const double after = Get(Value::FluidTime);
      if (after > Get(Value::FemTime)) break;
      if (!(after > before) && Get(Value::FluidFinished) == 0.0) {
        std::ostringstream m;
        m << "The fluid time stopped advancing at " << after << " s, below the field time "
          << Get(Value::FemTime) << " s";
        return Stop({"Fluid Model Time Step Failed", m.str()}, 1);
      }
    }
    if (cs_.fluidCyclesCoupled) Set(Value::FemSteadyTime, Get(Value::FluidTime));
  } else if (cs_.fluidCyclesCoupled && Get(Value::FluidFinished) == 0.0) {
    Do(Call::IterateFluid);
    Set(Value::FemSteadyTime, Get(Value::FluidTime));
  }
  if (cs_.fluidCyclesCoupled && Get(Value::FluidCyclesFinished) != 0.0) {
    intervalCut = true;
    return 0;
  }

  if (cs_.transportCoupled) {
    Trace("PIC Test B121");
    if (rf_.backgroundFieldOn) Do(Call::G4FieldMap);
    Do(Call::NextRunPrep);
    Do(Call::G4NextRun);
  }

  if (field) {
    if (rf_.esdOn && arcsSeen_) Do(Call::SoftenConductivity);
    if (rf_.picEnabled) {
      Trace("PIC Test B122");
      const auto t0 = Clock::now();
      Do(Call::UpdateNew, dt);
      t1 += SecondsSince(t0);
      Trace("PIC Test B122B");
      // Scientific with four digits, kept on the log from here on.
      *kGCout << kRule << std::scientific;
      kGCout->precision(4);
      *kGCout << "\nTotal PIC Time: " << t1 << "\nPartition: " << tpart << "\nReaction: " << treaction
              << "\nRefresh: " << trefresh << "\nElement Update: " << telupdate
              << "\nParticle Propagate: " << tprop << "\nReflection: " << treflect
              << "\nField Updates: " << tfieldupdates << "\nZadizi Interpolation: " << tscattercharge
              << "\nSheath Processing: " << tsheath << "\n"
              << kRule << "\n\n";
      if (outputStep) {
        Trace("PIC Test B123");
        Do(Call::PICFlushtoMain);
        if (cs_.hdf5Parallel) Do(Call::PrintPICResultsHDF5Parallel);
        else if (IsControl()) Do(cs_.hdf5Serial ? Call::PrintPICResultsHDF5 : Call::PrintPICResults);
        if (cs_.picSheathModel) {
          if (cs_.hdf5Serial) Do(Call::WriteSurfaceResultsHDF5);
          else if (cs_.hdf5Parallel) Do(Call::WriteSurfaceResultsHDF5Parallel);
          else Do(Call::WriteSurfaceResults);
        }
      }
    }
    Trace("PIC Test B124");
    if (!cs_.ecsimModel) {
      if (cs_.fluidConductivity || cs_.picConductivity) Do(Call::UpdateConductivity2);
      if (!rf_.picEnabled) Do(Call::GeneralPotentialSolve, dt);
      if (cs_.surfaceFieldCoupling && rf_.surfaceChargingOn && IsControl()) Do(Call::UpdateSurfaceFields);
    }
    Trace("PIC Test B125");
    bool dischargeLoopRan = false;
    if (rf_.esdOn && Get(Value::FemTime) > rf_.esdDelay && !cs_.fieldsOff) {
      const double esdDt = std::min(rf_.esdSmallDt, dt);
      Do(Call::ResetDischargeMarks);
      Do(Call::DischargePath);
      if (ControlValue(Get(Value::ArcCount), kFEMComm) >= 1) {
        Trace("PIC Test B126");
        DischargeLoop(esdDt, outputStep);
        dischargeLoopRan = true;
      }
    }
    Do(Call::FemPrintResults);
    Trace("PIC Test B127");
    if (outputStep && !dischargeLoopRan) OutputResults(true);
    if (cs_.ricOn && !cs_.fieldsOff) Do(Call::UpdateConductivity);
    Trace("PIC Test B128");
  }
  ++globalStep_;
  return 0;
}

void Run::OutputResults(bool withSpaceCharge) {
  const bool space = withSpaceCharge && (cs_.picNonlinear || cs_.picBarometric);
  if (cs_.hdf5Parallel) {
    Do(Call::PrintResultsHDF5Parallel);
    if (space) Do(Call::PrintSpaceDuravaHDF5Parallel, kElmerTotalTimes);
    if (cs_.evaluateFlux)
      for (int i = 0; i < 3; ++i) Do(Call::PrintFluxValuesHDF5Parallel, i);
    return;
  }
  if (!rf_.surfaceChargingOn) Do(Call::FemFlushtoMain);
  if (!IsControl()) return;
  if (cs_.hdf5Serial) Do(Call::PrintResultsHDF5);
  else if (!cs_.minimalFileWriting) Do(Call::PrintResults);
  if (space) Do(cs_.hdf5Serial ? Call::PrintSpaceDuravaHDF5 : Call::PrintSpaceDurava, kElmerTotalTimes);
  if (cs_.evaluateFlux)
    for (int i = 0; i < 3; ++i) Do(cs_.hdf5Serial ? Call::PrintFluxValuesHDF5 : Call::PrintFluxValues, i);
}

void Run::DischargeLoop(double esdDt, bool outputStep) {
  Do(Call::FemPrintResults);
  if (outputStep) OutputResults(false);
  arcsSeen_ = true;
  Set(Value::StepCounter, 0);
  Do(Call::ManageESD);
  double previous = ControlValue(Get(Value::ArcCount), kFEMComm);
  int settledPasses = -1;  // passes left once the count has repeated
  for (int pass = 1;; ++pass) {
    *kGCout << "Updating Conductivity...\n";
    Do(Call::UpdateConductivity);
    if (cs_.fluidConductivity || cs_.picConductivity) Do(Call::UpdateConductivity2);
    Do(Call::GeneralPotentialSolve, esdDt);
    OutputResults(false);
    Do(Call::FemPrintResults);
    Do(Call::DischargePath);
    Do(Call::ManageESD);
    const double count = ControlValue(Get(Value::ArcCount), kFEMComm);
    if (settledPasses > 0) {
      if (--settledPasses == 0) break;
    } else if (count != previous) {
      previous = count;
    } else {
      settledPasses = 5;
    }
    if (pass >= kMaxDischargePasses) {
      *kGCout << "Discharge loop stopped after " << pass << " passes: the arc count ("
              << count << ") had not settled\n";
      break;
    }
  }
  Do(Call::ClearFieldDischargeSet);
  Do(Call::SoftenConductivity);
}

int Run::Shutdown(bool fieldRun) {
  if (fieldRun) {
    if (TextResults()) {
      kGlobOut.close();
      kGlobROut.close();
    }
    Trace("Main Test B116");
    if (cs_.transportCoupled) {
      Do(Call::G4FinalCall);
      Do(Call::DeleteRunManager);
    }
    Trace("Main Test B117");
    if (rf_.surfaceChargingOn) {
      Do(Call::StartSurfRun);
      Do(Call::FinishSurf);
      Do(Call::SurfFinalCall);
    }
    Trace("Main Test B118");
  }
  return CommonTail();
}

int Run::CommonTail() {
  Trace("SubTest AB112");
  if (rf_.fluidEnabled) Do(Call::FinishFluid);
  Trace("SubTest AB113");
  if (kFemStart) {
    Both("\nFEM Solver Exiting Correctly\n");
    if (kElmerOut && cs_.adaptiveMesh) {
      if (IsFieldRank()) Do(Call::FemFlushtoMain);
      if (IsControl()) {
        OpenEmptied(kGlobOut, Path("vuzUVORIZ_results_final.dat"));
        Do(Call::ResetFieldWriterFirst);
        ElmerTime1 = 0;
        Do(Call::PrintFinalEHeader, 1);
        if (!cs_.minimalFileWriting) Do(Call::PrintResults);
        kGlobOut.close();
      }
    }
    if ((cs_.picNonlinear || cs_.picBarometric) && TextResults() && IsControl()) kSpaceDuravaOut.close();
  }
  Trace("SubTest AB114");
  if (rf_.picEnabled && IsFieldRank()) Do(Call::PICFinalInfo);
  Trace("SubTest AB115");
  if (cs_.kineticSurfaces && cs_.kineticLibrary) {
    Framed("Finializing Surface Kinetics");
    Do(Call::PyrolanFinish);
  }
  Trace("SubTest AB116");
  if (kQuilletCoupled) Do(Call::Disconnect);
  Trace("SubTest AB117");
  if (cs_.circuitModel) Do(Call::ReleaseCircuit);
  Trace("SubTest AB118");
  Trace("Main Test B119");
  *kGCout << kRule << "\nTotal PIC Time " << t1 << "\n" << kRule << "\n\n";
  std::ostringstream msg;
  msg << "Finished...total time is " << SecondsSince(start_) << " seconds ";
  Both(msg.str());
  return 0;
}

}  // namespace

void DeleteSharedMemory() {}
void DeleteSharedMemory(const std::string&) {}

int RunDriver(int argc, const char* const* argv, const DriverOptions& options, SolverPort& port) {
  Run run(options, port);
  int rc = run.Main(argc, argv);
  // Every rank ends on the same code; the log is flushed before MPI ends.
  WMPI_Allreduce(&rc, &rc, 1, WMPI_INT, WMPI_MAX, WMPI_COMM_WORLD);
  kGCout->flush();
  kConsole->flush();
  if (options.ownStreams) tarrow::CloseLogFile();
  return rc;
}

}  // namespace tarrow::driver
