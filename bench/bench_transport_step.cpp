// One coupled transport step through the transport control, on every rank
// together: 1 MeV electrons with multiple scattering into a Kapton block
// meshed in tetrahedra, split into the step (run and hand-back; the first
// step, which also pays for first touches, is reported apart), the
// hand-back alone (a step whose block runs nothing), and the background
// field map; beside them the reference of the hand-back's floor, one sum
// over the processes of the same vectors.
//
// Arguments: cells per box edge (6 n^3 tetrahedra; 55 gives 998250) and the
// primaries of one step over all ranks. Iteration counts are fixed: every
// rank must make the same collective calls.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "bench/MpiBench.h"
#include "transport/G4Control.h"
#include "transport/VoskRunAction.h"
#include "transport/tests/TransportMeshes.h"

namespace {

using namespace transporttest;

constexpr double kEdge = 0.01;  // m, the meshed block's edge
constexpr int kBlocks = 64;     // master-macro blocks, at least one per timed step

struct Scene {
  int cells = 0;
  long primaries = 0;
  BoxMesh mesh;
  Mapped mapped;
  TransportRecord results;
  double dt = 1.0;
  std::unique_ptr<tarrow::G4Control> control;
  std::filesystem::path home, dir;
  double firstStepMs = 0;  // the untimed first step
};

Scene* current = nullptr;

void WriteCase(long perRank) {
  std::ofstream("G4_model.gdml") << transporttest::BoxGdml("B1_Block", 60, {10, 10, 10}, {5, 5, 5});
  std::ofstream("geo_tarrow_int.in") << "/gps/particle e-\n/gps/energy 1 MeV\n/gps/pos/centre 5 5 -5 mm\n"
                                        "/gps/direction 0 0 1\n";
  std::ofstream master("mast_tarrow_int.in");
  for (int b = 0; b < kBlocks; ++b) master << "/run/beamOn " << perRank << "\n \n \n";
}

// Maps the block and starts the transport once per process.
Scene& Start(int cells, long primaries) {
  static std::unique_ptr<Scene> scene;
  if (scene) {
    if (scene->cells != cells || scene->primaries != primaries)
      std::fprintf(stderr, "one scene per process: run one size at a time (--benchmark_filter)\n");
    return *scene;
  }
  scene = std::make_unique<Scene>();
  Scene& s = *scene;
  s.cells = cells;
  s.primaries = primaries;
  const double h = kEdge / cells;
  s.mesh = MakeBox(Kind::Tet, cells, {0.0, 0.0, 0.0}, {h, h, h});
  char dir[] = "/tmp/td_bench_step_XXXXXX";
  if (kMyRank == 0 && !mkdtemp(dir)) dir[0] = 0;
  WMPI_Bcast(dir, sizeof dir, WMPI_CHAR, 0, WMPI_COMM_WORLD);
  const std::filesystem::path home = std::filesystem::current_path();
  const long perRank = primaries / kWorldSize;
  if (kMyRank == 0) {
    std::filesystem::current_path(dir);
    WriteCase(perRank);
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  std::filesystem::current_path(dir);
  static std::ostringstream quiet;
  kGCout = &quiet;
  // Every rank maps in its own directory's durava.call: the shared one is
  // written once by rank 0 above.
  const MeshCase meshCase = CaseOf(s.mesh);
  if (kMyRank == 0) s.mapped = MapCase(meshCase);
  WMPI_Barrier(WMPI_COMM_WORLD);
  if (kMyRank != 0) {
    ExtractInputs in = meshCase.Inputs();
    s.mapped.extract->domainBox = {1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
    s.mapped.ok = s.mapped.extract->ExtractFunc(in, *s.mapped.tree);
  }
  Extract& x = *s.mapped.extract;
  OneSourceRuns(x, static_cast<std::uint64_t>(perRank), kBlocks);

  s.control = std::make_unique<tarrow::G4Control>();
  tarrow::TransportStepView& v = s.control->view;
  v.results = &s.results;
  v.extract = &x;
  v.tree = s.mapped.tree.get();
  v.currentDt = &s.dt;
  v.nodeCount = s.mesh.nodes.size();
  v.runOptions = [&s] {
    // Not deterministic: a deterministic run stores the random status at
    // every event, a file per event.
    VoskRunOptions o;
    o.backgroundField = false;
    o.currentDt = &s.dt;
    return o;
  };
  v.gatherField = [](std::array<std::vector<double>, 4>& field) {
    if (kMyRank == 0) field[2].assign(field[2].size(), 1e3);
  };
  v.allTrue = [](bool ok) {
    int mine = ok ? 1 : 0, all = 0;
    WMPI_Allreduce(&mine, &all, 1, WMPI_INT, WMPI_MIN, WMPI_COMM_WORLD);
    return all == 1;
  };
  s.control->G4First();
  s.control->G4InitialCall();
  if (!x.status.message().empty()) std::fprintf(stderr, "transport start-up failed: %s\n", x.status.message().c_str());
  // The first step also pays for the first touch of every tally and the
  // track file of run 1; a run of many steps pays that once, so it is timed
  // apart from the steady steps.
  WMPI_Barrier(WMPI_COMM_WORLD);
  const auto t0 = std::chrono::steady_clock::now();
  s.control->NextRunPrep();
  s.control->G4NextRun();
  WMPI_Barrier(WMPI_COMM_WORLD);
  s.firstStepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // The runs write their track file in the case directory: the process
  // stays there until the tear-down removes it.
  s.home = home;
  s.dir = dir;
  current = &s;
  return s;
}

void Counters(benchmark::State& state, const Scene& s) {
  state.counters["elements"] = static_cast<double>(s.mesh.elements.size());
  state.counters["ranks"] = kWorldSize;
}

void BM_TransportStep(benchmark::State& state) {
  Scene& s = Start(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) {
    WMPI_Barrier(WMPI_COMM_WORLD);
    s.control->NextRunPrep();
    s.control->G4NextRun();
  }
  state.counters["primaries_per_s"] =
      benchmark::Counter(static_cast<double>(s.primaries) * state.iterations(), benchmark::Counter::kIsRate);
  // The charge handed back by the last step: -1 when every electron stops
  // in the block.
  double charge = 0.0;
  const Extract& x = *s.mapped.extract;
  for (std::size_t e = 0; e < s.results.g4DuravaDens.size(); ++e)
    charge += s.results.g4DuravaDens[e] * x.elementVolume[e];
  state.counters["charge"] = charge;
  state.counters["first_step_ms"] = s.firstStepMs;
  Counters(state, s);
}

void BM_HandBack(benchmark::State& state) {
  Scene& s = Start(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) {
    WMPI_Barrier(WMPI_COMM_WORLD);
    s.control->runCommands.clear();
    s.control->G4NextRun();
  }
  Counters(state, s);
}

void BM_FieldMap(benchmark::State& state) {
  Scene& s = Start(static_cast<int>(state.range(0)), state.range(1));
  for (auto _ : state) {
    WMPI_Barrier(WMPI_COMM_WORLD);
    s.control->G4FieldMap();
  }
  Counters(state, s);
}

// The floor of the hand-back: vectors of the same lengths summed over the
// ranks, three per element (charge density, energy, element charge) and
// three per node (the doses and the LET).
void BM_SumReference(benchmark::State& state) {
  Scene& s = Start(static_cast<int>(state.range(0)), state.range(1));
  std::vector<double> elements(s.mesh.elements.size(), 1.0), nodes(s.mesh.nodes.size(), 1.0);
  std::vector<double> out(std::max(elements.size(), nodes.size()));
  for (auto _ : state) {
    WMPI_Barrier(WMPI_COMM_WORLD);
    for (int k = 0; k < 3; ++k)
      WMPI_Allreduce(elements.data(), out.data(), static_cast<int>(elements.size()), WMPI_DOUBLE, WMPI_SUM,
                     WMPI_COMM_WORLD);
    for (int k = 0; k < 3; ++k)
      WMPI_Allreduce(nodes.data(), out.data(), static_cast<int>(nodes.size()), WMPI_DOUBLE, WMPI_SUM,
                     WMPI_COMM_WORLD);
    benchmark::DoNotOptimize(out.data());
  }
  Counters(state, s);
}

#define TD_SIZES ->Args({26, 10000})->Args({55, 100000})->UseRealTime()->Unit(benchmark::kMillisecond)
BENCHMARK(BM_TransportStep) TD_SIZES->Iterations(5);
BENCHMARK(BM_HandBack) TD_SIZES->Iterations(20);
BENCHMARK(BM_FieldMap) TD_SIZES->Iterations(20);
BENCHMARK(BM_SumReference) TD_SIZES->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {}, reporter, [] {
    if (!current) return;
    if (current->control) current->control->DeleteRunManager();
    std::filesystem::current_path(current->home);
    WMPI_Barrier(WMPI_COMM_WORLD);
    if (kMyRank == 0) std::filesystem::remove_all(current->dir);
  });
}
