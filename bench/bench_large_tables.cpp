// The huge-page hint of the large geometry tables, measured: a first set-up
// of the tables of a 10^6-tetrahedron box (the shape object and the row term
// tables in fresh storage, faulted in while they are filled), and passes of
// the potential assembly, which streams them, with the hint on all of them
// and on none,
// alternating in one run (A B B A ...) so that both see the same load.
// Each phase reports the slowest rank; counters give the median of each side,
// their ratio, the huge pages the tables got and the load average at the
// start.
//
//   mpirun -np 1 build/bench/bench_large_tables
//   mpirun -np 4 build/bench/bench_large_tables
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/MpiBench.h"
#include "fem/FieldAssembly.h"
#include "fem/tests/FieldCase.h"
#include "mesh/LargeTables.h"

namespace {

using namespace fieldtest;

constexpr int kCubes = 55;  // 998,250 tetrahedra
constexpr int kRounds = 4;  // A B B A per round

struct Problem {
  Case c;
  parvector<double> sigmaE, epsE, sigmaN, weight;
};

Problem& P() {
  static Problem p;
  return p;
}

double Load() {
  std::ifstream in("/proc/loadavg");
  double load = 0.0;
  in >> load;
  return load;
}

// Anonymous memory of this process on huge pages, summed over the ranks, MB.
double HugeMegabytes() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  double kb = 0.0;
  while (std::getline(in, line))
    if (line.rfind("AnonHugePages:", 0) == 0) std::istringstream(line.substr(14)) >> kb;
  P().c.f.MergeDoubleToZero(kb);
  return kb / 1024.0;
}

void SetUp() {
  // Every table in storage of its own, returned on release: each set-up
  // faults its tables in afresh, as a first set-up does.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  Problem& p = P();
  p.c.Build(kCubes, [](double, double, double) { return 0; });
  p.sigmaE = p.c.PerBody({1e-12});
  p.epsE = p.c.PerBody({2 * kEps0});
  p.sigmaN = p.c.NodeZeros();
  p.weight = p.c.NodeZeros();
}

// Storage given back (assigning {} to a vector would keep it).
template <class T>
void Release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// The tables released, then built again: the shape object and the row terms
// (their times apart into `shape` and `rows` where given).
void Rebuild(double* shape = nullptr, double* rows = nullptr) {
  MeshRecord& m = P().c.m;
  m.fourNodeShape.reset();
  Release(m.rowTermIndex.rowStart);
  Release(m.rowTermIndex.pairStart);
  Release(m.rowBasisIntegrals);
  Release(m.rowMassTerms);
  for (auto& t : m.rowBasisGradTerms) Release(t);
  Release(m.rowGradGradTerms.pairCode);
  Release(m.rowGradGradTerms.stored);
  Release(m.rowNodeOwners);
  Release(m.rowNodeSlots);
  Release(m.rowElementOwners);
  Release(m.rowElementSlots);
  const auto t0 = std::chrono::steady_clock::now();
  m.fourNodeShape = std::make_unique<FourNode>(m.meshNodeCoords, m.tetElements);
  const auto t1 = std::chrono::steady_clock::now();
  FillBaseTermTables(P().c.f, kMyRank, m);
  const auto t2 = std::chrono::steady_clock::now();
  if (shape) *shape = std::chrono::duration<double>(t1 - t0).count();
  if (rows) *rows = std::chrono::duration<double>(t2 - t1).count();
}

template <class F>
double SlowestRank(F&& work) {
  WMPI_Barrier(P().c.f.comm);
  const auto start = std::chrono::steady_clock::now();
  work();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  P().c.f.MaxDoubleToZero(seconds);
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The runs of one benchmark, the hint on runs 0 and 3 of every four
// (A B B A), with the times and huge pages of each side.
struct Alternation {
  std::vector<double> seconds[2];
  double huge[2] = {0, 0};
  double load = Load();
  std::int64_t run = 0;

  // Switches the hint for the next run; true when it is on.
  bool Next() {
    const std::int64_t k = run++ % 4;
    return large_tables::adviseHugePages = large_tables::adviseRowTables = k == 0 || k == 3;
  }
  void Tables(bool hint) { huge[hint] = HugeMegabytes(); }
  void Time(benchmark::State& state, bool hint, double t) {
    seconds[hint].push_back(t);
    state.SetIterationTime(t);
  }
  void Report(benchmark::State& state) const {
    large_tables::adviseHugePages = true;
    large_tables::adviseRowTables = false;
    state.counters["hint s"] = Median(seconds[1]);
    state.counters["plain s"] = Median(seconds[0]);
    state.counters["hint/plain"] = Median(seconds[1]) / Median(seconds[0]);
    state.counters["hint huge MB"] = huge[1];
    state.counters["plain huge MB"] = huge[0];
    state.counters["load"] = load;
    state.counters["ranks"] = kWorldSize;
  }
};

void BM_FirstSetUp(benchmark::State& state) {
  Alternation runs;
  std::vector<double> shapes[2], rows[2];
  for (auto _ : state) {
    const bool hint = runs.Next();
    double shape = 0.0, row = 0.0;
    const double t = SlowestRank([&] { Rebuild(&shape, &row); });
    P().c.f.MaxDoubleToZero(shape);
    P().c.f.MaxDoubleToZero(row);
    runs.Tables(hint);
    shapes[hint].push_back(shape);
    rows[hint].push_back(row);
    runs.Time(state, hint, t);
  }
  runs.Report(state);
  state.counters["shape hint s"] = Median(shapes[1]);
  state.counters["shape plain s"] = Median(shapes[0]);
  state.counters["rows hint s"] = Median(rows[1]);
  state.counters["rows plain s"] = Median(rows[0]);
}
BENCHMARK(BM_FirstSetUp)->Iterations(4 * kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// Per pass over tables built with the hint or without: the potential
// assembly (every term of an entry, 72 bytes and more) or the mass assembly
// (one term of 8 bytes), as the rebuilds and the source steps stream them.
void BM_AssemblyPass(benchmark::State& state) {
  constexpr int kPasses = 5;
  const bool potential = state.range(0) == 0;
  Problem& p = P();
  const tarrow::FieldDomain fm = p.c.Mesh();
  tarrow::MatrixConfig rec;
  rec.Select(potential ? tarrow::Formulation::kPotential : tarrow::Formulation::kRecovery);
  Alternation runs;
  for (auto _ : state) {
    const bool hint = runs.Next();
    Rebuild();
    runs.Tables(hint);
    tarrow::StartBuild(rec, fm);
    const double t = SlowestRank([&] {
      for (int k = 0; k < kPasses; ++k) {
        tarrow::StartBuild(rec, fm);
        if (potential)
          tarrow::AddPotentialTerms(rec, fm, {p.sigmaE, p.epsE, p.sigmaN, p.weight, 1e-3});
        else
          tarrow::AddMassTerms(rec, fm);
        benchmark::DoNotOptimize(rec.matrix.rowValues.data());
      }
    }) / kPasses;
    runs.Time(state, hint, t);
  }
  runs.Report(state);
}
BENCHMARK(BM_AssemblyPass)->ArgName("mass")->Arg(0)->Arg(1)->Iterations(4 * kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, SetUp, reporter);
}
