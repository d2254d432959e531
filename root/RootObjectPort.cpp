// The driver's port bound to a root object (the program's RN or a test's own). Every call is bound here,
// each switch lists every value (a new one does not build without its
// binding); calls of solvers that are not built yet do nothing, and a run
// that asks for such a solver stops before the loop (Unbuilt below).
#include <algorithm>
#include <limits>
#include <ostream>
#include <sstream>

#include "circuit/CircuitAll.h"
#include "core/Globals.h"
#include "driver/Coupling.h"
#include "driver/DriverStatics.h"
#include "driver/ExchangeBuffers.h"
#include "driver/ProcessLayout.h"
#include "fem/ESD.h"
#include "fem/FemAll.h"
#include "fem/FemSweeps.h"
#include "plasma/FluidBinding.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/PICBinding.h"
#include "plasma/PICMomentBinding.h"
#include "plasma/PICResultsBinding.h"
#include "plasma/PICStepBinding.h"
#include "plasma/RateCoefficients.h"
#include "plasma/RateFiles.h"
#include "plasma/Rates.h"
#include "plasma/RatesBinding.h"
#include "root/CouplingRoot.h"
#include "root/KineticsBinding.h"
#include "root/ReadNew.h"
#include "root/RootObjectPort.h"
#include "root/SurfaceRoot.h"
#include "root/TransportBinding.h"
#include "surface/MeshInitialize.h"
#include "surface/SurfControl.h"
#include "transport/Extract.h"
#include "transport/G4Control.h"

namespace tarrow::driver {

namespace {

ExchangeBuffers RootBuffers(ReadNew& rn) {
  return {&rn.coupleEField,  &rn.coupleBField,   &rn.coupleDensity,  &rn.coupleTemperature, &rn.coupleMobility,
          &rn.coupleMomentum, &rn.fluidRfFirst, &rn.fluidRfSecond, &rn.fluidRfVector};
}

ExchangeModels RootModels(const ReadNew& rn) { return {kQuilletCoupled, rn.vuzUvorizOn, rn.picEnabled, rn.fluidEnabled}; }

// ---- rates ----
tarrow::RateSpecies RateSpeciesOf(const ReadNew& rn) {
  tarrow::RateSpecies s;
  for (const SMAX& p : rn.pic.picSpecies) s.picCharge.push_back(p.duravaMult);
  s.fluidCharge = rn.fluidParticleDurava;
  s.fluidCharge.resize(static_cast<std::size_t>(std::max(0, rn.fluidComponentCount)), 0.0);
  s.fluidModelOn = rn.fluidEnabled;
  s.ratePointCount = rn.ratePreprocessCount;
  s.maxwellMean = rn.pic.model.maxwellMean;
  return s;
}

// The readers' problems stop the set-up through StatusOf; the per-step calls
// run on the field-solver ranks, which hold the containers.
void RatesOnRoot(ReadNew& rn, Call c) {
  tarrow::Rates& r = rn.rates;
  std::ostream& log = *kGCout;
  const auto F = static_cast<std::size_t>(std::max(0, rn.fluidComponentCount));
  switch (c) {
    case Call::CrossSectionParse:
      r.status.Take(tarrow::ReadScatteringRates(tarrow::ReadRateLines("durava.scattering.rates"), RateSpeciesOf(rn), r, log));
      break;
    case Call::FillFluidRates:
      r.status.Take(tarrow::ReadIonisationRates(tarrow::ReadRateLines("durava.ionization.rates"), RateSpeciesOf(rn), r, log));
      break;
    case Call::FillDepositionRates:
      r.status.Take(tarrow::ReadDepositionRates(tarrow::ReadRateLines("durava.deposition.rates"), F,
                                                rn.meshNodeCoords.size(), r, log));
      break;
    case Call::RatePreProcess:
      if (RunStatus count = tarrow::CheckRatePointCount(rn.ratePreprocessCount); !count.ok())
        r.status.Take(count);
      else
        tarrow::RatePreProcess(r, F, rn.ratePreprocessCount, log);
      break;
    case Call::CleanContainers:
      if (kFEMComm != WMPI_COMM_NULL && rn.layouts.size() > static_cast<std::size_t>(std::max(rn.nodeLayout, rn.auxLayout)))
        r.CleanContainers(rn.layouts[static_cast<std::size_t>(rn.nodeLayout)],
                          rn.layouts[static_cast<std::size_t>(rn.auxLayout)], F, rn.pic.picSpecies.size());
      break;
    case Call::MergeContainers:
      if (kFEMComm != WMPI_COMM_NULL) r.MergeContainers(rn);
      break;
    case Call::ManageScattering: tarrow::RatesManageScattering(rn); break;
    // The driver's first-step phase takes the nodal form.
    case Call::ScatterAnalytic: tarrow::RatesScatterAnalytic(rn, tarrow::Placement::kNode); break;
    default: break;
  }
}

void RunOnRoot(ReadNew& rn, Call c) {
  switch (c) {
    case Call::ReadFirst: rn.ReadFirst(); break;
    case Call::NumIInit: rn.NumIInit(); break;
    case Call::SurfInit: rn.SurfInit(); break;
    case Call::FemSweepsInit: rn.FemSweepsInit(); break;
    case Call::FemAllInit: rn.FemAllInit(); break;
    case Call::GeneralReadCalls: rn.femAll.GeneralReadCalls(); break;
    case Call::GeneralInitialMatrices: rn.femAll.GeneralInitialMatrices(); break;
    case Call::GeneralBuildMatrices: rn.femAll.GeneralBuildMatrices(); break;

    case Call::G4Init: rn.G4Init(); break;
    case Call::FluidNewInit: rn.FluidNewInit(); break;
    case Call::ESDInit: rn.ESDInit(); break;
    case Call::ExtractInit: rn.ExtractInit(); break;
    case Call::G4InitialCall:
      tarrow::BindTransport(rn);
      rn.g4Control.G4InitialCall();
      break;
    case Call::NextRunPrep: rn.g4Control.NextRunPrep(); break;
    case Call::G4NextRun: rn.g4Control.G4NextRun(); break;
    case Call::G4FieldMap: rn.g4Control.G4FieldMap(); break;
    case Call::G4FinalCall: rn.g4Control.G4FinalCall(); break;
    case Call::DeleteRunManager: rn.g4Control.DeleteRunManager(); break;
    case Call::PICInit: rn.PICInit(); break;
    case Call::InitialDensity:
      tarrow::PicInitialDensity(rn);
      tarrow::PicResultsSetUp(rn);
      break;
    case Call::OpenModelResults:
      // Each model's files, where its set-up built it.
      if (rn.pic.domain) {
        tarrow::PicEmptyPlotFiles(rn);
        tarrow::PicResultFiles(rn);
      }
      tarrow::FluidOpenResultsOnRoot(rn);
      break;
    case Call::ThetaCDF: tarrow::PicThetaCDF(rn); break;
    case Call::PICFlushtoMain: tarrow::PicFlushToMain(rn); break;
    case Call::CosineCDF: tarrow::PicCosineCDF(rn); break;
    case Call::SurfKinInit: rn.SurfKinInit(); break;
    case Call::RatesInit: rn.RatesInit(); break;
    case Call::NodalWakeReduce: rn.NodalWakeReduce(); break;
    case Call::IndependentBoundaries: rn.IndependentBoundaries(); break;
    case Call::ResizeSpeciesTables: {
      ExchangeBuffers b = RootBuffers(rn);
      ResizeSpeciesTables(b, rn.pic.picSpecies.size(), RootModels(rn));
      break;
    }
    case Call::DataResize: {
      ExchangeBuffers b = RootBuffers(rn);
      DataResize(b, rn.meshNodeCoords.size(), RootModels(rn));
      break;
    }
    case Call::ElementPartitionNodes: rn.ElementPartitionNodes(); break;
    case Call::PrintPreResultsHDF5Parallel: rn.PrintPreResultsHDF5Parallel(); break;
    case Call::PrintPreResultsHDF5: rn.PrintPreResultsHDF5(); break;
    case Call::PrintPreResults: rn.PrintPreResults(); break;
    case Call::PrintResultsHDF5Parallel: rn.PrintResultsHDF5Parallel(); break;
    case Call::PrintResultsHDF5: rn.PrintResultsHDF5(); break;
    case Call::PrintResults: rn.PrintResults(); break;
    case Call::PrintPICResultsHDF5Parallel: rn.PrintPICResultsHDF5Parallel(); break;
    case Call::PrintPICResultsHDF5: rn.PrintPICResultsHDF5(); break;
    case Call::PrintPICResults: rn.PrintPICResults(); break;
    case Call::ResetFieldWriterFirst:
      // The final file after adaptive remeshing: a new header and one frame.
      rn.femResultsFirst = true;
      rn.fieldTextName = "vuzUVORIZ_results_final.dat";
      break;
    case Call::ResetDischargeMarks: rn.esd.ResetMarks(); break;
    case Call::ClearFieldDischargeSet: rn.femAll.dischargeNodes.clear(); break;
    case Call::ResizeMatrices: rn.femAll.ResizeMatrices(); break;
    case Call::DischargePath: rn.esd.DischargePath(); break;
    case Call::ManageESD: rn.femAll.ManageESD(); break;
    case Call::ReMeshforMotion: rn.ReMeshforMotion(); break;
    case Call::NextMotionEvent: ++rn.meshMotionIndex; break;
    case Call::ReleaseCircuit:
      // The engine's thread may wait in the library's code: it is stopped,
      // and the library closed, before the object goes.
      if (rn.circuit) rn.circuit->cleanup();
      rn.circuit.reset();
      break;
    // Not built yet: mesh, field solver, surface charging, transport,
    // particle-in-cell, fluid, rates, surface chemistry, coupling, and the
    // surface-sheath writers of the particle-in-cell results.
    case Call::SurfInitialCallObjectCast: rn.surfControl.SurfInitialCall(1); break;
    case Call::StartSurfRun: rn.surfControl.StartSurfRun(); break;
    case Call::FinishSurf: tarrow::SurfaceFinish(rn); break;
    case Call::SurfFinalCall: rn.surfControl.SurfFinalCall(); break;
    case Call::SurfMemorySet: rn.surfControl.SurfMemorySet(); break;
    case Call::SurfNextRun: tarrow::SurfaceNextRun(rn); break;
    case Call::FluidGeneralInitialMatrices: tarrow::FluidSetUpOnRoot(rn); break;
    case Call::IterateFluid: tarrow::FluidStepOnRoot(rn); break;
    case Call::FinishFluid: rn.fluidNew.FinishFluid(); break;
    case Call::MarkMatricesForTransport:
    case Call::MarkMatricesForPic:
    case Call::CrossSectionParse:
    case Call::FillFluidRates:
    case Call::FillDepositionRates:
    case Call::RatePreProcess:
    case Call::CleanContainers:
    case Call::ManageScattering:
    case Call::ScatterAnalytic:
    case Call::MergeContainers: RatesOnRoot(rn, c); break;
    case Call::PyrolanFinish: tarrow::KineticsFinish(rn); break;
    case Call::ClearTimedSwitch: break;
    case Call::SoftenConductivity: rn.femAll.SoftenConductivity(); break;
    case Call::UpdateConductivity: rn.femAll.UpdateConductivity(); break;
    case Call::FemPrintResults: rn.femAll.PrintResults(); break;
    case Call::FemFlushtoMain: rn.femAll.FlushtoMain(); break;
    // Its result is the surface model's; the driver does not use it.
    case Call::UpdateSurfaceFields: (void)rn.femAll.UpdateSurfaceFields(); break;
    case Call::UpdateConductivity2: rn.femAll.UpdateConductivity2(); break;
    case Call::PICFinalInfo: tarrow::PicFinalInfo(rn); break;
    case Call::WriteSurfaceResultsHDF5: tarrow::PicSurfaceResults(rn, tarrow::PicResultForm::kShared); break;
    case Call::WriteSurfaceResultsHDF5Parallel: tarrow::PicSurfaceResults(rn, tarrow::PicResultForm::kPerRank); break;
    case Call::WriteSurfaceResults: tarrow::PicSurfaceResults(rn, tarrow::PicResultForm::kText); break;
    case Call::CouplingReadMesh:
    case Call::CouplingRegister:
    case Call::InitializeAnalysis:
    case Call::UpdateInputs:
    case Call::CouplingUpdateOut:
    case Call::Disconnect: CouplingOnRoot(rn, c, RootBuffers(rn)); break;
  }
}

void StepOnRoot(ReadNew& rn, StepCall c, double dt) {
  switch (c) {
    case StepCall::GeneralPotentialSolve: rn.femAll.GeneralPotentialSolve(dt); break;
    case StepCall::UpdateNew: tarrow::PicUpdateNew(rn, dt); break;  // its status stops the run
    case StepCall::ManageKinetics: tarrow::KineticsStep(rn, dt); break;
  }
}

void FramesOnRoot(ReadNew& rn, FrameCall c, int frames) {
  switch (c) {
    case FrameCall::PrintEPICHeader: rn.PrintEPICHeader(frames); break;
    case FrameCall::PrintElmerHeader: rn.PrintElmerHeader(frames); break;
    case FrameCall::PrintFinalEHeader: rn.PrintFinalEHeader(frames); break;
    case FrameCall::PrintSpaceDurava: rn.PrintSpaceDurava(frames); break;
    case FrameCall::PrintSpaceDuravaHDF5: rn.PrintSpaceDuravaHDF5(frames); break;
    case FrameCall::PrintSpaceDuravaHDF5Parallel: rn.PrintSpaceDuravaHDF5Parallel(frames); break;
  }
}

void FluxOnRoot(ReadNew& rn, FluxCall c, int table) {
  switch (c) {
    case FluxCall::PrintFluxValues: rn.PrintFluxValues(table); break;
    case FluxCall::PrintFluxValuesHDF5: rn.PrintFluxValuesHDF5(table); break;
    case FluxCall::PrintFluxValuesHDF5Parallel: rn.PrintFluxValuesHDF5Parallel(table); break;
  }
}

// A check that keeps its verdict and its cause apart; the fallback names where
// the message went when the cause was not kept.
RunStatus Checked(bool passed, const std::string& cause) {
  if (passed) return {};
  return RunStatus::Failed(cause.empty() ? "See the message above on the rank that failed" : cause);
}

RunStatus CheckOnRoot(ReadNew& rn, Check c) {
  switch (c) {
    case Check::PicVolumeCheck: return Checked(rn.picVolumeCheck, "Please check durava.call format");
    case Check::GeneralFillCalls: return rn.femAll.GeneralFillCalls();
    case Check::ResultSettings: return Checked(rn.ResultSettingsUsable(rn.hdf5Parallel), rn.writerFailure);
    case Check::ResultsWritten: return Checked(!rn.writersFailed, rn.writerFailure);
    case Check::ReMeshforAdaptive: return rn.ReMeshforAdaptive();
    case Check::MeshMotion: return RunStatus::Failed(rn.meshMotionFailure);
    // The groups of the surface the whole-surface solver charges (none
    // before its set-up), so a "SurfDurava" boundary without a group stops
    // the case here.
    case Check::GeneralBoundaryChecks: return rn.femAll.GeneralBoundaryChecks(rn.surfControl.wholeSurface.mesh.groups);
    case Check::SurfInitialCall: return tarrow::SurfaceInitialCall(rn);
    case Check::GeneralQualityCheck: return tarrow::KineticsQualityCheck(rn);
  }
  return {};
}

bool FlagOnRoot(const ReadNew& rn, Flag f) {
  switch (f) {
    case Flag::FluidFinished: return !rn.fluidEnabled || rn.fluidNew.finished;
    // A stopped fluid model ends the cycles too, so the loop over them ends.
    case Flag::FluidCyclesFinished:
      return !rn.fluidEnabled || rn.fluidNew.cyclesFinished || !rn.fluidNew.status.ok();
    case Flag::RicOn: return rn.ricOn;
    // Held by solvers not built yet.
    case Flag::TimedSwitchOn: return false;
    case Flag::KineticLibrary: return tarrow::KineticsOnLibrary(rn);
    case Flag::RateAnalytic: return rn.rates.analyticRatesOn;
  }
  return false;
}

double TimeOnRoot(const ReadNew& rn, Time t) {
  switch (t) {
    case Time::CurrentDt: return rn.currentDt;
    case Time::NextMotionTime:
      return rn.meshMotionIndex >= 0 && static_cast<std::size_t>(rn.meshMotionIndex) < rn.meshMotionRows.size()
                 ? rn.meshMotionRows[static_cast<std::size_t>(rn.meshMotionIndex)][0]
                 : std::numeric_limits<double>::infinity();
    case Time::FemTime: return rn.femAll.time;
    case Time::FemSteadyTime: return rn.femAll.femSteadyTime;
    case Time::PartnerStepLength: return CouplingStepLength();
    case Time::SurfTime: return rn.surfControl.SurfTime();
    case Time::FluidTime: return rn.fluidNew.fluidTime;
    // Held by solvers not built yet.
    case Time::TimedSwitchEnd: return 0.0;
  }
  return 0.0;
}

void SetTimeOnRoot(ReadNew& rn, Time t, double v) {
  switch (t) {
    case Time::CurrentDt: rn.currentDt = v; break;
    case Time::FemTime: rn.femAll.time = v; break;
    case Time::FemSteadyTime: rn.femAll.femSteadyTime = v; break;
    case Time::SurfTime: rn.surfControl.controllerTime = v; break;
    case Time::FluidTime: rn.fluidNew.fluidTime = v; break;
    // Held by solvers not built yet.
    case Time::TimedSwitchEnd:
    case Time::NextMotionTime:
    case Time::PartnerStepLength: break;
  }
}

int CountOnRoot(const ReadNew& rn, Count c) {
  switch (c) {
    case Count::StepCounter: return rn.femAll.stepCount;
    case Count::ArcCount: return rn.esd.arcCount;
  }
  return 0;
}

void SetCountOnRoot(ReadNew& rn, Count c, int value) {
  switch (c) {
    case Count::StepCounter: rn.femAll.stepCount = value; break;
    case Count::ArcCount: rn.esd.arcCount = value; break;
  }
}

std::string NotBuilt(const std::string& what, const std::string& where) {
  return what + " is not built yet (" + where + ")";
}

std::string CaseLine(const CaseLineRef& ref) {
  std::ostringstream s;
  s << "durava.call line " << ref.number << ": \"" << ref.text << "\"";
  return s.str();
}

std::string RunFileLine(int number, const char* what) {
  std::ostringstream s;
  s << "globalSim.dat line " << number << ": " << what;
  return s.str();
}

// The surface deposits of the transport and of the plume come from the
// transport runs beside the field solver and go to the surface model, which
// every process must hold because every process runs its share of the
// particles. Without surface charging the run file has cleared both.
std::string DepositProblem(const ReadNew& rn, Stage stage) {
  if (!rn.fluxSourceOn && !kPlumeSim) return {};
  const std::string what = rn.fluxSourceOn ? "Surface charging by particle transport" : "The plume source";
  const std::string where = rn.fluxSourceOn ? RunFileLine(4, "flux source \"TRUE\"") : RunFileLine(6, "plume \"TRUE\"");
  std::string need;
  if (stage == Stage::RunFile) {
    if (!kFemStart)
      need = "the field solver (globalSim.dat line 1 \"TRUE\"), beside which the transport runs";
    else if (kLocalFEMRank < kWorldSize)
      need = "every process on the control rank's host, where the surface model runs (" +
             std::to_string(kLocalFEMRank) + " of " + std::to_string(kWorldSize) + " are)";
  } else if (kG4Standalone) {
    need = "the surface model, which a stand-alone transport run does not set up";
  } else if (!rn.transportCoupled) {
    need = "particle transport coupled to the field solver (a \"Coupled\" line in durava.call)";
  }
  return need.empty() ? std::string() : what + " needs " + need + " (" + where + ")";
}

// What each stage knows: the run file and the first pass, then the keyword
// pass. Each entry goes away with its subsystem.
std::string UnbuiltOnRoot(const ReadNew& rn, Stage stage) {
  if (std::string problem = DepositProblem(rn, stage); !problem.empty()) return problem;
  if (stage == Stage::RunFile) return {};
  // The fluid conductivity takes its collision frequencies from the rates
  // the fluid model imports: without them it would add nothing.
  if (rn.fluidConductivity && !(rn.fluidEnabled && rn.importFluidRates)) {
    const auto line = rn.keywordLines.find("Fluid_Conductivity");
    return "\"Fluid_Conductivity\" needs the fluid model (\"fluid TRUE\") with \"Import Fluid Rates = True\" (" +
           (line == rn.keywordLines.end() ? std::string("durava.call") : CaseLine(line->second)) + ")";
  }
  // Likewise the particle conductivity with the particle passes' rates.
  if (rn.picConductivity && !(rn.picEnabled && rn.importFluidRates)) {
    const auto line = rn.keywordLines.find("PIC_Conductivity");
    return "\"PIC_Conductivity\" needs the particle-in-cell model with \"Import Fluid Rates = True\" (" +
           (line == rn.keywordLines.end() ? std::string("durava.call") : CaseLine(line->second)) + ")";
  }
  // With the particles the surface model reads its plasma environments only
  // in the hybrid form: otherwise the plasma terms would screen with a
  // stand-in species and no ion.
  if (rn.picEnabled && !rn.picHybrid && (rn.picNonlinear || rn.picBarometric)) {
    const char* key = rn.picNonlinear ? "PIC_Nonlinear" : "PIC_Barometric";
    const auto line = rn.keywordLines.find(key);
    return "\"" + std::string(key) + "\" with the particle-in-cell model needs \"PIC_Hybrid = True\" (" +
           (line == rn.keywordLines.end() ? std::string("durava.call") : CaseLine(line->second)) + ")";
  }
  // An open face's loss is taken out of the collision rates' density source:
  // without imported rates it would take nothing.
  if (rn.openSurfaces && rn.picEnabled && !rn.importFluidRates) {
    const auto line = rn.keywordLines.find("PIC_Open_Surface");
    return "\"PIC_Open_Surface\" needs \"Import Fluid Rates = True\" (" +
           (line == rn.keywordLines.end() ? std::string("durava.call") : CaseLine(line->second)) + ")";
  }
  // What the particle-in-cell model does not run yet: its other field
  // models, surfaces and outputs.
  if (rn.picEnabled) {
    static const std::pair<const char*, const char*> kPicParts[] = {
        {"PIC_Background", "The background field of the particle-in-cell model"},
        // A jump step moves the fluid over many RF cycles at once; nothing
        // says how the particles and the field would follow it.
        {"Fluid Cycles = Coupled", "Coupled fluid RF cycling with the particle-in-cell model"},
    };
    // "Fluid Cycles = True" is the particle step's own RF-cycle averaging
    // without the fluid model; with it the fluid model's windows carry the
    // particles' electron moments.
    const bool picOn[] = {rn.backgroundField && !(rn.ecsimModel && rn.ecsimBackgroundModel),
                          rn.fluidCyclesCoupled};
    for (std::size_t i = 0; i < std::size(picOn); ++i) {
      if (!picOn[i]) continue;
      // The first line that holds the keyword (the background lines name a component).
      auto line = rn.keywordLines.lower_bound(kPicParts[i].first);
      if (line != rn.keywordLines.end() && line->first.rfind(kPicParts[i].first, 0) != 0) line = rn.keywordLines.end();
      return NotBuilt(kPicParts[i].second, line == rn.keywordLines.end() ? std::string("durava.call")
                                                                          : CaseLine(line->second));
    }
  }
  // The field solver's formulations and sources of the plasma models.
  static const std::pair<const char*, const char*> kFieldModels[] = {
      // The smoothed ECSim field formulation reads node Debye lengths no particle step fills.
      {"PIC_Plasma Model = ECSim", "The smoothed ECSim field formulation (\"Smoothing\")"},
      {"PIC_Density_Surface", "A particle density surface without the particle-in-cell model"},
      {"ParticlePIC", "The particle charge source"},
      {"Kinetic Surface", "The surface kinetics model without the particle-in-cell model"},
  };
  // The walls' charge source and the surface chemistry run with the
  // particle-in-cell model.
  const bool on[] = {rn.ecsimModel && rn.femAll.moverFieldSet,
                     rn.picDensitySurfaces && !rn.picEnabled, rn.particlePIC && !rn.picEnabled,
                     rn.kineticSurfaces && !rn.picEnabled};
  for (std::size_t i = 0; i < std::size(on); ++i) {
    if (!on[i]) continue;
    const auto line = rn.keywordLines.find(kFieldModels[i].first);
    return NotBuilt(kFieldModels[i].second, line == rn.keywordLines.end() ? std::string("durava.call")
                                                                           : CaseLine(line->second));
  }
  // The sheath models stand at the particle model's faces.
  if (rn.picSheathModel && !rn.picEnabled) {
    const auto line = rn.keywordLines.find("PIC Sheath Model");
    return NotBuilt("The sheath model without the particle-in-cell model",
                    line == rn.keywordLines.end() ? std::string("durava.call") : CaseLine(line->second));
  }
  return {};
}

// The problems the solvers keep, in one status: the field solver's (on the
// ranks that run it), the transport set-up's and the co-simulation's.
RunStatus StatusOf(ReadNew& rn) {
  RunStatus s;
  if (kFEMComm != WMPI_COMM_NULL) {
    s.Take(rn.femSweeps.status);
    s.Take(rn.femAll.status);
    s.Take(rn.pic.status);
    s.Take(rn.fluidNew.status);
  }
  s.Take(rn.rates.status);  // every rank reads the rate files
  s.Take(rn.extract.status);
  s.Take(rn.surfControl.setUpStatus);
  s.Take(rn.surfControl.resultsStatus);
  s.Take(CouplingStatus());
  return s;
}

void StoreOptions(ReadNew& rn, const OptionFileSettings& o) {
  rn.surfaceMeshStable = o.surfaceMeshStable;
  if (o.surfaceMeshTolerance) ReadNew::MeshInitialize::kTolerance = *o.surfaceMeshTolerance;
  rn.mainHostRanks = kMAINVec;
}

}  // namespace

SolverPort RootObjectPort(ReadNew& rn) {
  SolverPort p;
  p.caseInput = &rn;
  p.firstPass = &rn;
  p.driver = &rn;
  p.solverBase = &rn;
  p.run = [&rn](Call c) { RunOnRoot(rn, c); };
  p.step = [&rn](StepCall c, double dt) { StepOnRoot(rn, c, dt); };
  p.writeFrames = [&rn](FrameCall c, int frames) { FramesOnRoot(rn, c, frames); };
  p.writeFlux = [&rn](FluxCall c, int table) { FluxOnRoot(rn, c, table); };
  p.printEFluxHeader = [&rn](int frames, int table) { rn.PrintEFluxHeader(frames, table); };
  p.check = [&rn](Check c) { return CheckOnRoot(rn, c); };
  p.partnerStep = [] { return CouplingTimeStep(); };
  p.flag = [&rn](Flag f) { return FlagOnRoot(rn, f); };
  p.time = [&rn](Time t) { return TimeOnRoot(rn, t); };
  p.setTime = [&rn](Time t, double v) { SetTimeOnRoot(rn, t, v); };
  p.count = [&rn](Count c) { return CountOnRoot(rn, c); };
  p.setCount = [&rn](Count c, int v) { SetCountOnRoot(rn, c, v); };
  p.unbuilt = [&rn](Stage stage) { return UnbuiltOnRoot(rn, stage); };
  p.status = [&rn] { return StatusOf(rn); };
  p.surfaceStepLengths = [&rn] { return rn.surfControl.wholeSurface.stepTable; };
  p.storeOptions = [&rn](const OptionFileSettings& o) { StoreOptions(rn, o); };
  p.createParticipant = [](const CommandLineOptions& o) {
    CreateParticipant(o.partnerHost, o.partnerPort, o.participantName);
  };
  return p;
}

}  // namespace tarrow::driver
