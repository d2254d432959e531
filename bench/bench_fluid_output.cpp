// The fluid model's output step on a tetrahedral box of TD_FLUID_CUBES^3
// cubes (default 40: 68921 nodes), two species, over the ranks of the world:
// the gather onto the control rank (1 + 7S reduces of mesh-length buffers),
// a text frame of every species, and an HDF5 frame (serial, one open per
// species), each per node of the mesh, to set beside bench_writers' frame per
// node. Writes into a scratch directory under the system's temporary one.
// Run with ranks bound to cores, e.g. mpirun -np 4 --bind-to core
// bench_fluid_output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/MpiBench.h"
#include "driver/results/H5Layer.h"
#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;

int Cubes() {
  const char* v = std::getenv("TD_FLUID_CUBES");
  return v ? std::max(2, std::atoi(v)) : 40;
}

Model& M() {
  static Model r;
  return r;
}

void SetUp() {
  const auto dir = std::filesystem::temp_directory_path() / "bench_fluid_output";
  if (kMyRank == 0) std::filesystem::create_directories(dir);
  WMPI_Barrier(WMPI_COMM_WORLD);
  std::filesystem::current_path(dir);
  Model& r = M();
  r.Mesh(Cubes());
  for (int s = 0; s < 2; ++s) r.AddSpecies({kpMass, 1.0, 1e-3, 1e-3, {300.0, 1e-12, 10.0, 0.0, 0.0}});
  r.fc.writeResults = true;
  r.fc.intervalSteps = {1};
  r.fc.intervalDt = {1e-9};
  r.fc.writeEvery = {1};
  r.Start();
  if (!r.f.status.ok()) {
    std::fprintf(stderr, "bench_fluid_output: the set-up failed: %s\n", r.f.status.message().c_str());
    std::exit(1);
  }
  if (kMyRank == kMPIControl) {
    bool made = false;
    tarrow::results::H5File::OpenResult("DURAVA_results.h5", made, tarrow::results::H5File::Format::Default).Close();
  }
}

void PerNode(benchmark::State& state) {
  const double nodes = static_cast<double>(M().domain->nodeCount) * static_cast<double>(state.iterations());
  state.counters["ns per node"] =
      benchmark::Counter(nodes * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FluidGather(benchmark::State& state) {
  for (auto _ : state) M().f.FlushtoMain();
  PerNode(state);
}
BENCHMARK(BM_FluidGather)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FluidTextFrame(benchmark::State& state) {
  Model& r = M();
  for (auto _ : state) {
    r.f.FlushtoMain();
    if (kMyRank == kMPIControl)
      for (int s = 0; s < 2; ++s) r.f.WriteResults(s);
  }
  PerNode(state);
}
BENCHMARK(BM_FluidTextFrame)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FluidHdf5Frame(benchmark::State& state) {
  Model& r = M();
  r.fc.hdf5 = true;
  for (auto _ : state) r.f.WriteFramesHDF5();
  r.fc.hdf5 = false;
  if (!r.f.status.ok()) state.SkipWithError(r.f.status.message().c_str());
  PerNode(state);
}
BENCHMARK(BM_FluidHdf5Frame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, SetUp, reporter);
}
