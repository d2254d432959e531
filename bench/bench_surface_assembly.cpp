// The capacitance network of a 4000-triangle plate over the ranks, by phase:
// the dense coefficient fill (each rank its columns, rows joined on the
// control rank), the distributed inverse of C, the product K = F C^-1, and the
// whole assembly with the control rank's peak resident memory against four
// M x M matrices of doubles. Run under mpirun with ranks bound to cores, on
// 1 and 4 ranks; the figures are wall times of one iteration each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

#include "bench/MpiBench.h"
#include "bench/ProcessMemory.h"
#include "bench/SurfacePlate.h"
#include "surface/SurfaceGroup.h"

namespace {

using tarrow::SurfacePotentials;
using tarrow::bench::SurfacePlate;

constexpr int kSquaresX = 40, kSquaresY = 50;  // M = 4000

struct Rig {
  tarrow::NumericalIntegrator q;
  std::ostringstream quiet;
  Rig() {
    q.DarkPeriod();
    kGCout = &quiet;
  }
  // A solver on a fresh plate, its elements split and dealt out; with
  // `network` off the assembly stops after the split (C and F sized).
  void Prepare(SurfacePotentials& s, SurfacePlate& plate, bool network) {
    plate.Bind(s);
    s.quadrature = &q;
    s.comm = kSurfComm;
    s.rankCount = kLocalSRank;
    s.roundRobinCount = static_cast<int>(plate.materials.size());
    s.ParallelDivideSumsS(0);
    s.ParallelInvertSums();
    s.DetermineCapacitance(false, 1, {}, false);
    s.run.staticTables = !network;
    s.run.allChassisNetwork = network;
  }
};

Rig* rig = nullptr;

void Report(benchmark::State& state, double pairs) {
  state.counters["ranks"] = kWorldSize;
  if (pairs > 0)
    state.counters["ns_per_pair"] = benchmark::Counter(pairs * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DenseFill(benchmark::State& state) {
  SurfacePlate plate(kSquaresX, kSquaresY);
  SurfacePotentials s;
  rig->Prepare(s, plate, false);
  s.CapacitanceMatrixII();
  const int M = s.ElementCount();
  for (auto _ : state) {
    s.FillMatrices(M);
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  Report(state, static_cast<double>(M) * M);
}
BENCHMARK(BM_DenseFill)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_InverseAndProduct(benchmark::State& state) {
  SurfacePlate plate(kSquaresX, kSquaresY);
  SurfacePotentials s;
  rig->Prepare(s, plate, false);
  s.CapacitanceMatrixII();
  const int M = s.ElementCount();
  s.FillMatrices(M);
  const bool control = tarrow::IsControlRank();
  double inverse = 0.0, product = 0.0;
  for (auto _ : state) {
    WMPI_Barrier(WMPI_COMM_WORLD);
    const auto t0 = std::chrono::steady_clock::now();
    s.cInverse = s.MatrixInvert(control ? s.cMatrix : DenseMatrix{});
    WMPI_Barrier(WMPI_COMM_WORLD);
    const auto t1 = std::chrono::steady_clock::now();
    s.fieldCoupling = s.MatrixMult(s.fMatrix, s.cInverse);
    WMPI_Barrier(WMPI_COMM_WORLD);
    const auto t2 = std::chrono::steady_clock::now();
    inverse += std::chrono::duration<double>(t1 - t0).count();
    product += std::chrono::duration<double>(t2 - t1).count();
  }
  Report(state, 0.0);
  state.counters["inverse_s"] = inverse / static_cast<double>(state.iterations());
  state.counters["product_s"] = product / static_cast<double>(state.iterations());
}
BENCHMARK(BM_InverseAndProduct)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WholeNetwork(benchmark::State& state) {
  double peak = 0.0, M = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    SurfacePlate plate(kSquaresX, kSquaresY);
    SurfacePotentials s;
    rig->Prepare(s, plate, true);
    M = static_cast<double>(plate.materials.size());
    tarrow::bench::ResetPeakResident();
    WMPI_Barrier(WMPI_COMM_WORLD);
    state.ResumeTiming();
    s.CapacitanceMatrixII();
    WMPI_Barrier(WMPI_COMM_WORLD);
    state.PauseTiming();
    peak = tarrow::bench::PeakResidentBytes();
    state.ResumeTiming();
  }
  Report(state, 0.0);
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_over_4M2"] = peak / (4.0 * M * M * 8.0);
}
BENCHMARK(BM_WholeNetwork)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return tarrow::bench::RunSurfaceBenchmarks(argc, argv, [] { rig = new Rig; });
}
