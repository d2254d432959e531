// The seven verification sweeps phase by phase, on any number of ranks of
// one group:
//
//   mpirun -np 1 build/bench/bench_sweeps
//   mpirun -np 4 --bind-to core build/bench/bench_sweeps
//
// BM_Sweep/k runs sweep k (its test mesh read from files written at start,
// the structure step, the assembly, the solve and the gather, the two result
// files) and reports the milliseconds of each phase on rank 0 (every phase
// ends with a barrier), the solver's cycles, the assembly's entries per
// second (one per owned node, element and column corner, as the field
// solver's link records; the whole phase: slot table, terms, sums, fixed
// rows, scales and product lists) and the structure step's nanoseconds per
// node. BM_AssemblyLoops/k times the two hot loops alone (element terms and
// matrix sums) on test mesh k.
// Every rank runs every benchmark the same fixed number of times, so that
// their collectives pair up. BM_PotentialAssembly is the field solver's
// potential assembly on a
// 32^3-cube tetrahedral mesh, measured in the same program: the reference of
// entries per second (bench_fem_assembly reports the same figure).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "bench/MpiBench.h"
#include "core/Globals.h"
#include "root/ProgramRoot.h"
#include "root/ReadNew.h"
#include "fem/FemSweeps.h"
#include "fem/SweepProblems.h"
#include "fem/SweepResults.h"
#include "fem/SweepStructure.h"
#include "fem/TestMeshFiles.h"
#include "fem/tests/FieldCase.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tarrow::sweeps::Problem;

constexpr double kEps0 = 8.8541878128e-12;

fs::path& Dir() {
  static fs::path dir;
  return dir;
}

struct Sweep {
  int mesh;
  Problem problem;
};
constexpr Sweep kSweeps[] = {{1, Problem::kLaplace},        {2, Problem::kLaplace},        {3, Problem::kLaplace},
                             {1, Problem::kLaplaceTwoBody}, {2, Problem::kLaplaceTwoBody}, {3, Problem::kLaplaceTwoBody},
                             {1, Problem::kMaxwell}};

// The case the bundled sweeps read: four edges at 0 V, bodies of relative
// permittivity 1 and 4, BiCGStab(2) to 1e-10.
std::unique_ptr<ReadNew> SweepRoot() {
  auto rn = std::make_unique<ReadNew>();
  rn->comm = rn->solverComm = WMPI_COMM_WORLD;
  rn->rankCount = kWorldSize;
  rn->polynomialOrder = 2;
  rn->tolerance = 1e-10;
  rn->maxIter = 5000;
  rn->boundaryKinds.assign(4, BoundaryKind{{"Regular", 0.0}});
  rn->bodySources = {{0, 1}, {0, 2}};
  rn->materialDefinitions = {{kEps0}, {4 * kEps0}};
  return rn;
}

double Since(Clock::time_point& t) {
  WMPI_Barrier(WMPI_COMM_WORLD);
  const Clock::time_point now = Clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - t).count();
  t = now;
  return ms;
}

void BM_Sweep(benchmark::State& state) {
  const Sweep& sweep = kSweeps[state.range(0) - 1];
  auto rn = SweepRoot();
  const PatternOwnerScope owner(rn.get());
  tarrow::FemSweeps terms;
  std::ostringstream log;
  double phase[5] = {}, iterations = 0, entries = 0, nodes = 0;
  std::string failure;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    failure = tarrow::sweeps::ReadTestMesh(Dir().string(), sweep.mesh, *rn, log);
    phase[0] += Since(t);
    if (failure.empty()) failure = tarrow::sweeps::BuildSweepStructure(*rn, kMyRank);
    phase[1] += Since(t);
    std::vector<double> eps;
    if (tarrow::sweeps::FormOf(sweep.problem).perElementCoefficient)
      for (const auto& e : rn->volumeElements) eps.push_back(rn->materialDefinitions[static_cast<std::size_t>(e.back())][0]);
    tarrow::sweeps::SweepSystem system;
    const tarrow::FieldDomain fm{*rn, *rn, kMyRank};
    if (failure.empty()) failure = tarrow::sweeps::AssembleSweep(fm, sweep.problem, eps, terms, system);
    phase[2] += Since(t);
    if (!failure.empty()) break;
    const SolveOutcome out = tarrow::sweeps::SolveSweep(*rn, terms, system);
    const std::vector<double> u = tarrow::sweeps::GatherOnControl(fm, system.solution);
    phase[3] += Since(t);
    if (!out.converged()) failure = "the solve missed its tolerance";
    if (kMyRank == 0 && !tarrow::sweeps::WriteSweepFiles(Dir().string(), tarrow::sweeps::FormOf(sweep.problem),
                                                         sweep.mesh, *rn, u, tarrow::sweeps::ExactOf(sweep.problem, 1, 4),
                                                         failure))
      break;
    phase[4] += Since(t);
    iterations = out.iterations;
    entries = static_cast<double>(terms.stiffnessTerms.size());
    nodes = static_cast<double>(rn->meshNodeCoords.size());
  }
  if (!failure.empty()) return state.SkipWithError(failure.c_str());
  // Every rank's assembly runs at once: the group's entries over the time.
  WMPI_Allreduce(&entries, &entries, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  const double n = static_cast<double>(state.iterations());
  const char* names[5] = {"read_ms", "structure_ms", "assembly_ms", "solve_ms", "write_ms"};
  for (int k = 0; k < 5; ++k) state.counters[names[k]] = phase[k] / n;
  state.counters["nodes"] = nodes;
  state.counters["cycles"] = iterations;
  state.counters["entries/s"] = entries / (phase[2] / n * 1e-3);
  state.counters["structure_ns_per_node"] = phase[1] / n * 1e6 / nodes;
}
BENCHMARK(BM_Sweep)->DenseRange(1, 7)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two hot loops of the assembly on test mesh k, into storage kept from
// the last pass as the field solver's assembly keeps it: the element terms
// and the matrix sums (two-body form). The walk (slots, triangles, source
// shapes) is made once per structure, as the field solver's element tables
// are made once per mesh set-up.
void BM_AssemblyLoops(benchmark::State& state) {
  const int mesh = static_cast<int>(state.range(0));
  auto rn = SweepRoot();
  const PatternOwnerScope owner(rn.get());
  std::ostringstream log;
  std::string failure = tarrow::sweeps::ReadTestMesh(Dir().string(), mesh, *rn, log);
  if (failure.empty()) failure = tarrow::sweeps::BuildSweepStructure(*rn, kMyRank);
  if (!failure.empty()) return state.SkipWithError(failure.c_str());
  const tarrow::FieldDomain fm{*rn, *rn, kMyRank};
  const tarrow::sweeps::SweepWalk walk = tarrow::sweeps::WalkOf(fm);
  std::vector<double> eps;
  for (const auto& e : rn->volumeElements) eps.push_back(rn->materialDefinitions[static_cast<std::size_t>(e.back())][0]);
  tarrow::FemSweeps terms;
  tarrow::sweeps::SweepSystem system;
  for (auto _ : state) {
    tarrow::sweeps::ElementTerms(walk, terms);
    tarrow::sweeps::AddTerms(fm, Problem::kLaplaceTwoBody, eps, terms, walk, system);
    benchmark::DoNotOptimize(system.matrix.rowValues.data());
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  double entries = static_cast<double>(terms.stiffnessTerms.size());
  WMPI_Allreduce(&entries, &entries, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  state.counters["entries"] = entries;
  state.counters["entries/s"] = benchmark::Counter(entries * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AssemblyLoops)->DenseRange(1, 3)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Reference {
  fieldtest::Case c;
  parvector<double> sigmaE, epsE, sigmaN, weight;
};

Reference& Ref() {
  static Reference r;
  return r;
}

// The field solver's potential assembly: link records per second over the group.
void BM_PotentialAssembly(benchmark::State& state) {
  Reference& r = Ref();
  const PatternOwnerScope owner(&r.c.f);
  tarrow::MatrixConfig rec;
  rec.potentialForm = true;
  const tarrow::FieldDomain fm = r.c.Mesh();
  for (auto _ : state) {
    tarrow::StartBuild(rec, fm);
    tarrow::AddPotentialTerms(rec, fm, {r.sigmaE, r.epsE, r.sigmaN, r.weight, 1e-3});
    benchmark::DoNotOptimize(rec.matrix.rowValues.data());
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  double records = static_cast<double>(r.c.m.rowGradGradTerms.size());
  WMPI_Allreduce(&records, &records, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  state.counters["entries/s"] = benchmark::Counter(records * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PotentialAssembly)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void SetUp() {
  int id = static_cast<int>(getpid());
  WMPI_Bcast(&id, 1, WMPI_INT, 0, WMPI_COMM_WORLD);
  Dir() = fs::temp_directory_path() / ("bench_sweeps_" + std::to_string(id));
  if (kMyRank == 0) {
    fs::create_directories(Dir());
    const int divisions[] = {30, 60, 90};
    for (int k = 1; k <= 3; ++k) {
      std::string error;
      if (!tarrow::sweeps::WriteTestMesh(Dir().string(), divisions[k - 1], k, error)) std::cerr << error << "\n";
    }
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  kFEMComm = WMPI_COMM_WORLD;
  kLocalFEMRank = kWorldSize;
  Reference& r = Ref();
  r.c.Build(32, [](double, double, double) { return 0; });
  r.c.Fix([](const std::array<double, 3>& x, double& v) { return v = 0.0, x[2] < 1e-12 || x[2] > 1 - 1e-12; });
  r.sigmaE = r.c.PerBody({1e-12});
  r.epsE = r.c.PerBody({2 * kEps0});
  r.sigmaN = r.c.NodeZeros();
  r.weight = r.c.NodeZeros();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  std::ostringstream quiet;
  kGCout = &quiet;  // the solver's progress lines
  const int rc = tarrow::bench::RunMpiBenchmarks(argc, argv, SetUp, reporter);
  if (!Dir().empty() && kMyRank == 0) fs::remove_all(Dir());
  return rc;
}
