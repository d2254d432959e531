// Time to tolerance of the distributed Krylov solvers on the 3-D 7-point
// Laplacian with 100^3 interior nodes (10^6 unknowns, zero walls), scaled
// symmetrically by its diagonal, b = A 1 (as the PETSc peer's, so that
// iteration counts compare), relative residual 1e-8.
// Run under mpirun with 1 and 4 ranks; rank 0 prints. Per solve: iterations as
// the solver counts them (cycles of l BiCG steps for BiCGStab(l)), operator
// applications, time per iteration, total time, and memory of the busiest
// rank: its resident size with the problem set up, and the peak of what the
// solve itself allocates (its work vectors), counted through operator new;
// and (BM_Memory) the heap the matrix, its layout and the partition tables
// hold per owned row of the busiest rank (bytes_per_row), and what one further
// matrix of the same layout and scaling adds (further_matrix_bytes_per_row):
// both must shrink as ranks are added.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/Laplacian.h"
#include "bench/MpiBench.h"
#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"

namespace {

std::size_t gLive = 0, gPeak = 0;  // heap bytes held through operator new

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  gLive += malloc_usable_size(p);
  gPeak = std::max(gPeak, gLive);
  return p;
}
// The replaced operator new takes its memory from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (!p) return;
  gLive -= malloc_usable_size(p);
  std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr int kEdge = 100;

// Resident-set figures of this process in MiB, from /proc/self/status.
double StatusMiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(k, 0) == 0) return std::stod(line.substr(k.size())) / 1024.0;  // kB
  return 0.0;
}

double MaxOverRanks(double v) {
  double out = v;
  WMPI_Allreduce(&v, &out, 1, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
  return out;
}

struct Setup {
  std::size_t heapBefore = gLive;  // initialised first: before the members below
  FemMatrix m;
  CSRFormat A;
  std::vector<double> b;
  std::ostringstream log;
  double bytesPerRow = 0.0;
  double furtherBytesPerRow = 0.0;

  Setup() {
    tarrow::bench::BuildLaplacian(kEdge, m, A);
    const double s = 1.0 / std::sqrt(6.0);
    std::fill(A.rowScale.begin(), A.rowScale.end(), s);
    A.colScale.assign(A.colScale.size(), s);
    m.GetParallelStructure(A);
    b = tarrow::bench::ProductOfOnes(m, A);
    m.tolerance = 1e-8;
    m.maxIter = 100000;
  }
  // After the set-up's temporaries (the test mesh every rank builds whole) are gone.
  void Measure() {
    const double rows = static_cast<double>(std::max<std::size_t>(m.layouts[0].ownedPos.size(), 1));
    bytesPerRow = MaxOverRanks(static_cast<double>(gLive - heapBefore) / rows);
    const std::size_t before = gLive;
    {
      CSRFormat B;
      B.Initialize(0, false);
      B.rowValues = A.rowValues;
      B.rowScale = A.rowScale;
      B.colScale = A.colScale;
      m.GetParallelStructure(B);
      furtherBytesPerRow = MaxOverRanks(static_cast<double>(gLive - before) / rows);
    }
  }
};

Setup& Problem() {
  static Setup s;
  static bool measured = false;
  if (!measured) s.Measure();
  measured = true;
  return s;
}

enum Kind { kBiCGStabL = 0, kGmres = 1 };

void BM_Solve(benchmark::State& state) {
  Setup& p = Problem();
  const int kind = static_cast<int>(state.range(0));
  const int param = static_cast<int>(state.range(1));
  std::ostream* saved = kGCout;
  kGCout = &p.log;
  SolveOutcome out;
  double resident = 0.0, workspace = 0.0, seconds = 0.0;
  for (auto _ : state) {
    parvector<double> x(p.m.layouts[0]);
    WMPI_Barrier(WMPI_COMM_WORLD);
    const std::size_t before = gLive;
    gPeak = gLive;
    const auto t0 = std::chrono::steady_clock::now();
    out = kind == kBiCGStabL ? p.m.BicGStabSolveLP(p.A, x, p.b, param) : p.m.GMRES(p.A, x, p.b, param);
    WMPI_Barrier(WMPI_COMM_WORLD);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    workspace = MaxOverRanks(static_cast<double>(gPeak - before) / (1024.0 * 1024.0));
    resident = MaxOverRanks(StatusMiB("VmRSS"));
  }
  kGCout = saved;
  p.log.str("");
  const double its = out.iterations;
  const double applications = kind == kBiCGStabL ? 2.0 * param * its : its;
  state.counters["iterations"] = its;
  state.counters["operator_applications"] = applications;
  state.counters["ms_per_iteration"] = its > 0 ? 1e3 * seconds / its : 0.0;
  state.counters["residual"] = out.residual;
  state.counters["converged"] = out.converged() ? 1 : 0;
  state.counters["resident_MiB"] = resident;
  state.counters["solve_alloc_MiB"] = workspace;
  state.counters["ranks"] = kWorldSize;
}

void BM_Memory(benchmark::State& state) {
  Setup& p = Problem();
  for (auto _ : state) benchmark::DoNotOptimize(p.bytesPerRow);
  state.counters["bytes_per_row"] = p.bytesPerRow;
  state.counters["further_matrix_bytes_per_row"] = p.furtherBytesPerRow;
  state.counters["ranks"] = kWorldSize;
}

BENCHMARK(BM_Memory)->Iterations(1);
// One solve each; every rank runs the same fixed count.
BENCHMARK(BM_Solve)
    ->ArgNames({"gmres", "l_or_restart"})
    ->Args({kBiCGStabL, 2})
    ->Args({kBiCGStabL, 4})
    ->Args({kGmres, 30})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, Problem, reporter);
}
