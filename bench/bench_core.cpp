// Nearest-node matching of the surface mesh to the field mesh (scan against
// the k-d tree) and time-table look-up (scan against bisection).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/NearestNode.h"
#include "root/ReadNew.h"

namespace {

std::vector<tarrow::Point3> Cloud(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<tarrow::Point3> p(n);
  for (auto& x : p) x = {u(random), u(random), u(random)};
  return p;
}

// Every query point against every field node, as the matching would do
// without an index.
void BM_NearestScan(benchmark::State& state) {
  const auto field = Cloud(static_cast<std::size_t>(state.range(0)), 1);
  const auto queries = Cloud(1000, 2);
  for (auto _ : state) {
    long sum = 0;
    for (const auto& q : queries) {
      int best = 0;
      for (int i = 1; i < static_cast<int>(field.size()); ++i)
        if (tarrow::SquaredDistance(field[i], q) < tarrow::SquaredDistance(field[best], q)) best = i;
      sum += best;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NearestScan)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Building the tree over the field nodes and answering the same queries.
void BM_NearestIndex(benchmark::State& state) {
  const auto field = Cloud(static_cast<std::size_t>(state.range(0)), 1);
  const auto queries = Cloud(1000, 2);
  for (auto _ : state) {
    const tarrow::NearestNodeIndex index(field);
    long sum = 0;
    for (const auto& q : queries) sum += index.Nearest(q);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NearestIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

TimeTable Ascending(std::size_t n) {
  TimeTable t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = {static_cast<double>(i), static_cast<double>(i % 7)};
  return t;
}

using Lookup = double (*)(double, const TimeTable&);

// Look-ups at times spread over the table by the golden ratio.
template <Lookup lookup>
void BM_Table(benchmark::State& state) {
  const auto table = Ascending(static_cast<std::size_t>(state.range(0)));
  double t = 0.0, sum = 0.0;
  const double step = 0.6180339887 * static_cast<double>(table.size());
  for (auto _ : state) {
    t += step;
    if (t > table.back()[0]) t -= table.back()[0];
    sum += lookup(t, table);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK_TEMPLATE(BM_Table, static_cast<Lookup>(&ReadNew::InterpolatedData))
    ->Name("BM_TableScan")->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Table, static_cast<Lookup>(&ReadNew::InterpolatedDataAscending))
    ->Name("BM_TableBisect")->Arg(16)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
