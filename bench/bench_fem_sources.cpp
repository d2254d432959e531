// Right-hand side of the potential equation on one core, on the unit cube
// cut into 6 n^3 tetrahedra (n = 30: 29,791 nodes, 162,000 elements): the
// history term eps K phi_old over every element-node record of the owned
// rows, and the per-element charge sources (analytic, table file, transport)
// over every (node, element) pair; beside a triad (a = b + s c) measured by
// the same program as the memory-bandwidth reference.
//
//   mpirun -np 1 build/bench/bench_fem_sources
//
// Counters: records_per_s (element-node records, history term), pairs_per_s
// (node-element pairs, sources), B_per_record / B_per_pair (table bytes
// read per item), GB/s (those bytes over the time, shown scaled by the
// benchmark library as in the triad).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/MpiBench.h"
#include "bench/Triad.h"
#include "fem/SourceAssembly.h"
#include "fem/tests/FieldCase.h"

namespace {

constexpr int kCubes = 30;

struct Fixture {
  fieldtest::Case c;
  parvector<double> phiOld, eps, analytic, fileFlag, coupled;
  parvector<int> fileIndex;
  std::vector<double> deposited, fileValues{0.0, 3e-6};
  std::vector<double> rhs;
  Fixture() {
    c.Build(kCubes, [](double, double, double z) { return z < 0.5 ? 0 : 1; });
    c.m.elementVolumes.clear();
    for (const auto& row : c.m.volumeElements) c.m.elementVolumes.push_back(c.m.VolTet(row[0], row[1], row[2], row[3]));
    std::vector<double> nodes(c.m.meshNodeCoords.size());
    for (std::size_t g = 0; g < nodes.size(); ++g) nodes[g] = c.m.meshNodeCoords[g][2];
    phiOld = parvector<double>(nodes, c.Nodes());
    eps = c.PerBody({2 * fieldtest::kEps0, 5 * fieldtest::kEps0});
    analytic = c.PerBody({1e-6, 0.0});
    fileFlag = c.PerBody({0.0, 1.0});
    coupled = c.PerBody({1.0, 1.0});
    fileIndex = parvector<int>(c.Elements());
    for (auto& s : fileIndex.slots) std::fill(s.begin(), s.end(), 1);
    deposited.assign(c.m.volumeElements.size(), 2e-7);
    rhs.assign(c.Owned().size(), 0.0);
  }
  std::size_t Records() const { return c.m.rowTermIndex.pairStart.back(); }
  std::size_t Pairs() const { return c.m.rowTermIndex.rowStart.back(); }
};

std::unique_ptr<Fixture> fixture;

void BM_HistoryTerm(benchmark::State& state) {
  Fixture& f = *fixture;
  tarrow::SourceInputs in;
  in.dt = 1e-3;
  in.potentialOld = &f.phiOld;
  in.permittivity = &f.eps;
  for (auto _ : state) {
    tarrow::AddSources(f.c.Mesh(), in, f.rhs);
    benchmark::DoNotOptimize(f.rhs.data());
  }
  // Per record: the 3 x 3 gradient products, the node's owner and slot, the
  // old potential; per pair the element's owner, slot and permittivity.
  const double perRecord = 9 * 8 + 8 + 8 + 8 + (8 + 8 + 8) * static_cast<double>(f.Pairs()) / f.Records();
  const double records = static_cast<double>(f.Records()) * static_cast<double>(state.iterations());
  state.counters["records_per_s"] = benchmark::Counter(records, benchmark::Counter::kIsRate);
  state.counters["B_per_record"] = perRecord;
  state.counters["GB/s"] = benchmark::Counter(records * perRecord, benchmark::Counter::kIsRate);
}

void BM_ElementSources(benchmark::State& state) {
  Fixture& f = *fixture;
  tarrow::SourceInputs in;
  in.dt = 1e-3;
  in.analyticSource = &f.analytic;
  in.fileSourceIndex = &f.fileIndex;
  in.fileSourceFlag = &f.fileFlag;
  in.fileSourceValues = &f.fileValues;
  in.coupledFlag = &f.coupled;
  in.depositedDensity = &f.deposited;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarrow::AddSources(f.c.Mesh(), in, f.rhs));
  }
  // Per pair: W, the element's owner and slot, its element number, four
  // element values and the deposited density.
  const double perPair = 8 + 8 + 8 + 4 + 4 * 8 + 8;
  const double pairs = static_cast<double>(f.Pairs()) * static_cast<double>(state.iterations());
  state.counters["pairs_per_s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
  state.counters["B_per_pair"] = perPair;
  state.counters["GB/s"] = benchmark::Counter(pairs * perPair, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_HistoryTerm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementSources)->Unit(benchmark::kMillisecond);
using tarrow::bench::BM_Triad;
BENCHMARK(BM_Triad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(
      argc, argv, [] { fixture = std::make_unique<Fixture>(); }, reporter);
}
