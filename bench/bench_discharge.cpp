// Discharge-path search on one core, on the unit cube cut into 6 n^3
// tetrahedra (n = 40: 68,921 nodes): one search over every owned node (its
// neighbours' flags read through the positions resolved at mesh set-up, the
// field strength, one counter-based draw), with no path yet and with every node next to a
// path, against the same search that finds each neighbour's flag through the
// owner and slot maps, as a search without the table would.
//
//   mpirun -np 1 --bind-to core build/bench/bench_discharge
//
// Counter: ns/node, the search's time per owned node.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "bench/MpiBench.h"
#include "fem/CounterRandom.h"
#include "fem/Discharge.h"
#include "fem/tests/DischargeCube.h"

namespace {

constexpr int kCubes = 40;
using dischargetest::kLevel;

struct Fixture : dischargetest::Cube {
  tarrow::DischargePaths paths;
  Fixture() : Cube(kCubes) {
    // Half the level: no node breaks down, every node still draws.
    Field(0.5 * kLevel);
    paths.arcFlags.resize(f.layouts[static_cast<std::size_t>(f.nodeLayout)], 0.0);
  }
  void Flags(int v) {
    for (auto& s : paths.arcFlags.slots) std::fill(s.begin(), s.end(), v);
  }
};

std::unique_ptr<Fixture> fixture;

void Count(benchmark::State& state) {
  state.counters["ns/node"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(fixture->neighbours.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// `near`: every flag set, so each node stops at its first neighbour and
// breaks down (with u = 0.1 its level is a twentieth of the field).
void BM_Search(benchmark::State& state) {
  Fixture& x = *fixture;
  x.Flags(state.range(0) ? 1 : 0);
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  for (auto _ : state) {
    tarrow::FindDischargePaths(x.paths, x.Inputs());
    log.str("");
    benchmark::DoNotOptimize(x.paths.arcCount);
  }
  kGCout = saved;
  x.paths.pathNodes.clear();
  Count(state);
}
BENCHMARK(BM_Search)->ArgName("near")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: each neighbour's flag found through the owner of the node
// and that rank's slot map, and the node's eligibility in the boundary set,
// in the search's own order, with the same draws.
void BM_SearchByMaps(benchmark::State& state) {
  Fixture& x = *fixture;
  x.Flags(state.range(0) ? 1 : 0);
  const init_parvector& layout = x.f.layouts[static_cast<std::size_t>(x.f.nodeLayout)];
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::vector<int>& owned = x.f.rankNodes[me];
  std::uint64_t event = 0;
  std::vector<std::uint32_t> found;
  for (auto _ : state) {
    found.clear();
    ++event;
    for (std::size_t j = 0; j < x.neighbours.size(); ++j) {
      bool near = false;
      for (const int m : x.neighbours[j]) {
        const int owner = x.f.ownerRank[static_cast<std::size_t>(m)];
        const auto at = layout.slotMaps[static_cast<std::size_t>(owner)].find(static_cast<std::uint64_t>(m));
        if (x.paths.arcFlags.slots[static_cast<std::size_t>(owner)][at->second] == 1) {
          near = true;
          break;
        }
      }
      const double u = near ? 0.1 : 1.0;
      const double ex = x.e[0].slots[me][j], ey = x.e[1].slots[me][j], ez = x.e[2].slots[me][j];
      const double field = std::sqrt(ex * ex + ey * ey + ez * ez), l = x.level[j];
      double s = 0.0;
      if (!x.boundary.count(owned[j])) {
        if (near)
          s = std::max(0.0, 1.0 - std::exp(-(field - u * l) / (u * l)));
        else if (field > l)
          s = 1.0 - std::exp(-(field - l) / l);
      }
      if (s > tarrow::CounterDraw(x.paths.seed, static_cast<std::uint64_t>(owned[j]), event))
        found.push_back(static_cast<std::uint32_t>(j));
    }
    benchmark::DoNotOptimize(found.data());
  }
  Count(state);
}
BENCHMARK(BM_SearchByMaps)->ArgName("near")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(
      argc, argv, [] { fixture = std::make_unique<Fixture>(); }, reporter);
}
