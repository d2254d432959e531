// The transport toolkit layer's hot paths: geantino steps through a world
// of 100 boxes (navigator ComputeStep, safety and relocation inside the full
// stepping loop), and reading a GDML file of 10^4 volumes. BM_Triad is the
// memory-bandwidth reference of the same run: one step should cost no more
// than 100 triad element-updates (24 bytes each at the triad's GB/s).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "G4Box.hh"
#include "G4Event.hh"
#include "G4GDMLParser.hh"
#include "G4Geantino.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4PrimaryParticle.hh"
#include "G4PrimaryVertex.hh"
#include "G4RunManager.hh"
#include "G4SolidStore.hh"
#include "G4SystemOfUnits.hh"
#include "G4UserSteppingAction.hh"
#include "G4VUserPrimaryGeneratorAction.hh"
#include "bench/Triad.h"
#include "platform/g4/tests/TestKernel.h"

namespace {

// 100 boxes of half-size 40 mm on a 10 x 5 x 2 lattice of pitch 100 mm in
// a world of half-size 1 m.
G4VPhysicalVolume* LatticeWorld() {
  G4Material* vacuum = G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic");
  G4Material* al = G4NistManager::Instance()->FindOrBuildMaterial("G4_Al");
  auto* worldLv = new G4LogicalVolume(new G4Box("World", 1 * m, 1 * m, 1 * m), vacuum, "World");
  auto* cubeLv = new G4LogicalVolume(new G4Box("Cube", 40, 40, 40), al, "Cube");
  int copy = 0;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 10; ++i)
        new G4PVPlacement(nullptr, {-450.0 + 100 * i, -200.0 + 100 * j, -50.0 + 100 * k}, cubeLv, "Cube", worldLv,
                          false, copy++);
  return new G4PVPlacement(nullptr, {}, worldLv, "World", nullptr, false, 0);
}

// Geantinos from random points of the world's -x face, across the lattice
// within 0.05 rad of +x: most cross a row of ten boxes.
class RandomGeantinos : public G4VUserPrimaryGeneratorAction {
 public:
  void GeneratePrimaries(G4Event* event) override {
    std::uniform_real_distribution<double> y(-250, 250), z(-100, 100), spread(-0.05, 0.05);
    const G4ThreeVector d(1, spread(rng_), spread(rng_));
    auto* vertex = new G4PrimaryVertex(G4ThreeVector(-990, y(rng_), z(rng_)), 0.);
    auto* p = new G4PrimaryParticle(G4Geantino::Definition());
    p->SetMomentumDirection(d.unit());
    p->SetKineticEnergy(1.0);
    vertex->SetPrimary(p);
    event->AddPrimaryVertex(vertex);
  }

 private:
  std::mt19937_64 rng_{42};
};

struct StepCounter : G4UserSteppingAction {
  void UserSteppingAction(const G4Step*) override { ++steps; }
  long steps = 0;
};

void BM_GeantinoSteps(benchmark::State& state) {
  auto* rm = new G4RunManager;
  rm->SetUserInitialization(new g4test::FixedWorld(LatticeWorld()));
  rm->SetUserInitialization(new g4test::TransportOnlyList);
  rm->SetUserAction(new RandomGeantinos);
  auto* counter = new StepCounter;
  rm->SetUserAction(counter);
  rm->Initialize();
  rm->BeamOn(100);  // warm: the daughter grid is built on first use
  counter->steps = 0;
  const int events = static_cast<int>(state.range(0));
  for (auto _ : state) rm->BeamOn(events);
  const double steps = static_cast<double>(counter->steps);
  state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
  state.counters["ns/step"] = benchmark::Counter(steps * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["steps/event"] = steps / (static_cast<double>(state.iterations()) * events);
  state.counters["ns/event"] = benchmark::Counter(static_cast<double>(state.iterations()) * events * 1e-9,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  delete rm;
  g4test::CleanGeometry();
}
BENCHMARK(BM_GeantinoSteps)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A GDML file of 10^4 boxes, each its own solid and volume, placed in a world.
std::string WriteLargeGdml() {
  const std::string path = "bench_g4_10k.gdml";
  std::ofstream out(path);
  out << "<?xml version=\"1.0\"?>\n<gdml>\n<solids>\n<box name=\"WorldBox\" x=\"4000\" y=\"4000\" z=\"4000\"/>\n";
  for (int i = 0; i < 10000; ++i) out << "<box name=\"b" << i << "0x1\" x=\"10\" y=\"10\" z=\"10\"/>\n";
  out << "</solids>\n<structure>\n";
  for (int i = 0; i < 10000; ++i)
    out << "<volume name=\"v" << i << "0x2\"><materialref ref=\"G4_Al\"/><solidref ref=\"b" << i
        << "0x1\"/></volume>\n";
  out << "<volume name=\"World\"><materialref ref=\"G4_Galactic\"/><solidref ref=\"WorldBox\"/>\n";
  for (int i = 0; i < 10000; ++i)
    out << "<physvol><volumeref ref=\"v" << i << "0x2\"/><position name=\"p" << i << "\" x=\"" << (i % 22) * 20 - 210
        << "\" y=\"" << (i / 22 % 22) * 20 - 210 << "\" z=\"" << i / 484 * 20 - 210 << "\"/></physvol>\n";
  out << "</volume>\n</structure>\n<setup name=\"Default\" version=\"1.0\"><world ref=\"World\"/></setup>\n</gdml>\n";
  return path;
}

void BM_GdmlLoad10k(benchmark::State& state) {
  const std::string path = WriteLargeGdml();
  std::streambuf* old = G4cout.rdbuf(nullptr);
  for (auto _ : state) {
    {
      G4GDMLParser parser;
      parser.Read(path, false);
      benchmark::DoNotOptimize(parser.GetWorldVolume());
    }
    state.PauseTiming();
    g4test::CleanGeometry();
    state.ResumeTiming();
  }
  G4cout.rdbuf(old);
  state.counters["volumes"] = 10000;
  std::remove(path.c_str());
}
BENCHMARK(BM_GdmlLoad10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

using tarrow::bench::BM_Triad;
BENCHMARK(BM_Triad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
