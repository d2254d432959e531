// Costs of the circuit coupling, with the real engine library. Run under
// mpirun with 1 and 4 ranks; rank 0 prints.
//
// BM_RoundTripHandshake: one pause-resume round trip of the hand-shake alone,
//   with the engine's run played by a thread that does nothing else.
// BM_RoundTripEngine: the same with the engine, the RC low-pass run over one
//   step of 1 us: the hand-shake and the engine's own step.
// BM_Step: a field step (conductive cube, edge cells per side from
//   CIRCUIT_BENCH_EDGE, default 45: 97 336 nodes) whose top plate is held at
//   the RC circuit's output; exchange_us is the time of the exchange before
//   the solve (wait, inputs, probes, the agreement over the ranks, the log),
//   the engine running its interval during the solve.
// BM_BoundaryCurrents: the field side of the exchange, the plate's mean
//   potential and conduction current summed over the ranks.
// BM_EngineMemory/0, /1: allocator bytes gained per field step over 10^4
//   exchanges, the engine keeping no vector (the run's setting) or every
//   vector of every time point (the engine's default).
// One engine at a time: the step's engine is set up after the others end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/MpiBench.h"
#include "bench/ProcessMemory.h"
#include "circuit/CircuitAll.h"
#include "circuit/CircuitBinding.h"
#include "circuit/tests/FakeEngine.h"
#include "core/Globals.h"
#include "fem/tests/CircuitPlate.h"

namespace {

using tarrow::CircuitAll;

constexpr double kRC = 1e-3, kDt = 5e-5;
constexpr const char* kLowPass = "RC low-pass\nV1 in 0 external\nR1 in out 1k\nC1 out 0 1u\n";

int Edge() {
  const char* e = std::getenv("CIRCUIT_BENCH_EDGE");
  return e ? std::max(2, std::atoi(e)) : 45;
}

// A working directory of this rank's own, with the netlist.
class Scratch {
 public:
  explicit Scratch(const std::string& name)
      : home_(std::filesystem::current_path()),
        dir_(std::filesystem::temp_directory_path() /
             ("bench_circuit_" + name + "_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    std::ofstream("rc.cir") << kLowPass;
  }
  ~Scratch() {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path home_, dir_;
};

std::ostringstream gSink;
std::ostream* gSinkStream = &gSink;

// The circuit object as the set-up leaves it, its engine paused at its first
// synchronisation time; false with the reason on stderr.
bool StartEngine(CircuitAll& c, double step, bool keepVectors = false) {
  c.log = &gSinkStream;
  c.circuitDefinitions = {{"rc.cir", "v1", "out", "Null", "Null", "one.dat", "Null"}};
  c.CircuitFirst({step, {"bench"}, TD_NGSPICE_LIBRARY, keepVectors});
  if (!c.circuitOk) std::fprintf(stderr, "%s\n", gSink.str().c_str());
  gSink.str("");
  return c.circuitOk;
}

// One exchange as before a field solve at `time`.
void Exchange(CircuitAll& c, double time, double step) {
  c.awaitPause();
  c.updateCircuitSourceValue("v1", 1.0);
  c.catchUp(time);
  benchmark::DoNotOptimize(c.getCircuitProbeValue("out"));
  c.setSimSyncTimestep(step, time);
  c.resumeSimulation();
}

void BM_RoundTripHandshake(benchmark::State& state) {
  CircuitAll c;
  circuittest::FakeEngine engine(c, kRC, 1.0);  // one step per interval
  c.addCircuitSource("v1");
  c.addCircuitProbe("out");
  c.callbackContext.syncTime = 1e-13;
  c.ngSpice_SetBkpt(1e-13);
  engine.Start();
  double t = 0.0;
  for (auto _ : state) Exchange(c, t += 1e-6, 1e-6);
  c.cleanup();
}

void BM_RoundTripEngine(benchmark::State& state) {
  Scratch dir("round_trip");
  CircuitAll c;
  if (!StartEngine(c, 1e-6)) return state.SkipWithError("the engine did not start");
  double t = 0.0;
  for (auto _ : state) Exchange(c, t += 1e-6, 1e-6);
  c.cleanup();
}

struct StepCase {
  Scratch dir{"step"};
  fieldtest::RootCase c;
  double exchangeSeconds = 0.0;
  int exchanges = 0;
  bool ok = false;

  StepCase() {
    fieldtest::CircuitCase(c, 1e-10, Edge());
    ReadNew& r = c.r;
    r.circuitDefinitions = {{"rc.cir", "v1", "out", "Null", "Null", "one.dat", "Null"}};
    r.circuitInput1Tables = {{{0.0, 1.0}, {1.0, 1.0}}};
    r.circuitInput2Tables = {{}};
    r.tolerance = 1e-10;
    r.maxIter = 5000;
    c.SetUp();
    r.circuit = std::make_unique<CircuitAll>();
    ok = StartEngine(*r.circuit, kDt);
    int all = ok ? 1 : 0;
    WMPI_Allreduce(&all, &all, 1, WMPI_INT, WMPI_MIN, WMPI_COMM_WORLD);
    ok = all == 1;
    Current() = this;
    r.circuitBoundary = [](ReadNew& root, double time, double step) {
      const auto t0 = std::chrono::steady_clock::now();
      tarrow::RunStatus failure = tarrow::CircuitBoundary(root, time, step);
      StepCase* s = Current();
      s->exchangeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      ++s->exchanges;
      return failure;
    };
  }
  ~StepCase() {
    if (c.r.circuit) c.r.circuit->cleanup();
  }
  static StepCase*& Current() {
    static StepCase* current = nullptr;
    return current;
  }
};

StepCase& Case() {
  static StepCase s;
  return s;
}

double gStepSeconds = 0.0, gExchangeSeconds = 0.0, gNodes = 0.0;

void BM_Step(benchmark::State& state) {
  StepCase& s = Case();
  if (!s.ok) return state.SkipWithError("the engine did not start");
  std::ostream* saved = kGCout;
  kGCout = &gSink;
  s.c.fa.GeneralPotentialSolve(kDt);  // binds and builds the potential record
  s.exchangeSeconds = 0.0;
  s.exchanges = 0;
  WMPI_Barrier(WMPI_COMM_WORLD);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    s.c.fa.GeneralPotentialSolve(kDt);
    gSink.str("");
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  kGCout = saved;
  if (!s.c.fa.status.ok()) return state.SkipWithError(s.c.fa.status.message().c_str());
  gStepSeconds = total / static_cast<double>(state.iterations());
  gExchangeSeconds = s.exchangeSeconds / std::max(s.exchanges, 1);
  gNodes = static_cast<double>(s.c.r.meshNodeCoords.size());
  state.counters["exchange_us"] = gExchangeSeconds * 1e6;
  state.counters["exchange_%"] = 100.0 * gExchangeSeconds / gStepSeconds;
}

double gCurrentsSeconds = 0.0;

void BM_BoundaryCurrents(benchmark::State& state) {
  StepCase& s = Case();
  if (!s.ok) return state.SkipWithError("the engine did not start");
  WMPI_Barrier(WMPI_COMM_WORLD);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) s.c.fa.UpdateBoundaryCurrents();
  gCurrentsSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                     static_cast<double>(state.iterations());
}

std::map<int, double> gBytesPerStep;

void BM_EngineMemory(benchmark::State& state) {
  const bool keep = state.range(0) != 0;
  Scratch dir(keep ? "memory_all" : "memory_none");
  CircuitAll c;
  if (!StartEngine(c, kDt, keep)) return state.SkipWithError("the engine did not start");
  constexpr int kSteps = 10000;
  double t = 0.0;
  for (int k = 0; k < 100; ++k) Exchange(c, t += kDt, kDt);  // past the start-up's allocations
  c.awaitPause();
  const double before = tarrow::bench::HeapInUse();
  for (auto _ : state)
    for (int k = 0; k < kSteps; ++k) Exchange(c, t += kDt, kDt);
  c.awaitPause();
  const double perStep = (tarrow::bench::HeapInUse() - before) / (static_cast<double>(state.iterations()) * kSteps);
  gBytesPerStep[static_cast<int>(state.range(0))] = perStep;
  state.counters["bytes/step"] = perStep;
  c.cleanup();
}

BENCHMARK(BM_RoundTripHandshake)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripEngine)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineMemory)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundaryCurrents)->Iterations(50)->UseRealTime()->Unit(benchmark::kMicrosecond);

class Reporter : public benchmark::ConsoleReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (gStepSeconds > 0)
      std::printf("ranks %d, %.0f nodes: field step %.2f ms, exchange %.1f us + boundary currents %.1f us = %.3f %% "
                  "of the step\n",
                  kWorldSize, gNodes, gStepSeconds * 1e3, gExchangeSeconds * 1e6, gCurrentsSeconds * 1e6,
                  100.0 * (gExchangeSeconds + gCurrentsSeconds) / gStepSeconds);
    if (gBytesPerStep.count(0) && gBytesPerStep.count(1))
      std::printf("engine memory per field step: %.1f B keeping no vector, %.1f B keeping every vector\n",
                  gBytesPerStep[0], gBytesPerStep[1]);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {}, reporter);
}
