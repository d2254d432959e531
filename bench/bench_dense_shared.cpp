// The surface set-up's dense algebra over the matrix-inversion group, run
// under mpirun on 1..P ranks bound to cores (rank 0 reports wall time):
//  - BM_SharedFactor: the LU alone, shared by column blocks (2/3 n^3 / P);
//  - BM_SharedInverse: FemMatrix::MatrixInvert of an n x n matrix whose
//    rows need pivoting, the LU shared by column blocks over the group and
//    the inverse's columns dealt out in aligned blocks;
//  - BM_SharedProduct: FemMatrix::MatrixMult of two n x n matrices, the
//    coupling K = F C^-1 of the set-up by rows;
//  - BM_SharedInverseAndProduct: both at once as the set-up forms them;
//  - BM_ColumnBlockProduct: one process's column-block product kernel.
// The flop rate per rank is reported beside each (2 n^3 / P for either).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "bench/MpiBench.h"
#include "core/Globals.h"
#include "linalg/DenseKernels.h"
#include "linalg/FemMatrix.h"
#include "linalg/InversionGroup.h"

namespace {

DenseMatrix Random(int n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  DenseMatrix A(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
  for (auto& row : A)
    for (double& x : row) x = u(g);
  for (int i = 0; i < n; ++i) A[static_cast<std::size_t>(i)][static_cast<std::size_t>((i * 7) % n)] += n;
  return A;
}

struct Group {
  FemMatrix m;
  std::ostringstream quiet;
  std::ostream* saved = kGCout;
  explicit Group(int n) {
    kInvComm = WMPI_COMM_WORLD;
    kInvertRank = kWorldSize;
    kMPIControl = 0;
    m.roundRobinCount = n;
    m.ParallelInvertSums();
    kGCout = &quiet;
  }
  ~Group() { kGCout = saved; }
};

void Rate(benchmark::State& state, int n, double share = 2.0) {
  const double flops = share * n * static_cast<double>(n) * n / kWorldSize;
  state.counters["GF/s/rank"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ranks"] = kWorldSize;
}

void BM_SharedFactor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Group g(n);
  DenseMatrix A = Random(n, 1);
  std::vector<double*> rows;
  for (auto& row : A) rows.push_back(row.data());
  const InversionGroup group(g.m.invertOwner);
  for (auto _ : state)
    benchmark::DoNotOptimize(dense::RowLU(rows, static_cast<std::size_t>(n), {}, FactorSharing(group)).Pivots());
  Rate(state, n, 2.0 / 3.0);
}
BENCHMARK(BM_SharedFactor)->Arg(2500)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_SharedInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Group g(n);
  const DenseMatrix A = kMyRank == 0 ? Random(n, 1) : DenseMatrix{};
  for (auto _ : state) benchmark::DoNotOptimize(g.m.MatrixInvert(A));
  Rate(state, n);
}
BENCHMARK(BM_SharedInverse)->Arg(2500)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_SharedProduct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Group g(n);
  for (auto _ : state) {
    state.PauseTiming();
    DenseMatrix A = kMyRank == 0 ? Random(n, 2) : DenseMatrix{}, B = kMyRank == 0 ? Random(n, 3) : DenseMatrix{};
    state.ResumeTiming();
    benchmark::DoNotOptimize(g.m.MatrixMult(A, B));
  }
  Rate(state, n);
}
BENCHMARK(BM_SharedProduct)->Arg(2500)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The set-up's inverse and coupling at once (FemMatrix::MatrixInvertAndMult):
// each rank multiplies F by the columns of C^-1 it solved (4 n^3 / P).
void BM_SharedInverseAndProduct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Group g(n);
  const DenseMatrix A = kMyRank == 0 ? Random(n, 1) : DenseMatrix{};
  for (auto _ : state) {
    state.PauseTiming();
    DenseMatrix F = kMyRank == 0 ? Random(n, 2) : DenseMatrix{}, K;
    state.ResumeTiming();
    benchmark::DoNotOptimize(g.m.MatrixInvertAndMult(A, F, K));
  }
  Rate(state, n, 4.0);
}
BENCHMARK(BM_SharedInverseAndProduct)->Arg(2500)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// One process's column-block product, the kernel of the coupling, on blocks
// of the inverse's width.
void BM_ColumnBlockProduct(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  DenseMatrix A = Random(static_cast<int>(n), 4), B = Random(static_cast<int>(n), 5), C(n, std::vector<double>(n));
  std::vector<double*> a, b, c;
  for (std::size_t i = 0; i < n; ++i) {
    a.push_back(A[i].data());
    b.push_back(B[i].data());
    c.push_back(C[i].data());
  }
  std::vector<dense::ColumnBlock> blocks;
  for (std::size_t c0 = 0; c0 < n; c0 += dense::kInverseBlock)
    blocks.push_back({{b.data(), c0}, {c.data(), c0}, std::min(dense::kInverseBlock, n - c0)});
  for (auto _ : state) dense::MultiplyColumnBlocks(n, n, {a.data(), 0}, blocks);
  state.counters["GF/s"] = benchmark::Counter(2e-9 * static_cast<double>(n * n * n),
                                              benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ColumnBlockProduct)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {}, reporter);
}
