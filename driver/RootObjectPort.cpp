// The driver's port bound to the root object RN. Calls into solver methods
// that are not built yet are left as no-ops here and gain their binding with
// their solver.
#include <limits>

#include "circuit/CircuitAll.h"
#include "core/ReadNew.h"
#include "driver/ExchangeBuffers.h"
#include "driver/ProcessLayout.h"
#include "driver/SolverPort.h"
#include "surface/MeshInitialize.h"

namespace tarrow::driver {

namespace {

// The full keyword pass belongs to the field solver's read step; until that
// step exists the driver runs the root object's pass itself, once the root
// object offers it.
template <class Root>
void KeywordPass(Root& root) {
  if constexpr (requires { root.ReadCall(); }) root.ReadCall();
}

void RunOnRoot(Call c) {
  switch (c) {
    case Call::ReadFirst: RN.ReadFirst(); break;
    case Call::NumIInit: RN.NumIInit(); break;
    case Call::SurfInit: RN.SurfInit(); break;
    case Call::FemSweepsInit: RN.FemSweepsInit(); break;
    case Call::FemAllInit: RN.FemAllInit(); break;
    case Call::GeneralReadCalls: KeywordPass(RN); break;
    case Call::G4Init: RN.G4Init(); break;
    case Call::FluidNewInit: RN.FluidNewInit(); break;
    case Call::ESDInit: RN.ESDInit(); break;
    case Call::ExtractInit: RN.ExtractInit(); break;
    case Call::PICInit: RN.PICInit(); break;
    case Call::SurfKinInit: RN.SurfKinInit(); break;
    case Call::RatesInit: RN.RatesInit(); break;
    case Call::NodalWakeReduce: RN.NodalWakeReduce(); break;
    case Call::IndependentBoundaries: RN.IndependentBoundaries(); break;
    case Call::ClearAdaptiveMesh: RN.adaptiveMesh = false; break;
    case Call::ClearSurfaceFieldCoupling: RN.surfaceFieldCoupling = false; break;
    case Call::SetSurfaceFieldCoupling: RN.surfaceFieldCoupling = true; break;
    case Call::ReleaseCircuit:
      // The circuit engine runs its own thread and is not shut down at exit:
      // the root object lets go of it without destroying it.
      (void)RN.circuit.release();
      break;
    default: break;  // solver methods not built yet
  }
}

CaseSwitches SwitchesOfRoot() {
  CaseSwitches s;
  s.femSweepMode = RN.femSweepMode;
  s.fullWave = RN.fullWave;
  s.fieldsOff = RN.fieldsOff;
  s.surfaceSync = RN.surfaceSync;
  s.evaluateFlux = RN.evaluateFlux;
  s.transportCoupled = RN.transportCoupled;
  s.adaptiveMesh = RN.adaptiveMesh;
  s.adaptiveStackUp = RN.adaptiveStackUp;
  s.hdf5Serial = RN.hdf5Serial;
  s.hdf5Parallel = RN.hdf5Parallel;
  s.minimalFileWriting = RN.minimalFileWriting;
  s.mappedBFields = RN.mappedBFields;
  s.picNonlinear = RN.picNonlinear;
  s.picBarometric = RN.picBarometric;
  s.kineticSurfaces = RN.kineticSurfaces;
  s.importFluidRates = RN.importFluidRates;
  s.ratePreprocess = RN.ratePreprocess;
  s.fluidCyclesCoupled = RN.fluidCyclesCoupled;
  s.fluidMaxIterations = RN.fluidMaxIterations;
  s.fluidIntervalSteps = RN.fluidIntervalSteps;
  s.picDrag = RN.picDrag;
  s.picDragInterval = RN.picDragInterval;
  s.surfaceFieldCoupling = RN.surfaceFieldCoupling;
  s.independentSurfDuravaBoundaries = RN.independentSurfDuravaBoundaries;
  s.ecsimModel = RN.ecsimModel;
  s.fluidConductivity = RN.fluidConductivity;
  s.picConductivity = RN.picConductivity;
  s.picSheathModel = RN.picSheathModel;
  s.picEmissionSurfaces = RN.picEmissionSurfaces || !RN.sclSurfaces.empty();
  s.seySurfacesOn = RN.seySurfacesOn;
  s.diffuse = RN.diffuse;
  s.circuitModel = RN.circuitModel;
  s.meshMotion = RN.meshMotion;
  return s;
}

void StoreRunFile(const RunFileSettings& f, const OptionFileSettings& o) {
  RN.vuzUvorizOn = f.femStart;
  RN.surfaceChargingOn = f.surfaceChargingOn;
  RN.surfaceWriteInterval = f.surfaceWriteInterval;
  RN.backgroundFieldOn = f.backgroundFieldOn;
  RN.backgroundEpsMin = f.backgroundEpsMin;
  RN.backgroundEpsMax = f.backgroundEpsMax;
  RN.fluxSourceOn = f.fluxSourceOn;
  RN.energyThreshold = f.energyThreshold;
  if (f.neighbourOrderSet) RN.neighbourOrder = f.neighbourOrder;
  RN.neighbourOrderSet = f.neighbourOrderSet;
  RN.surfaceDebug = f.surfaceDebug;
  RN.femSolver = f.femSolver;
  RN.groundBoundary = f.groundBoundary;
  RN.vacuumBoundary = f.vacuumBoundary;
  RN.surfaceFemLayers = f.surfaceFemLayers;
  RN.esdOn = f.esdOn;
  RN.esdEnhancement = f.esdEnhancement;
  RN.channelConductivity = f.channelConductivity;
  RN.esdDelay = f.esdDelay;
  RN.postArcConductivity = f.postArcConductivity;
  RN.esdSmallDt = f.esdSmallDt;
  RN.picEnabled = f.picEnabled;
  RN.fluidEnabled = f.fluidEnabled;
  RN.fluidLegacy = f.fluidLegacy;
  RN.spaceDuravaHeaderDue = f.spaceDuravaHeaderDue;
  RN.surfaceMeshStable = o.surfaceMeshStable;
  if (o.surfaceMeshTolerance) ReadNew::MeshInitialize::kTolerance = *o.surfaceMeshTolerance;
  RN.mainHostRanks = kMAINVec;
}

}  // namespace

SolverPort RootObjectPort() {
  SolverPort p;
  p.run = [](Call c, double) { RunOnRoot(c); };
  p.check = [](Check c) {
    switch (c) {
      case Check::PicVolumeCheck: return RN.picVolumeCheck;
      // The case checks of the fill step; its mesh readers are not built yet.
      case Check::GeneralFillCalls: return RN.BasicChecks();
      case Check::PartnerStep: return false;  // no co-simulation partner yet
      default: return true;                   // checks of solvers not built yet
    }
  };
  p.get = [](Value v) {
    switch (v) {
      case Value::CurrentDt: return RN.currentDt;
      case Value::NextMotionTime: return std::numeric_limits<double>::infinity();
      // Until the fluid model exists it has nothing left to do.
      case Value::FluidFinished:
      case Value::FluidCyclesFinished: return 1.0;
      default: return 0.0;
    }
  };
  p.set = [](Value v, double x) {
    if (v == Value::CurrentDt) RN.currentDt = x;
  };
  p.switches = SwitchesOfRoot;
  p.schedule = [] { return IntervalSchedule{RN.intervalSteps, RN.intervalDt, RN.intervalWriteEvery}; };
  p.setSchedule = [](const IntervalSchedule& s) {
    RN.intervalSteps = s.steps;
    RN.intervalDt = s.dt;
    RN.intervalWriteEvery = s.writeEvery;
  };
  p.surfaceStepLengths = [] { return std::vector<double>{}; };
  p.storeRunFile = StoreRunFile;
  p.createParticipant = [](const CommandLineOptions&) {};
  return p;
}

}  // namespace tarrow::driver
