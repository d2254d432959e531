#include <sstream>

#include "core/Globals.h"
#include "driver/DriverRun.h"
#include "driver/DriverStatics.h"

namespace tarrow::driver::detail {

int Run::ChargingRun() {
  Trace("Main Test B101");
  if (kFemStart) {
    if (auto rc = StartFieldSolver()) return *rc;
  }
  if (auto rc = SetUpSurface()) return *rc;
  if (!kFemStart) {
    Trace("Surf Test C110");
    Do(Call::StartSurfRun);
    Do(Call::FinishSurf);
    Do(Call::SurfFinalCall);
    return CommonTail();
  }
  if (auto rc = SetUpModels()) return *rc;
  if (auto rc = SetUpSchedule()) return *rc;
  if (auto rc = SetUpOutput()) return *rc;
  if (int rc = TimeLoop()) return rc;
  Trace("Main Test B115");
  return Shutdown(true);
}

// The field solver's start, its matrices and the models built on them; the
// stand-alone transport and the stop after adaptive remeshing end here.
std::optional<int> Run::StartFieldSolver() {
  const bool field = IsFieldRank();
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
  if (!AllSucceeded(filled)) return Stop({"vuzUvoriz Files Quality Checks Failed"}, 1);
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
  return std::nullopt;
}

// The surface model's set-up and its coupling to the field solver.
std::optional<int> Run::SetUpSurface() {
  const bool field = IsFieldRank();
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

  return std::nullopt;
}

// Boundary checks, transport, text result files, particle-in-cell and rates.
std::optional<int> Run::SetUpModels() {
  const bool field = IsFieldRank();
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
    OpenResult(kGlobOut, "vuzUVORIZ_results.dat");
    if (cs_.transportCoupled) OpenResult(kGlobROut, "radDURAVA_results.dat");
    if (rf_.picEnabled) OpenResult(kPICOut, "picDURAVA_results.dat");
    if (cs_.evaluateFlux)
      for (int i = 0; i < 3; ++i) OpenResult(kFluxOut[i], "fluxDURAVA" + std::to_string(i + 1) + "_results.dat");
  }
  if (auto rc = ResultFilesOpen()) return rc;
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
    if (cs_.kineticSurfaces && !AllSucceeded(kineticsOk))
      return Stop({"SurfaceKinetics Quality Checks Failed"}, 1);
    Trace("PIC Test D103");
    if (field) volumesOk = port_.check(Check::PicVolumeCheck);
    if (!AllSucceeded(volumesOk))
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

  return std::nullopt;
}

// The intervals the loop runs and the frames the result headers announce.
std::optional<int> Run::SetUpSchedule() {
  schedule_ = port_.schedule();
  if (rf_.surfaceChargingOn && cs_.surfaceSync) {
    Trace("Surf Test C114");
    UpdateTimeSteps(port_.surfaceStepLengths(), rf_.surfaceWriteInterval, schedule_);
    port_.setSchedule(schedule_);
    Trace("Surf Test C115");
  }
  std::string problem = ScheduleProblem(schedule_, kQuilletCoupled || cs_.fluidCyclesCoupled);
  if (!AllSucceeded(problem.empty()))
    return Stop({"Time Intervals Check Failed", problem.empty() ? "on another process" : problem}, 1);
  Trace("Main Test B110");

  FrameCounts frames = CountFrames(
      schedule_, {cs_.surfaceSync && !kQuilletCoupled, cs_.fluidCyclesCoupled, cs_.picDrag, cs_.picDragInterval,
                  cs_.fluidMaxIterations, cs_.fluidIntervalSteps});
  kElmerTotalTimes += frames.field;
  kSElmerTotalTimes += frames.surface;

  return std::nullopt;
}

void Run::OpenResult(std::ofstream& f, const std::string& name) {
  if (!OpenEmptied(f, Path(name.c_str())) && unopened_.empty()) unopened_ = name;
}

std::optional<int> Run::ResultFilesOpen() {
  if (ControlSays(unopened_.empty())) return std::nullopt;
  return Stop({(unopened_.empty() ? std::string("A result file") : Path(unopened_.c_str())) +
               " cannot be opened for writing"},
              1);
}

// Result headers, pre-results, exchange buffers and the last set-up steps.
std::optional<int> Run::SetUpOutput() {
  const bool field = IsFieldRank();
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
    if (!kSpaceDuravaOut.is_open() && unopened_.empty()) unopened_ = "spaceDURAVA_results.dat";
  }
  if (auto rc = ResultFilesOpen()) return rc;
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
  return std::nullopt;
}

}  // namespace tarrow::driver::detail
