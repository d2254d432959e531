// The transport toolkit layer's physics step: 1 MeV electrons slowing down
// and scattering in silicon (table index, range inversion, the scattering's
// step limit, Highland deflection and navigation per step), and 10 MeV protons through a silicon
// lattice with and without a transverse electric field (the field step
// integrates the curved path). BM_Triad is the memory-bandwidth reference
// of the same run: one step should cost no more than 200 triad
// element-updates (24 bytes each at the triad's GB/s), a field step no more
// than three plain ones.
#include <benchmark/benchmark.h>

#include <memory>

// First: the toolkit's driver template reads CLHEP's unit names without
// including them.
#include "G4SystemOfUnits.hh"

#include "G4ChordFinder.hh"
#include "G4DormandPrince745.hh"
#include "G4ElectricField.hh"
#include "G4EqMagElectricField.hh"
#include "G4FieldManager.hh"
#include "G4InterpolationDriver.hh"
#include "G4ProcessManager.hh"
#include "G4TransportationManager.hh"
#include "G4VEnergyLossProcess.hh"
#include "bench/Triad.h"
#include "platform/g4/tests/TestPhysics.h"

namespace {

struct StepCounter : G4UserSteppingAction {
  void UserSteppingAction(const G4Step*) override { ++steps; }
  long steps = 0;
};

// 20 silicon plates of 2 mm every 10 mm along z in vacuum.
G4VPhysicalVolume* PlateWorld() {
  auto* nist = G4NistManager::Instance();
  auto* worldLv =
      new G4LogicalVolume(new G4Box("World", 200, 200, 200), nist->FindOrBuildMaterial("G4_Galactic"), "World");
  auto* plateLv = new G4LogicalVolume(new G4Box("Plate", 150, 150, 1), nist->FindOrBuildMaterial("G4_Si"), "Plate");
  for (int i = 0; i < 20; ++i) new G4PVPlacement(nullptr, {0, 0, -95.0 + 10 * i}, plateLv, "Plate", worldLv, false, i);
  return new G4PVPlacement(nullptr, {}, worldLv, "World", nullptr, false, 0);
}

void Report(benchmark::State& state, double steps, int events) {
  state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
  state.counters["ns/step"] =
      benchmark::Counter(steps * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["steps/event"] = steps / (static_cast<double>(state.iterations()) * events);
}

void Run(benchmark::State& state, G4VPhysicalVolume* world, G4VUserPrimaryGeneratorAction* gun,
         G4double electronFinalRange = 0) {
  std::streambuf* old = G4cout.rdbuf(nullptr);
  auto* rm = new G4RunManager;
  rm->SetUserInitialization(new g4test::FixedWorld(world));
  rm->SetUserInitialization(new g4test::EmList);
  rm->SetUserAction(gun);
  auto* counter = new StepCounter;
  rm->SetUserAction(counter);
  rm->Initialize();
  if (electronFinalRange > 0) {
    G4ProcessManager* pm = G4ParticleTable::GetParticleTable()->FindParticle("e-")->GetProcessManager();
    static_cast<G4VEnergyLossProcess*>(pm->GetProcess("eIoni"))->SetStepFunction(0.1, electronFinalRange);
  }
  rm->BeamOn(200);  // warm: tables and daughter grids are built on first use
  counter->steps = 0;
  const int events = static_cast<int>(state.range(0));
  for (auto _ : state) rm->BeamOn(events);
  Report(state, static_cast<double>(counter->steps), events);
  delete rm;
  g4test::CleanGeometry();
  G4cout.rdbuf(old);
}

void BM_ElectronStepsInSilicon(benchmark::State& state) {
  Run(state, g4test::SlabWorld("G4_Si", 1000), new g4test::Gun("e-", 1 * MeV, {}, {0, 0, 1}));
}
BENCHMARK(BM_ElectronStepsInSilicon)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// With the transport's own electron step function (0.1, 0.1 mm). The
// scattering's step limit (4 % of the range, 5 % of the transport mean free
// path) is shorter than either step function, so both take about 176 steps
// per electron and the step itself rather than the event dominates.
void BM_ElectronStepsInSiliconTransportStepping(benchmark::State& state) {
  Run(state, g4test::SlabWorld("G4_Si", 1000), new g4test::Gun("e-", 1 * MeV, {}, {0, 0, 1}), 0.1 * mm);
}
BENCHMARK(BM_ElectronStepsInSiliconTransportStepping)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

class UniformField : public G4ElectricField {
 public:
  void GetFieldValue(const G4double[4], G4double* f) const override {
    f[0] = f[1] = f[2] = f[4] = f[5] = 0.0;
    f[3] = 1.0 * megavolt / m;
  }
};

void ProtonPlates(benchmark::State& state, bool withField) {
  UniformField field;
  G4EqMagElectricField equation(&field);
  G4DormandPrince745 stepper(&equation, 8);
  // The chord finder owns and deletes its driver.
  auto* driver = new G4InterpolationDriver<G4DormandPrince745>(0.01 * mm, &stepper, stepper.GetNumberOfVariables(), 0);
  G4ChordFinder chordFinder(driver);
  G4FieldManager* fm = G4TransportationManager::GetTransportationManager()->GetFieldManager();
  if (withField) {
    fm->SetDetectorField(&field);
    fm->SetChordFinder(&chordFinder);
  }
  Run(state, PlateWorld(), new g4test::Gun("proton", 10 * MeV, {0, 0, -190}, {0, 0, 1}));
  fm->SetDetectorField(nullptr);
  fm->SetChordFinder(nullptr);
}

void BM_ProtonStepsPlain(benchmark::State& state) { ProtonPlates(state, false); }
BENCHMARK(BM_ProtonStepsPlain)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProtonStepsInField(benchmark::State& state) { ProtonPlates(state, true); }
BENCHMARK(BM_ProtonStepsInField)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

using tarrow::bench::BM_Triad;
BENCHMARK(BM_Triad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
