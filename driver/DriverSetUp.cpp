#include <sstream>
#include <vector>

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
    // A surface result that could not be written ends the run here.
    if (auto rc = Stopped()) return *rc;
    return CommonTail();
  }
  if (auto rc = SetUpModels()) return *rc;
  // A failed model set-up stops every rank before a result file is opened.
  if (auto rc = Stopped()) return *rc;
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
  Framed(F().fullWave ? "Using FullWave Solver" : "Using Quasistatic Solver");
  Do(Call::FemAllInit);
  Do(Call::G4Init);
  if (kCSRLight) *kGCout << kRule << "\nUsing Broadcast for Transport\n" << kRule << "\n";
  Trace("SubTest AA101");
  Do(Call::GeneralReadCalls);
  if (auto rc = RefuseUnbuilt(Stage::CaseFile)) return rc;
  if (auto rc = Stopped()) return rc;
  Trace("SubTest AA102");
  if (kG4Standalone) return StandaloneTransport();
  if (C().surfaceSync) {
    if (D().surfaceChargingOn)
      *kGCout << kRule << "\nSynchronizing Surface Charging and FEM Time Steps\n" << kRule << "\n";
    else
      *kGCout << kRule << "\nWarning: Attempt to synchronize Surface Charging and FEM Time Steps\n"
              << "Using 20 Intervals\n"
              << kRule << "\n";
  }
  if (C().evaluateFlux) {
    std::ostringstream m;
    m << "Calculate Particle Flux is ON\nGrid Divisions: " << kXGrid << " " << kYGrid << " " << kZGrid;
    Framed(m.str());
  }
  Trace("SubTest AA103");
  if (auto rc = StopOn(FailedCheck(port_.check(Check::GeneralFillCalls), "vuzUvoriz Files Quality Checks Failed")))
    return rc;
  Trace("Main Test B102");
  if (port_.solverBase->femSolver && D().surfaceChargingOn && C().adaptiveMesh) {
    C().adaptiveMesh = false;
    Framed("Adaptive Meshing Off");
  }
  if (C().adaptiveMesh) {
    Trace("Adaptive Mesh Test AC101");
    if (auto rc = StopOn(FailedCheck(port_.check(Check::ReMeshforAdaptive), "Adaptive Remeshing Failed"))) return rc;
    Trace("Adaptive Mesh Test AC102");
    if (C().adaptiveStackUp) {
      Both("Finished Adaptive Mesh, Exiting...");
      return 0;
    }
  }
  Trace("Main Test B103");
  if (field) Do(Call::GeneralInitialMatrices);
  // Without particles the rate files are read before the fluid model opens
  // its result files, so a bad file leaves an earlier run's results alone;
  // after the field's set-up, whose conductivity has no rates yet.
  if (C().importFluidRates && !D().picEnabled) {
    ReadRateFiles();
    if (auto rc = Stopped()) return rc;
  }
  if (D().fluidEnabled && field) {
    Trace("Fluid Test E101");
    *kGCout << "Starting Fluid Model...\n";
    Do(Call::FluidNewInit);
    Trace("Fluid Test E102");
    Do(Call::FluidGeneralInitialMatrices);
    Trace("Fluid Test E103");
  }
  Trace("Main Test B104");
  if (field) {
    if (C().transportCoupled) Do(Call::MarkMatricesForTransport);
    else if (D().picEnabled) Do(Call::MarkMatricesForPic);
    *kGCout << "vuzUvoriz::BuildMatrices()\n";
    Do(Call::GeneralBuildMatrices);
    *kGCout << "\n";
  }
  if (auto rc = Stopped()) return rc;
  if (field && D().esdOn) Do(Call::ESDInit);
  Trace("Main Test B105");
  return std::nullopt;
}

// The surface model's set-up and its coupling to the field solver.
std::optional<int> Run::SetUpSurface() {
  const bool field = IsFieldRank();
  if (kQuilletCoupled) {
    Do(Call::CouplingReadMesh);
    if (auto rc = Stopped()) return rc;
  }

  if (D().surfaceChargingOn) {
    Trace("Surf Test C106");
    Do(Call::SurfInit);
    const RunStatus surface = port_.check(Check::SurfInitialCall);
    Trace("Surf Test C107");
    // The coupling decision, the wake reduction and the surface matching run
    // (and log) before a failed surface check stops the run.
    if (kFemStart) {
      if (D().surfaceFieldCoupling && field) {
        if (F().fullWave || !C().independentSurfDuravaBoundaries) {
          D().surfaceFieldCoupling = false;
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
    // The control rank's answer holds.
    if (auto rc = StopOn(FailedCheck(IsControl() ? surface : RunStatus{}, "Surface Charging Files Quality Checks Failed")))
      return rc;
    Trace("Surf Test C108");
  }

  if (port_.solverBase->femSolver) {
    D().surfaceFieldCoupling = true;
    if (D().surfaceChargingOn) {
      if (auto rc = StopOn(FailedCheck(port_.check(Check::ReMeshforAdaptive), "Adaptive Remeshing Failed"))) return rc;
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
  const RunStatus bounded = field ? port_.check(Check::GeneralBoundaryChecks) : RunStatus{};
  // The control rank's answer holds.
  if (auto rc = StopOn(FailedCheck(IsControl() ? bounded : RunStatus{}, "vuzUvoriz Boundary Checks Failed"))) return rc;

  Trace("Main Test B107");
  if (C().transportCoupled) {
    Do(Call::ExtractInit);
    if (auto rc = Stopped()) return rc;
    Trace("G4InitialCall()");
    Do(Call::G4InitialCall);
    if (auto rc = Stopped()) return rc;
    if (D().surfaceChargingOn) Do(Call::SurfMemorySet);
  } else if (D().surfaceChargingOn) {
    Do(Call::SurfMemorySet);
  }
  Trace("Surf Test C112");

  Trace("Main Test B108");

  if (D().picEnabled) {
    Trace("PIC Test D101");
    RunStatus kinetics, volumes;
    if (field) {
      Do(Call::PICInit);
      Trace("PIC Test D102");
      if (C().kineticSurfaces) {
        *kGCout << "vuzUvoriz::Initializing Surface Kinetics\n";
        Do(Call::SurfKinInit);
        kinetics = port_.check(Check::GeneralQualityCheck);
      }
    }
    if (C().kineticSurfaces)
      if (auto rc = StopOn(FailedCheck(kinetics, "SurfaceKinetics Quality Checks Failed"))) return rc;
    Trace("PIC Test D103");
    if (field) volumes = port_.check(Check::PicVolumeCheck);
    if (auto rc = StopOn(FailedCheck(volumes, "PIC Volume Definition Check Failed"))) return rc;
  }
  Trace("Main Test B109");

  // With particles the readers need the particle species set up above.
  if (C().importFluidRates && D().picEnabled) ReadRateFiles();

  return std::nullopt;
}

void Run::ReadRateFiles() {
  Trace("Rate Processing Test G101");
  Do(Call::RatesInit);
  Do(Call::CrossSectionParse);
  Do(Call::FillFluidRates);
  Do(Call::FillDepositionRates);
  if (C().ratePreprocess) Do(Call::RatePreProcess);
  Trace("Rate Processing Test G102");
}

// The intervals the loop runs and the frames the result headers announce.
std::optional<int> Run::SetUpSchedule() {
  schedule_ = CaseSchedule();
  if (D().surfaceChargingOn && C().surfaceSync) {
    Trace("Surf Test C114");
    UpdateTimeSteps(port_.surfaceStepLengths(), D().surfaceWriteInterval, schedule_);
    StoreSchedule(schedule_);
    Trace("Surf Test C115");
  }
  std::string problem = ScheduleProblem(schedule_, kQuilletCoupled || C().fluidCyclesCoupled);
  if (auto rc = StopOn(FailedIf(!problem.empty(), "Time Intervals Check Failed\n" + problem))) return rc;
  Trace("Main Test B110");

  FrameCounts frames = CountFrames(
      schedule_, {C().surfaceSync && !kQuilletCoupled, C().fluidCyclesCoupled, C().picDrag, C().picDragInterval,
                  C().fluidMaxIterations, C().fluidIntervalSteps, C().picFlux});
  problem = FrameCountProblem(frames, kElmerTotalTimes, kSElmerTotalTimes);
  if (auto rc = StopOn(FailedIf(!problem.empty(), "Time Intervals Check Failed\n" + problem))) return rc;
  kElmerTotalTimes += static_cast<int>(frames.field);
  kSElmerTotalTimes += static_cast<int>(frames.surface);

  return std::nullopt;
}

// The text result files of the run, with their streams; the space-charge
// file is kept open rather than reopened for appending.
std::vector<Run::ResultFile> Run::TextResultFiles() {
  std::vector<ResultFile> files;
  if (!IsControl() || !TextResults()) return files;
  files.push_back({&kGlobOut, "vuzUVORIZ_results.dat", true});
  if (C().transportCoupled) files.push_back({&kGlobROut, "radDURAVA_results.dat", true});
  if (D().picEnabled) files.push_back({&kPICOut, "picDURAVA_results.dat", true});
  if (C().evaluateFlux)
    for (int i = 0; i < 3; ++i)
      files.push_back({&kFluxOut[i], "fluxDURAVA" + std::to_string(i + 1) + "_results.dat", true});
  if (C().picNonlinear || C().picBarometric) files.push_back({&kSpaceDuravaOut, "spaceDURAVA_results.dat", false});
  return files;
}

// Runs after every check that can stop the run, so a failing case leaves the
// results of an earlier run as they were; and every file must open for
// appending, which keeps its content, before any of them is emptied.
std::optional<int> Run::OpenTextResults() {
  resultsStarted_ = true;
  const std::vector<ResultFile> files = TextResultFiles();
  for (const ResultFile& r : files) {
    std::ofstream probe(Path(r.name.c_str()), std::ios::out | std::ios::app);
    if (!probe.is_open()) {
      unopened_ = r.name;
      break;
    }
  }
  if (auto rc = ResultFilesOpen()) return rc;
  for (const ResultFile& r : files) {
    if (r.append) {
      OpenResult(*r.stream, r.name);
    } else {
      r.stream->close();
      r.stream->open(Path(r.name.c_str()), std::ios::out | std::ios::trunc);
      if (!r.stream->is_open() && unopened_.empty()) unopened_ = r.name;
    }
  }
  return ResultFilesOpen();
}

void Run::OpenResult(std::ofstream& f, const std::string& name) {
  if (!OpenEmptied(f, Path(name.c_str())) && unopened_.empty()) unopened_ = name;
}

std::optional<int> Run::ResultsWritten() {
  return StopOn(FailedCheck(port_.check(Check::ResultsWritten), "Result Writing Failed"));
}

std::optional<int> Run::ResultFilesOpen() {
  // Only the control rank opens them.
  return StopOn(FailedIf(IsControl() && !unopened_.empty(), Path(unopened_.c_str()) + " cannot be opened for writing"));
}

// Result headers, pre-results, exchange buffers and the last set-up steps.
std::optional<int> Run::SetUpOutput() {
  const bool field = IsFieldRank();
  // The particle set-up still checks case lines and files (its sheath models,
  // their rate tables): a failure stops every rank before a result file or a
  // plot file is touched.
  if (D().picEnabled) {
    Trace("PIC Test D104");
    if (field) Do(Call::InitialDensity);
    if (auto rc = Stopped()) return rc;
  }
  if (auto rc = OpenTextResults()) return rc;
  if (D().picEnabled || D().fluidEnabled) {
    if (field) Do(Call::OpenModelResults);
    if (auto rc = Stopped()) return rc;
  }
  if (D().picEnabled && field) {
    if (kElmerOut) port_.writeFrames(FrameCall::PrintEPICHeader, kElmerTotalTimes);
    Trace("PIC Test D105");
  }
  Trace("Main Test B112");
  if (kElmerOut) {
    port_.writeFrames(FrameCall::PrintElmerHeader, kElmerTotalTimes);
    if (C().evaluateFlux)
      for (int i = 0; i < 3; ++i) port_.printEFluxHeader(kElmerTotalTimes, i);
  }
  Trace("SubTest AB101");
  if (C().hdf5Serial || C().hdf5Parallel) {
    // A deflate level HDF5 refuses, or a result path held by something that is
    // not a writable file, would lose every result of the run: stop now.
    const bool writes = C().hdf5Parallel ? field : IsControl();
    if (auto rc = StopOn(FailedCheck(writes ? port_.check(Check::ResultSettings) : RunStatus{},
                                     "Result File Settings Check Failed")))
      return rc;
  }
  if (C().hdf5Parallel) {
    if (field) {
      Do(Call::ElementPartitionNodes);
      Do(Call::PrintPreResultsHDF5Parallel);
    }
  } else {
    if (C().mappedBFields && field) Do(Call::FemFlushtoMain);
    Do(C().hdf5Serial ? Call::PrintPreResultsHDF5 : Call::PrintPreResults);
  }
  Trace("SubTest AB102");
  if (auto rc = ResultsWritten()) return rc;
  Trace("SubTest AB103");
  Do(Call::CouplingRegister);
  if (kQuilletCoupled)
    if (auto rc = Stopped()) return rc;
  Trace("SubTest AB104");
  Do(Call::ResizeSpeciesTables);
  Do(Call::DataResize);
  Trace("SubTest AB105");
  if (kQuilletCoupled) {
    *kGCout << "\n";
    Framed("initializeAnalysis() for Quillet");
    Do(Call::InitializeAnalysis);
    if (auto rc = Stopped()) return rc;
  }
  Trace("SubTest AB106");
  port_.setCount(Count::StepCounter, 0);
  index_ = 0;
  Trace("SubTest AB107");
  if (C().picEmissionSurfaces || !C().sclSurfaces.empty() || C().seySurfacesOn) Do(Call::ThetaCDF);
  Trace("SubTest AB108");
  if (C().diffuse) Do(Call::CosineCDF);
  Trace("SubTest AB109");
  Trace("SubTest AB110");
  Trace("Main Test B114");
  return std::nullopt;
}

}  // namespace tarrow::driver::detail
