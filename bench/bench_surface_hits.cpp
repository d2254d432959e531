// A particle step's surface hits joined on every rank, for 10^4 surface
// elements: each rank holds the hits its particles made (charge and energy
// per hit, two lists per element; every rank hits one element in four, two
// hits each). The join takes one count gather and one packed sum whatever
// the element count; the per-element form it replaces (per element the
// hit count summed, one broadcast per rank of its values and two sums) is
// timed beside it for the same rows. Run under mpirun with ranks bound to
// cores; rank 0 prints. Iterations are fixed so that every rank makes the
// same exchanges.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "bench/MpiBench.h"
#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "plasma/ImpactMerge.h"

namespace {

constexpr std::size_t kElements = 10000;

struct Hits {
  std::vector<std::vector<double>> charge, energy;
  void Fill() {
    charge.assign(kElements, {});
    energy.assign(kElements, {});
    for (std::size_t k = 0; k < kElements; ++k) {
      if ((k + static_cast<std::size_t>(kMyRank)) % 4 != 0) continue;
      charge[k] = {-1.6e-19 * 1e3, 1.6e-19 * 1e3};
      energy[k] = {2.0 * kMyRank + 1.0, 3.0};
    }
  }
};

void Report(benchmark::State& state, double collectives) {
  state.counters["surface_elements"] = static_cast<double>(kElements);
  state.counters["ranks"] = kWorldSize;
  state.counters["collectives_per_step"] = collectives;
}

void BM_JoinPacked(benchmark::State& state) {
  Hits h;
  std::vector<std::vector<double>*> lists;
  for (auto _ : state) {
    state.PauseTiming();
    h.Fill();
    lists.clear();
    for (auto& l : h.charge) lists.push_back(&l);
    for (auto& l : h.energy) lists.push_back(&l);
    WMPI_Barrier(WMPI_COMM_WORLD);
    state.ResumeTiming();
    tarrow::MergeImpactLists(std::span<std::vector<double>* const>(lists.data(), lists.size()), WMPI_COMM_WORLD);
    benchmark::DoNotOptimize(h.charge[0].data());
  }
  Report(state, 2.0);
}
BENCHMARK(BM_JoinPacked)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Per element: the count summed, each rank's values broadcast in rank
// order, the charge and energy sums reduced.
void BM_JoinPerElement(benchmark::State& state) {
  Hits h;
  std::vector<double> joinedQ, joinedE, buf;
  for (auto _ : state) {
    state.PauseTiming();
    h.Fill();
    WMPI_Barrier(WMPI_COMM_WORLD);
    state.ResumeTiming();
    for (std::size_t k = 0; k < kElements; ++k) {
      int mine = static_cast<int>(h.charge[k].size()), total = 0;
      WMPI_Allreduce(&mine, &total, 1, WMPI_INT, WMPI_SUM, WMPI_COMM_WORLD);
      joinedQ.clear(), joinedE.clear();
      for (int r = 0; r < kWorldSize; ++r) {
        int n = mine;
        WMPI_Bcast(&n, 1, WMPI_INT, r, WMPI_COMM_WORLD);
        buf.resize(2 * static_cast<std::size_t>(n));
        if (r == kMyRank)
          for (int i = 0; i < n; ++i) buf[2 * i] = h.charge[k][i], buf[2 * i + 1] = h.energy[k][i];
        if (n > 0) WMPI_Bcast(buf.data(), 2 * n, WMPI_DOUBLE, r, WMPI_COMM_WORLD);
        for (int i = 0; i < n; ++i) joinedQ.push_back(buf[2 * i]), joinedE.push_back(buf[2 * i + 1]);
      }
      double sums[2] = {0, 0}, all[2];
      for (double q : h.charge[k]) sums[0] += q;
      for (double e : h.energy[k]) sums[1] += e;
      WMPI_Allreduce(sums, all, 2, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
      WMPI_Allreduce(&all[0], &sums[0], 1, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
      benchmark::DoNotOptimize(joinedQ.data());
    }
  }
  Report(state, static_cast<double>(kElements) * (3.0 + 2.0 * kWorldSize));
}
BENCHMARK(BM_JoinPerElement)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {}, reporter);
}
