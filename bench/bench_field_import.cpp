// Imported incident fields on one core: a field step at 10^5 nodes by direct
// evaluation (a sine and a cosine per node and frequency) against the
// stepped evaluation (one angle addition per node and frequency, no sine),
// for 1 to 16 frequencies; and the mapping of 10^5 nodes onto 10^2 to 10^5
// imported points through the point index against the scan it reproduces
// (the scan only up to 10^3 points). Counters: ns per node and frequency,
// ns per mapped node.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "fem/FieldImport.h"
#include "fem/FieldImportSteps.h"

namespace {

constexpr int kNodes = 100000;

// A fixed seed makes every run, and every benchmark in a run, use the same nodes in the unit cube.
std::vector<std::array<double, 3>> Nodes() {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::array<double, 3>> x(kNodes);
  for (auto& p : x) p = {u(rng), u(rng), u(rng)};
  return x;
}

// Needs at least two points, because the first two are moved to the corners (0,0) and (1,1) after
// the draws. Frequencies are multiples of 1e8, so four of them give 1e8, 2e8, 3e8 and 4e8. The
// seed differs from that of Nodes(), so points and nodes do not come from the same sequence.
FieldImport Table(int frequencies, int points) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  FieldImport t;
  t.component = 2;
  t.frequencyCount = frequencies;
  for (int k = 0; k < frequencies; ++k) t.frequencies.push_back(1e8 * (k + 1));
  for (int p = 0; p < points; ++p) {
    t.pointX.push_back(u(rng));
    t.pointY.push_back(u(rng));
    t.pointZ.push_back(0.0);
  }
  // Corners, so that every node lies inside the points' rectangle.
  for (auto* axis : {&t.pointX, &t.pointY}) (*axis)[0] = 0.0, (*axis)[1] = 1.0;
  // Each table is indexed by frequency first and point second. The rows start empty and grow by
  // one random amplitude per point.
  for (auto* table : {&t.exA, &t.exB, &t.eyA, &t.eyB, &t.ezA, &t.ezB, &t.hxA, &t.hxB, &t.hyA, &t.hyB, &t.hzA, &t.hzB}) {
    table->assign(static_cast<std::size_t>(frequencies), {});
    for (auto& row : *table)
      for (int p = 0; p < points; ++p) row.push_back(u(rng));
  }
  return t;
}

// Drawn once, on the first call, and handed out by reference, so later calls cost no new draws.
const std::vector<std::array<double, 3>>& SharedNodes() {
  static const auto nodes = Nodes();
  return nodes;
}

void BM_DirectStep(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0));
  FieldImport t = Table(f, 1000);
  t.MapPoints(SharedNodes(), 1);
  // Six interleaved values per node: E at 6n to 6n+2, H at 6n+3 to 6n+5, so node 2 fills 12 to 17.
  // The steps add to it without a reset.
  std::vector<double> out(6 * kNodes, 0.0);
  double time = 0.0;
  for (auto _ : state) {
    time += 1e-10;
    for (int n = 0; n < kNodes; ++n) {
      const auto e = t.EF(time, n), h = t.HF(time, n);
      for (int k = 0; k < 3; ++k) out[static_cast<std::size_t>(6 * n + k)] += e[static_cast<std::size_t>(k)];
      for (int k = 0; k < 3; ++k) out[static_cast<std::size_t>(6 * n + 3 + k)] += h[static_cast<std::size_t>(k)];
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Rate and invert together give seconds per item, which the console shows with an SI prefix. One
  // iteration over four frequencies is 400,000 items, so 8 ms would read as 20n.
  state.counters["ns/node/freq"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNodes * f,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectStep)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_SteppedStep(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0));
  FieldImport t = Table(f, 1000);
  t.MapPoints(SharedNodes(), 1);
  std::vector<int> rows(kNodes);
  // The identity list binds every node in order, so the stepped run covers the same nodes as the
  // direct one.
  for (int n = 0; n < kNodes; ++n) rows[static_cast<std::size_t>(n)] = n;
  tarrow::FieldImportSteps steps;
  steps.Bind(t, rows);
  std::array<std::vector<double>, 6> out;
  for (auto& o : out) o.assign(kNodes, 0.0);
  double time = 0.0;
  // The call at time zero stays outside the timed loop, so work done only on a first call is not
  // measured. Each timed call then advances by the same 1e-10.
  steps.Add(time, {out[0].data(), out[1].data(), out[2].data()}, {out[3].data(), out[4].data(), out[5].data()});
  for (auto _ : state) {
    time += 1e-10;
    steps.Add(time, {out[0].data(), out[1].data(), out[2].data()}, {out[3].data(), out[4].data(), out[5].data()});
    benchmark::DoNotOptimize(out[0].data());
  }
  state.counters["ns/node/freq"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNodes * f,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SteppedStep)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_MapPoints(benchmark::State& state) {
  FieldImport t = Table(1, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    t.MapPoints(SharedNodes(), 1);
    benchmark::DoNotOptimize(t.nodePoint.data());
  }
  // Divides by nodes only, not by points, so the cost of a larger table shows up as a larger
  // figure.
  state.counters["ns/node"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNodes,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapPoints)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The scan the index replaces: every point for every node.
void BM_MapScan(benchmark::State& state) {
  const FieldImport t = Table(1, static_cast<int>(state.range(0)));
  std::vector<int> map(kNodes);
  for (auto _ : state) {
    for (int n = 0; n < kNodes; ++n) {
      const auto& x = SharedNodes()[static_cast<std::size_t>(n)];
      double best = 0;
      // -1 means no point has been taken yet, so the first point is accepted whatever its
      // distance.
      int at = -1;
      for (std::size_t p = 0; p < t.pointX.size(); ++p) {
        // Squared distance in x and y only. The node's z plays no part, and the square root is not
        // needed to rank points.
        const double a = x[0] - t.pointX[p], b = x[1] - t.pointY[p], d = a * a + b * b;
        // The strict comparison keeps the lowest index on a tie: distances 0.04, 0.01, 0.01 leave
        // 1.
        if (at < 0 || d < best) at = static_cast<int>(p), best = d;
      }
      map[static_cast<std::size_t>(n)] = at;
    }
    benchmark::DoNotOptimize(map.data());
  }
  state.counters["ns/node"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNodes,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// At 1000 points one iteration already evaluates 10^8 distances.
BENCHMARK(BM_MapScan)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
