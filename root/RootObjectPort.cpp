// The driver's port bound to the root object RN. Every call is bound here,
// each switch lists every value (a new one does not build without its
// binding); calls of solvers that are not built yet do nothing, and a run
// that asks for such a solver stops before the loop (Unbuilt below).
#include <limits>
#include <ostream>
#include <sstream>

#include "circuit/CircuitAll.h"
#include "core/Globals.h"
#include "driver/Coupling.h"
#include "driver/ExchangeBuffers.h"
#include "driver/ProcessLayout.h"
#include "fem/ESD.h"
#include "fem/FemAll.h"
#include "fem/FemSweeps.h"
#include "root/CouplingRoot.h"
#include "root/ProgramRoot.h"
#include "root/RootObjectPort.h"
#include "surface/MeshInitialize.h"
#include "transport/Extract.h"

namespace tarrow::driver {

namespace {

ExchangeBuffers RootBuffers() {
  return {&RN.coupleEField,  &RN.coupleBField,   &RN.coupleDensity,  &RN.coupleTemperature, &RN.coupleMobility,
          &RN.coupleMomentum, &RN.fluidRfFirst, &RN.fluidRfSecond, &RN.fluidRfVector};
}

ExchangeModels RootModels() { return {kQuilletCoupled, RN.vuzUvorizOn, RN.picEnabled, RN.fluidEnabled}; }

void RunOnRoot(Call c) {
  switch (c) {
    case Call::ReadFirst: RN.ReadFirst(); break;
    case Call::NumIInit: RN.NumIInit(); break;
    case Call::SurfInit: RN.SurfInit(); break;
    case Call::FemSweepsInit: RN.FemSweepsInit(); break;
    case Call::FemAllInit: RN.FemAllInit(); break;
    case Call::GeneralReadCalls: RN.femAll.GeneralReadCalls(); break;
    case Call::GeneralInitialMatrices: RN.femAll.GeneralInitialMatrices(); break;
    case Call::GeneralBuildMatrices: RN.femAll.GeneralBuildMatrices(); break;

    case Call::G4Init: RN.G4Init(); break;
    case Call::FluidNewInit: RN.FluidNewInit(); break;
    case Call::ESDInit: RN.ESDInit(); break;
    case Call::ExtractInit: RN.ExtractInit(); break;
    case Call::PICInit: RN.PICInit(); break;
    case Call::SurfKinInit: RN.SurfKinInit(); break;
    case Call::RatesInit: RN.RatesInit(); break;
    case Call::NodalWakeReduce: RN.NodalWakeReduce(); break;
    case Call::IndependentBoundaries: RN.IndependentBoundaries(); break;
    case Call::ResizeSpeciesTables: {
      // The particle species are the environments of "environmentsP.dat"
      // until the particle model keeps its own list.
      ExchangeBuffers b = RootBuffers();
      ResizeSpeciesTables(b, static_cast<std::size_t>(std::max(RN.environmentCount, 0)), RootModels());
      break;
    }
    case Call::DataResize: {
      ExchangeBuffers b = RootBuffers();
      DataResize(b, RN.meshNodeCoords.size(), RootModels());
      break;
    }
    case Call::ElementPartitionNodes: RN.ElementPartitionNodes(); break;
    case Call::PrintPreResultsHDF5Parallel: RN.PrintPreResultsHDF5Parallel(); break;
    case Call::PrintPreResultsHDF5: RN.PrintPreResultsHDF5(); break;
    case Call::PrintPreResults: RN.PrintPreResults(); break;
    case Call::PrintResultsHDF5Parallel: RN.PrintResultsHDF5Parallel(); break;
    case Call::PrintResultsHDF5: RN.PrintResultsHDF5(); break;
    case Call::PrintResults: RN.PrintResults(); break;
    case Call::PrintPICResultsHDF5Parallel: RN.PrintPICResultsHDF5Parallel(); break;
    case Call::PrintPICResultsHDF5: RN.PrintPICResultsHDF5(); break;
    case Call::PrintPICResults: RN.PrintPICResults(); break;
    case Call::ResetFieldWriterFirst:
      // The final file after adaptive remeshing: a new header and one frame.
      RN.femResultsFirst = true;
      RN.fieldTextName = "vuzUVORIZ_results_final.dat";
      break;
    case Call::ResetDischargeMarks: RN.esd.ResetMarks(); break;
    case Call::ClearFieldDischargeSet: RN.femAll.dischargeNodes.clear(); break;
    case Call::ResizeMatrices: RN.femAll.ResizeMatrices(); break;
    case Call::DischargePath: RN.esd.DischargePath(); break;
    case Call::ManageESD: RN.femAll.ManageESD(); break;
    case Call::ReMeshforMotion: RN.ReMeshforMotion(); break;
    case Call::NextMotionEvent: ++RN.meshMotionIndex; break;
    case Call::ReleaseCircuit:
      // The engine's thread may wait in the library's code: it is stopped,
      // and the library closed, before the object goes.
      if (RN.circuit) RN.circuit->cleanup();
      RN.circuit.reset();
      break;
    // Not built yet: mesh, field solver, surface charging, transport,
    // particle-in-cell, fluid, rates, surface chemistry, coupling, and the
    // surface-sheath writers of the particle-in-cell results.
    case Call::SurfInitialCallObjectCast:
    case Call::FluidGeneralInitialMatrices:
    case Call::MarkMatricesForTransport:
    case Call::MarkMatricesForPic:
    case Call::StartSurfRun:
    case Call::FinishSurf:
    case Call::SurfFinalCall:
    case Call::SurfMemorySet:
    case Call::G4InitialCall:
    case Call::NextRunPrep:
    case Call::G4NextRun:
    case Call::G4FieldMap:
    case Call::G4FinalCall:
    case Call::DeleteRunManager:
    case Call::InitialDensity:
    case Call::ThetaCDF:
    case Call::CosineCDF:
    case Call::PICFlushtoMain:
    case Call::PICFinalInfo:
    case Call::CrossSectionParse:
    case Call::FillFluidRates:
    case Call::FillDepositionRates:
    case Call::RatePreProcess:
    case Call::CleanContainers:
    case Call::ManageScattering:
    case Call::ScatterAnalytic:
    case Call::MergeContainers:
    case Call::ManageKinetics:
    case Call::PyrolanFinish:
    case Call::ClearTimedSwitch:
    case Call::SurfNextRun:
    case Call::IterateFluid:
    case Call::FinishFluid: break;
    case Call::SoftenConductivity: RN.femAll.SoftenConductivity(); break;
    case Call::UpdateConductivity: RN.femAll.UpdateConductivity(); break;
    case Call::FemPrintResults: RN.femAll.PrintResults(); break;
    case Call::FemFlushtoMain: RN.femAll.FlushtoMain(); break;
    // Its result is the surface model's; the driver does not use it.
    case Call::UpdateSurfaceFields: (void)RN.femAll.UpdateSurfaceFields(); break;
    case Call::UpdateConductivity2: RN.femAll.UpdateConductivity2(); break;
    case Call::WriteSurfaceResultsHDF5:
    case Call::WriteSurfaceResultsHDF5Parallel:
    case Call::WriteSurfaceResults: break;
    case Call::CouplingReadMesh:
    case Call::CouplingRegister:
    case Call::InitializeAnalysis:
    case Call::UpdateInputs:
    case Call::CouplingUpdateOut:
    case Call::Disconnect: CouplingOnRoot(c, RootBuffers()); break;
  }
}

void StepOnRoot(StepCall c, double dt) {
  switch (c) {
    case StepCall::GeneralPotentialSolve: RN.femAll.GeneralPotentialSolve(dt); break;
    case StepCall::UpdateNew: break;  // particle-in-cell not built yet
  }
}

void FramesOnRoot(FrameCall c, int frames) {
  switch (c) {
    case FrameCall::PrintEPICHeader: RN.PrintEPICHeader(frames); break;
    case FrameCall::PrintElmerHeader: RN.PrintElmerHeader(frames); break;
    case FrameCall::PrintFinalEHeader: RN.PrintFinalEHeader(frames); break;
    case FrameCall::PrintSpaceDurava: RN.PrintSpaceDurava(frames); break;
    case FrameCall::PrintSpaceDuravaHDF5: RN.PrintSpaceDuravaHDF5(frames); break;
    case FrameCall::PrintSpaceDuravaHDF5Parallel: RN.PrintSpaceDuravaHDF5Parallel(frames); break;
  }
}

void FluxOnRoot(FluxCall c, int table) {
  switch (c) {
    case FluxCall::PrintFluxValues: RN.PrintFluxValues(table); break;
    case FluxCall::PrintFluxValuesHDF5: RN.PrintFluxValuesHDF5(table); break;
    case FluxCall::PrintFluxValuesHDF5Parallel: RN.PrintFluxValuesHDF5Parallel(table); break;
  }
}

bool CheckOnRoot(Check c) {
  switch (c) {
    case Check::PicVolumeCheck: return RN.picVolumeCheck;
    case Check::GeneralFillCalls: return RN.femAll.GeneralFillCalls();
    case Check::PartnerStep: return CouplingTimeStep();
    case Check::ResultSettings: return RN.ResultSettingsUsable(RN.hdf5Parallel);
    case Check::ResultsWritten: return !RN.writersFailed;
    case Check::ReMeshforAdaptive: return RN.ReMeshforAdaptive();
    case Check::MeshMotion: return RN.meshMotionFailure.empty();
    // Checks of solvers not built yet find nothing wrong; a run that needs
    // those solvers has stopped before they are asked.
    // No surface model yet: its boundary map is empty, so a case with
    // "SurfDurava" boundaries fails the match.
    case Check::GeneralBoundaryChecks: return RN.femAll.GeneralBoundaryChecks({});
    case Check::SurfInitialCall:
    case Check::GeneralQualityCheck: return true;
  }
  return false;
}

bool FlagOnRoot(Flag f) {
  switch (f) {
    // Until the fluid model exists it has nothing left to do.
    case Flag::FluidFinished:
    case Flag::FluidCyclesFinished: return true;
    // Held by solvers not built yet.
    case Flag::TimedSwitchOn:
    case Flag::KineticLibrary:
    case Flag::RateAnalytic:
    case Flag::RicOn: return RN.ricOn;
  }
  return false;
}

double TimeOnRoot(Time t) {
  switch (t) {
    case Time::CurrentDt: return RN.currentDt;
    case Time::NextMotionTime:
      return RN.meshMotionIndex >= 0 && static_cast<std::size_t>(RN.meshMotionIndex) < RN.meshMotionRows.size()
                 ? RN.meshMotionRows[static_cast<std::size_t>(RN.meshMotionIndex)][0]
                 : std::numeric_limits<double>::infinity();
    case Time::FemTime: return RN.femAll.time;
    case Time::FemSteadyTime: return RN.femAll.femSteadyTime;
    case Time::PartnerStepLength: return CouplingStepLength();
    // Held by solvers not built yet.
    case Time::TimedSwitchEnd:
    case Time::SurfTime:
    case Time::FluidTime: return 0.0;
  }
  return 0.0;
}

void SetTimeOnRoot(Time t, double v) {
  switch (t) {
    case Time::CurrentDt: RN.currentDt = v; break;
    case Time::FemTime: RN.femAll.time = v; break;
    case Time::FemSteadyTime: RN.femAll.femSteadyTime = v; break;
    // Held by solvers not built yet.
    case Time::TimedSwitchEnd:
    case Time::SurfTime:
    case Time::FluidTime:
    case Time::NextMotionTime:
    case Time::PartnerStepLength: break;
  }
}

int CountOnRoot(Count c) {
  switch (c) {
    case Count::StepCounter: return RN.femAll.stepCount;
    case Count::ArcCount: return RN.esd.arcCount;
  }
  return 0;
}

void SetCountOnRoot(Count c, int value) {
  switch (c) {
    case Count::StepCounter: RN.femAll.stepCount = value; break;
    case Count::ArcCount: RN.esd.arcCount = value; break;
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

// What each stage knows: the run file and the first pass, then the keyword
// pass. Each entry goes away with its subsystem.
std::string UnbuiltOnRoot(Stage stage) {
  if (stage == Stage::RunFile) {
    if (kObjCast) return NotBuilt("The object cast", RunFileLine(RN.modelLine, "\"OBJECT CAST\""));
    if (RN.surfaceChargingOn) return NotBuilt("Surface charging", RunFileLine(2, "surface charging \"TRUE\""));
    if (RN.picEnabled) return NotBuilt("The particle-in-cell model", RunFileLine(RN.modelLine, "\"PIC TRUE\""));
    if (RN.fluidEnabled) return NotBuilt("The fluid model", RunFileLine(RN.modelLine, "\"fluid TRUE\""));
    if (RN.femSolver) return NotBuilt("Surface charging in the field solver", RunFileLine(7, "\"FEMSOLVER\""));
    return {};
  }
  if (kG4Standalone)
    return NotBuilt("Stand-alone particle transport", RN.standaloneTransportLine.number
                                                          ? CaseLine(RN.standaloneTransportLine)
                                                          : std::string("command line: --transport-only"));
  if (RN.transportCoupled) return NotBuilt("Particle transport", CaseLine(RN.transportLine));
  // The field solver's formulations and sources of the plasma models.
  static const std::pair<const char*, const char*> kFieldModels[] = {
      {"PIC_Plasma Model = ECSim", "The ECSim field formulation"},
      {"PIC_Plasma Model = CCLF", "The CCLF field formulation"},
      {"PIC_Nonlinear", "The nonlinear plasma term"},
      {"PIC_Barometric", "The barometric plasma term"},
      {"PIC Sheath Model", "The sheath model"},
      {"ParticlePIC", "The particle charge source"},
      {"PIC_Source", "The particle charge source"},
      {"Fluid_Source", "The fluid charge source"},
      {"PIC_Conductivity", "The particle conductivity"},
      {"Fluid_Conductivity", "The fluid conductivity"},
  };
  const bool on[] = {RN.ecsimModel,    RN.cclfModel,   RN.picNonlinear, RN.picBarometric,
                     RN.picSheathModel, RN.particlePIC,  RN.picSource,
                     RN.fluidSource,    RN.picConductivity, RN.fluidConductivity};
  for (std::size_t i = 0; i < std::size(on); ++i) {
    if (!on[i]) continue;
    const auto line = RN.keywordLines.find(kFieldModels[i].first);
    return NotBuilt(kFieldModels[i].second, line == RN.keywordLines.end() ? std::string("durava.call")
                                                                           : CaseLine(line->second));
  }
  return {};
}

void StoreOptions(const OptionFileSettings& o) {
  RN.surfaceMeshStable = o.surfaceMeshStable;
  if (o.surfaceMeshTolerance) ReadNew::MeshInitialize::kTolerance = *o.surfaceMeshTolerance;
  RN.mainHostRanks = kMAINVec;
}

}  // namespace

SolverPort RootObjectPort() {
  SolverPort p;
  p.caseInput = &RN;
  p.firstPass = &RN;
  p.driver = &RN;
  p.solverBase = &RN;
  p.run = RunOnRoot;
  p.step = StepOnRoot;
  p.writeFrames = FramesOnRoot;
  p.writeFlux = FluxOnRoot;
  p.printEFluxHeader = [](int frames, int table) { RN.PrintEFluxHeader(frames, table); };
  p.check = CheckOnRoot;
  p.flag = FlagOnRoot;
  p.time = TimeOnRoot;
  p.setTime = SetTimeOnRoot;
  p.count = CountOnRoot;
  p.setCount = SetCountOnRoot;
  p.unbuilt = UnbuiltOnRoot;
  p.fieldFailure = [] { return RN.femSweeps.failure.empty() ? RN.femAll.failure : RN.femSweeps.failure; };
  p.transportFailure = [] { return RN.extract.failure; };
  p.surfaceStepLengths = [] { return std::vector<double>{}; };
  p.storeOptions = StoreOptions;
  p.createParticipant = [](const CommandLineOptions& o) {
    CreateParticipant(o.partnerHost, o.partnerPort, o.participantName);
  };
  p.partnerFailure = [] { return CouplingFailure(); };
  return p;
}

}  // namespace tarrow::driver
