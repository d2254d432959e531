// The merge of the rates' source containers (2 fluid and 2 particle species:
// 12 node and 12 element vectors) over slabs of a 20^3 and a 60^3 grid (the
// argument), run under
// mpirun with ranks bound to cores; rank 0 prints. BM_MergeContainers is the
// merge as the run makes it, one exchange per layout; BM_MergeOnePerVector
// the same sums with one SendRecvAdd per vector, for comparison in one run.
// Iterations are fixed so that every rank makes the same exchanges.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/MpiBench.h"
#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "plasma/Rates.h"

namespace {

constexpr std::size_t kFluid = 2, kPic = 2;

struct Setup {
  FemMatrix m;
  tarrow::Rates r;
  explicit Setup(int edge) {
    m.comm = WMPI_COMM_WORLD;
    m.rankCount = kWorldSize;
    testlayout::Mesh mesh = testlayout::EdgeGrid3D(edge);
    testlayout::OwnSlabs(mesh, kWorldSize);
    testlayout::SetupGroup(m, mesh, kWorldSize);
    // Layout 0 stands for the nodes, layout 1 for the elements.
    testlayout::BuildLayout(m, mesh, 1, 0);
    testlayout::BuildLayout(m, mesh, 1, 1);
    r.CleanContainers(m.layouts[0], m.layouts[1], kFluid, kPic);
  }
  std::vector<parvector<double>*> All() {
    std::vector<parvector<double>*> all;
    for (auto* family : {&r.fluidCollisionFrequency, &r.fluidSpeciesSource, &r.fluidEnergySource,
                         &r.picCollisionFrequency, &r.picSpeciesSource, &r.picEnergySource})
      for (auto& v : *family) all.push_back(&v);
    for (auto* family : {&r.fluidMomentumSource, &r.picMomentumSource})
      for (auto& axes : *family)
        for (auto& v : axes) all.push_back(&v);
    return all;
  }
  // Every slot, ghosts too, holds a contribution.
  void Fill() {
    for (parvector<double>* v : All())
      for (auto& slot : v->slots) std::fill(slot.begin(), slot.end(), 1.0);
  }
};

Setup& S(int edge) {
  static Setup small(20), large(60);
  return edge == 20 ? small : large;
}

void Report(benchmark::State& state) {
  state.counters["vectors"] = static_cast<double>(S(60).All().size());
  state.counters["ranks"] = kWorldSize;
}

template <class Merge>
void Time(benchmark::State& state, Merge merge) {
  Setup& s = S(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    s.Fill();
    WMPI_Barrier(WMPI_COMM_WORLD);
    state.ResumeTiming();
    merge(s);
  }
  Report(state);
}

void BM_MergeContainers(benchmark::State& state) {
  Time(state, [](Setup& s) { s.r.MergeContainers(s.m); });
}
BENCHMARK(BM_MergeContainers)->Arg(20)->Arg(60)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MergeOnePerVector(benchmark::State& state) {
  Time(state, [](Setup& s) {
    for (parvector<double>* v : s.All()) s.m.SendRecvAdd(*v);
  });
}
BENCHMARK(BM_MergeOnePerVector)->Arg(20)->Arg(60)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] { S(20), S(60); }, reporter);
}
