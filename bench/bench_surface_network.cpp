// The one-core kernels of the surface network, each beside its reference in
// the same run:
//  - BM_PairCoefficients: both coefficients of one element pair (the fill's
//    kernel) over pairs of a 4000-triangle plate; BM_DenseFill: the whole
//    dense fill of that plate on one rank, per pair (draws, screens and
//    stores included); BM_LogSqrtLoop: a plain loop of the 22 logarithms and
//    22 square roots that the two coefficients of a pair are defined by;
//  - BM_MatrixInvert: FemMatrix::MatrixInvert of an M x M coupling-like
//    matrix on one rank; BM_LapackInverse: dgetrf + dgetri of the OpenBLAS the
//    dense kernels link, on the same matrix;
//  - BM_GlobalUpdate2: the normal fields of M = 4000 elements from K (M^2
//    products, 8 M^2 bytes streamed); BM_Triad: the memory bandwidth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "bench/SurfacePlate.h"
#include "bench/Triad.h"
#include "core/Globals.h"
#include "surface/CouplingKernel.h"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork, int* info);
}

namespace {

using tarrow::bench::SurfacePlate;

std::vector<FemMatrix::TriangleArg> PairArguments(std::size_t count) {
  const SurfacePlate plate(40, 50);
  const auto p = [&](int node) {
    const std::vector<double>& v = plate.nodes[static_cast<std::size_t>(node - 1)];
    return FemMatrix::Point3{v[0], v[1], v[2]};
  };
  std::mt19937_64 g(1);
  std::uniform_int_distribution<std::size_t> pick(0, plate.elements.size() - 1);
  std::vector<FemMatrix::TriangleArg> args;
  for (std::size_t k = 0; k < count; ++k) {
    const std::vector<int>& i = plate.elements[pick(g)];
    const std::vector<int>& j = plate.elements[pick(g)];
    const FemMatrix::Point3 a = p(i[0]), b = p(i[1]), c = p(i[2]);
    const FemMatrix::Point3 centre = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, 0.0};
    args.push_back({centre, p(j[0]), p(j[1]), p(j[2]), FemMatrix::Point3{0.0, 0.0, 1.0}});
  }
  return args;
}

constexpr std::size_t kPairs = 1 << 16;

void BM_PairCoefficients(benchmark::State& state) {
  const std::vector<FemMatrix::TriangleArg> args = PairArguments(kPairs);
  double sum = 0.0;
  for (auto _ : state) {
    for (const FemMatrix::TriangleArg& a : args) {
      double C = 0.0, F = 0.0;
      tarrow::PairCoefficients(a, C, F);
      sum += C + F;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns_per_pair"] =
      benchmark::Counter(static_cast<double>(kPairs) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PairCoefficients)->Unit(benchmark::kMillisecond);

void BM_DenseFill(benchmark::State& state) {
  SurfacePlate plate(40, 50);
  tarrow::NumericalIntegrator q;
  q.DarkPeriod();
  tarrow::SurfacePotentials s;
  plate.Bind(s);
  s.quadrature = &q;
  s.comm = WMPI_COMM_WORLD;
  s.rankCount = 1;
  const int M = static_cast<int>(plate.materials.size());
  s.roundRobinCount = M;
  s.ParallelDivideSumsS(0);
  std::ostringstream quiet;
  std::ostream* saved = kGCout;
  kGCout = &quiet;
  s.DetermineCapacitance(false, 1, {}, false);
  s.run.staticTables = true;  // the split and the sizes alone
  s.run.allChassisNetwork = false;
  s.CapacitanceMatrixII();
  for (auto _ : state) s.FillMatrices(M);
  kGCout = saved;
  state.counters["ns_per_pair"] =
      benchmark::Counter(static_cast<double>(M) * M * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DenseFill)->Iterations(1)->Unit(benchmark::kSecond);

// 11 nodes of two logarithms and two square roots each, on arguments that
// change with the pair and the node.
void BM_LogSqrtLoop(benchmark::State& state) {
  const std::vector<FemMatrix::TriangleArg> args = PairArguments(kPairs);
  double sum = 0.0;
  for (auto _ : state) {
    for (const FemMatrix::TriangleArg& a : args) {
      const double x = 1.0 + a[1][0] * a[1][0], y = 1.0 + a[2][1] * a[2][1];
      for (int k = 0; k <= 10; ++k) {
        const double t = k * 0.1;
        sum += std::log(x + t) - std::log(y + t) + std::sqrt(x + 2 * t) + std::sqrt(y + 3 * t);
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns_per_pair"] =
      benchmark::Counter(static_cast<double>(kPairs) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LogSqrtLoop)->Unit(benchmark::kMillisecond);

// A diagonally heavy matrix with a slowly decaying off-diagonal, as the
// potential coefficients of a surface are.
DenseMatrix Coupling(int n) {
  std::mt19937_64 g(2);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  DenseMatrix A(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      A[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = i == j ? 3.0 : (0.1 + 0.01 * u(g)) / (1 + std::abs(i - j));
  return A;
}

void BM_MatrixInvert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  kInvComm = WMPI_COMM_WORLD;
  kInvertRank = 1;
  FemMatrix m;
  m.roundRobinCount = n;
  m.ParallelInvertSums();
  const DenseMatrix A = Coupling(n);
  std::ostringstream quiet;
  std::ostream* saved = kGCout;
  kGCout = &quiet;
  for (auto _ : state) benchmark::DoNotOptimize(m.MatrixInvert(A));
  kGCout = saved;
}
BENCHMARK(BM_MatrixInvert)->Arg(2000)->Arg(4000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LapackInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const DenseMatrix A = Coupling(n);
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  std::vector<int> pivots(static_cast<std::size_t>(n));
  const int lwork = 64 * n;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  for (auto _ : state) {
    // Column-major: A^T's rows are A's columns, and (A^T)^-1 = (A^-1)^T.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(i) * n + j] = A[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    int info = 0;
    dgetrf_(&n, &n, a.data(), &n, pivots.data(), &info);
    dgetri_(&n, a.data(), &n, pivots.data(), work.data(), &lwork, &info);
    benchmark::DoNotOptimize(a.data());
  }
}
BENCHMARK(BM_LapackInverse)->Arg(2000)->Arg(4000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_GlobalUpdate2(benchmark::State& state) {
  const std::size_t M = 4000;
  tarrow::SurfacePotentials s;
  std::mt19937_64 g(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  s.fieldCoupling.assign(M, std::vector<double>(M));
  for (auto& row : s.fieldCoupling)
    for (double& k : row) k = u(g);
  s.allPotentials.assign(M, 1.0);
  s.normalFields.assign(2, std::vector<double>(M, 0.0));
  for (auto _ : state) {
    s.GlobalUpdate2();
    benchmark::DoNotOptimize(s.normalFields[1].data());
  }
  state.counters["GB/s"] =
      benchmark::Counter(8.0 * M * M * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlobalUpdate2)->Unit(benchmark::kMillisecond);

BENCHMARK(tarrow::bench::BM_Triad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  kMyRank = 0;
  kWorldSize = 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  WMPI_Finalize();
  return 0;
}
