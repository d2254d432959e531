// The particle moments' way to the field solver: every element table of the
// particle partition (five moment families for each species and the total,
// and the Debye terms) taken to the element layout's owners over the plan
// compiled once, one message per partner for all tables. 10^5 elements split
// in blocks for the field; for the particles either the same blocks (a run's
// default: only local copies) or the blocks in reversed element order (almost
// every element changes rank). The argument is the number of species. Run
// under mpirun with ranks bound to cores; rank 0 prints. Iterations are fixed
// so that every rank makes the same exchanges.
// The implicit model's element couplings on their way to the rows that hold
// them: one ghost refresh of all 144 coupling vectors of a tetrahedral mesh
// (one message per partner) against a refresh per vector of 9 x 64 node
// accumulators, both on one layout of about 10^5 entries in slabs (the
// ghosts of each slab one plane of its neighbours').
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "bench/Laplacian.h"
#include "bench/MpiBench.h"
#include "core/Globals.h"
#include "linalg/ExchangeMany.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "plasma/NodeMoments.h"

namespace {

using namespace tarrow;

constexpr std::size_t kElements = 100000;

struct Exchange {
  RehomePlan plan;
  std::vector<std::vector<double>> from, to;
  std::vector<std::span<const double>> fromViews;
  std::vector<std::vector<double>*> toPointers;

  Exchange(bool reversed, std::size_t species) {
    const auto blockOf = [](std::size_t e) {
      return static_cast<int>(e * static_cast<std::size_t>(kWorldSize) / kElements);
    };
    std::vector<int> fieldRank(kElements), particleRank(kElements), fieldPos(kElements, -1), particlePos(kElements, -1);
    int nf = 0, np = 0;
    for (std::size_t e = 0; e < kElements; ++e) {
      fieldRank[e] = blockOf(e);
      particleRank[e] = reversed ? blockOf(kElements - 1 - e) : fieldRank[e];
      if (fieldRank[e] == kMyRank) fieldPos[e] = nf++;
      if (particleRank[e] == kMyRank) particlePos[e] = np++;
    }
    plan = BuildRehomePlan(particleRank, fieldRank, particlePos, fieldPos, kMyRank);
    const std::size_t tables = 5 * (species + 1) + 1;
    from.assign(tables, std::vector<double>(static_cast<std::size_t>(np), 1.0));
    to.assign(tables, {});
    for (auto& t : from) fromViews.emplace_back(t);
    for (auto& t : to) toPointers.push_back(&t);
  }
};

Exchange& The(bool reversed, std::size_t species) {
  static Exchange sameOne(false, 2), reversedOne(true, 2), sameFour(false, 4), reversedFour(true, 4);
  if (species == 2) return reversed ? reversedOne : sameOne;
  return reversed ? reversedFour : sameFour;
}

template <bool kReversed>
void BM_MomentsToField(benchmark::State& state) {
  Exchange& x = The(kReversed, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    WMPI_Barrier(WMPI_COMM_WORLD);
    Rehome(x.plan, x.fromViews, x.toPointers, WMPI_COMM_WORLD);
    benchmark::DoNotOptimize(x.to.front().data());
  }
  const double values = static_cast<double>(x.from.size() * kElements);
  state.counters["tables"] = static_cast<double>(x.from.size());
  state.counters["ranks"] = kWorldSize;
  state.counters["values_per_s"] = benchmark::Counter(values * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_MomentsToField, false)->Name("BM_MomentsToFieldSamePartition")->Arg(2)->Arg(4)
    ->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MomentsToField, true)->Name("BM_MomentsToFieldReversedPartition")->Arg(2)->Arg(4)
    ->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The layout of the coupling refreshes: 46^3 entries in slabs.
struct Halo {
  FemMatrix m;
  CSRFormat A;
  std::vector<parvector<double>> vectors;
  std::vector<parvector<double>*> list;
  double partners = 0;
  Halo() {
    bench::BuildLaplacian(46, m, A);
    const init_parvector& L = m.layouts[0];
    vectors.assign(576, parvector<double>(L));
    for (auto& v : vectors) {
      v.resize(L, 1.0);
      list.push_back(&v);
    }
    for (const auto& send : L.sendMaps) partners += send.empty() ? 0.0 : 1.0;
    const double mine = partners;
    WMPI_Allreduce(&mine, &partners, 1, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
  }
};

Halo& TheHalo() {
  static Halo h;
  return h;
}

// Arg: the vectors; kOne: one refresh of them all, else one per vector.
template <bool kOne>
void BM_CouplingRefresh(benchmark::State& state) {
  Halo& h = TheHalo();
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::span<parvector<double>* const> some(h.list.data(), n);
  for (auto _ : state) {
    WMPI_Barrier(WMPI_COMM_WORLD);
    if constexpr (kOne) {
      SendRecvMany(h.m, some);
    } else {
      for (parvector<double>* v : some) h.m.SendRecv(*v);
    }
    benchmark::DoNotOptimize(h.vectors.front().slots.data());
  }
  state.counters["vectors"] = static_cast<double>(n);
  state.counters["exchanges"] = kOne ? 1.0 : static_cast<double>(n);
  state.counters["messages_per_rank_at_most"] = (kOne ? 1.0 : static_cast<double>(n)) * h.partners;
}
BENCHMARK_TEMPLATE(BM_CouplingRefresh, true)->Name("BM_CouplingsOneRefresh")->Arg(144)
    ->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_CouplingRefresh, false)->Name("BM_CouplingsRefreshPerVector")->Arg(144)->Arg(576)
    ->Iterations(50)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {
    for (bool r : {false, true}) The(r, 2), The(r, 4);
    TheHalo();
  }, reporter);
}
