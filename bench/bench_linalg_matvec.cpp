// Distributed product y = A x with the 3-D 7-point Laplacian on 100^3 and
// 215^3 nodes (10^6 and 10^7 unknowns), and on 46^3 (10^5, within the cache
// of most machines), beside a triad (a = b + s c) over
// arrays four times the last-level cache, measured by the same program; the
// cache size is printed with the figures, as whether a problem fits in it
// decides what a figure means. Run under mpirun with 1 and 4 ranks bound to
// cores; rank 0 prints. Figures are totals over all ranks: GB/s counts the
// bytes the product streams (list entries, row offsets, x and y once each),
// bytes/row the memory the matrix itself holds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/Laplacian.h"
#include "bench/MpiBench.h"
#include "bench/Triad.h"
#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

constexpr int kCachedEdge = 46, kSmallEdge = 100, kLargeEdge = 215;

struct Setup {
  FemMatrix m;
  CSRFormat A;
  parvector<double> x, y;
  double streamedBytes = 0;  // per product, summed over ranks
  double matrixBytes = 0;    // held by the matrix, summed over ranks
  double rows = 0;
  double readAheadRanks = 0;  // ranks whose product reads its runs ahead by software
  double packedRanks = 0;     // ranks whose product reads packed positions (with or without hints)

  explicit Setup(int edge) {
    const tarrow::bench::Grid grid = tarrow::bench::BuildLaplacian(edge, m, A);
    const init_parvector& L = m.layouts[0];
    std::vector<double> global(static_cast<std::size_t>(grid.nodes));
    for (std::size_t i = 0; i < global.size(); ++i) global[i] = 1.0 + 1e-6 * static_cast<double>(i % 977);
    x = parvector<double>(global, L);
    y = parvector<double>(L);

    const ProductLists& P = A.productRows;
    const ProductSources& S = A.productSources;
    using Form = ProductLists::LocalRuns;
    const bool packed = P.ReadsPacked();
    const double localBytes = packed ? static_cast<double>(P.localPos.size() * 10 + P.Rows() * 4)
                                     : static_cast<double>(P.localPos.size() * 12);
    double local[5] = {localBytes + static_cast<double>(P.remotePos.size() * 16 + P.Rows() * (8 + 8 + 8)), 0.0,
                       static_cast<double>(P.Rows()), P.localRuns == Form::ReadAhead || P.localRuns == Form::PackedAhead ? 1.0 : 0.0,
                       packed ? 1.0 : 0.0};
    auto bytes = [](const auto& v) { return static_cast<double>(v.capacity() * sizeof(v[0])); };
    double held = bytes(A.rowValues) + bytes(A.rowScale) + A.colScale.HeldBytes() + bytes(P.localBegin) +
                  bytes(P.remoteBegin) + bytes(P.localPos) + bytes(P.localValue) + bytes(P.remoteRank) +
                  bytes(P.remotePos) + bytes(P.remoteValue) + bytes(P.localFirst) + bytes(P.localStep) + bytes(S.localColumn) + bytes(S.localSlot) +
                  bytes(S.remoteColumn) + bytes(S.remoteSlot);
    for (const auto& row : A.rowValues) held += bytes(row);
    local[1] = held;
    double total[5];
    WMPI_Allreduce(local, total, 5, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
    streamedBytes = total[0];
    matrixBytes = total[1];
    rows = total[2];
    readAheadRanks = total[3];
    packedRanks = total[4];
  }
};

// Built on first use, collectively: every rank runs the same benchmarks in
// the same order. The small problem is dropped before the large one is built.
Setup& Problem(int edge) {
  static std::unique_ptr<Setup> s;
  static int built = 0;
  if (built != edge) {
    s.reset();
    s = std::make_unique<Setup>(edge);
    built = edge;
  }
  return *s;
}

void BM_Triad(benchmark::State& state) {
  static const std::size_t n = tarrow::bench::TriadLength(kWorldSize);
  std::vector<double> a(n, 0.0), b(n, 1.0), c(n, 2.0);
  const double s = 0.5;
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    double* __restrict pa = a.data();
    const double* __restrict pb = b.data();
    const double* __restrict pc = c.data();
    for (std::size_t i = 0; i < n; ++i) pa[i] = pb[i] + s * pc[i];
    benchmark::ClobberMemory();
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  state.counters["GB/s"] = benchmark::Counter(24.0 * static_cast<double>(n) * kWorldSize / 1e9,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MiB_all_ranks"] = 24.0 * static_cast<double>(n) * kWorldSize / 1048576.0;
}

void MatVec(benchmark::State& state, int edge) {
  Setup& p = Problem(edge);
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    p.m.MatVecMPI(p.A, p.y, p.x);
    benchmark::ClobberMemory();
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  state.counters["GB/s"] =
      benchmark::Counter(p.streamedBytes / 1e9, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes/row"] = p.matrixBytes / p.rows;
  state.counters["streamed/row"] = p.streamedBytes / p.rows;
  state.counters["ranks"] = kWorldSize;
  state.counters["MiB_held"] = p.matrixBytes / 1048576.0;
  state.counters["read_ahead_ranks"] = p.readAheadRanks;
  state.counters["packed_ranks"] = p.packedRanks;
}

void BM_MatVecMPI_edge46(benchmark::State& state) { MatVec(state, kCachedEdge); }
void BM_MatVecMPI(benchmark::State& state) { MatVec(state, kSmallEdge); }
void BM_MatVecMPI_edge215(benchmark::State& state) { MatVec(state, kLargeEdge); }

// The ghost exchange alone, as the product posts and waits for it: what the
// product's wait can cost at most, beside its local sums.
void BM_GhostRefresh(benchmark::State& state) {
  Setup& p = Problem(kSmallEdge);
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    p.m.SendRecv(p.x);
    benchmark::ClobberMemory();
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  state.counters["ranks"] = kWorldSize;
}

// Fixed iteration counts keep the ranks in step.
BENCHMARK(BM_Triad)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatVecMPI_edge46)->Iterations(4000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatVecMPI)->Iterations(400)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GhostRefresh)->Iterations(400)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatVecMPI_edge215)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

// Rank 0 prints the usual table and then each product's share of the triad,
// from the medians of the repetitions (--benchmark_repetitions): the
// aggregate rows (mean, median, spread) carry no rate of their own.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("GB/s");
      if (it == r.counters.end()) continue;
      // With --benchmark_report_aggregates_only the median row stands for the runs.
      if (r.run_type == Run::RT_Iteration) rates_[r.run_name.function_name].push_back(it->second.value);
      else if (r.aggregate_name == "median") medians_[r.run_name.function_name] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double triad = Rate("BM_Triad");
    std::printf("%s\n", tarrow::bench::LastLevelCache().Text().c_str());
    for (const char* name : {"BM_MatVecMPI_edge46", "BM_MatVecMPI", "BM_MatVecMPI_edge215"}) {
      const double product = Rate(name);
      if (product > 0.0 && triad > 0.0)
        std::printf("ranks %d: %s moves %.0f %% of the triad's bandwidth (triad %.1f GB/s, medians)\n", kWorldSize,
                    name, 100.0 * product / triad, triad);
    }
  }

 private:
  double Rate(const std::string& name) {
    std::vector<double>& v = rates_[name];
    if (v.empty()) return medians_.count(name) ? medians_[name] : 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::map<std::string, std::vector<double>> rates_;
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {}, reporter);
}
