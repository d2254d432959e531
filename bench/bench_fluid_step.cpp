// The fluid model's hot paths on a tetrahedral box of TD_FLUID_CUBES^3 cubes
// (default 99: 10^6 nodes) over the ranks of the world, beside the field
// solver's potential assembly and solve on the same mesh: link records per
// second of the temperature and velocity builds, the source assembly (with
// and without imported rates), the Krylov time per iteration and unknown of
// a fluid system against the potential's, one species step by phase and the
// RF-cycle bookkeeping. Run with ranks bound to cores,
// e.g. mpirun -np 4 --bind-to core bench_fluid_step. The set-up holds about
// 17 kB per node on one rank (the mesh's row tables, the layouts and their
// patterns, the shapes, and the fluid model's own ~5 kB, mostly the velocity
// record's values and product lists), 10^6 nodes about 18 GB; the "set-up"
// counters give rank 0's, "fluid" the model's own. TD_FLUID_JITTER moves the
// inner nodes (below).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "bench/MpiBench.h"
#include "bench/FluidMemory.h"
#include "bench/ProcessMemory.h"
#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;

int Cubes() {
  const char* v = std::getenv("TD_FLUID_CUBES");
  return v ? std::max(2, std::atoi(v)) : 99;
}

// TD_FLUID_JITTER = a fraction (at most 0.1) of the cube edge by which every
// inner node moves in y and z. The box's six-tetrahedra cubes give the
// potential's stiffness exact zeros on about half its stored entries, which an
// unstructured mesh does not have; the moved nodes give the products the
// entry counts of such a mesh. The x-planes, and with them the ranks' slabs,
// stay where they are.
meshtest::TetMesh Grid() {
  const int n = Cubes();
  meshtest::TetMesh m = meshtest::CubeGrid(n);
  const char* v = std::getenv("TD_FLUID_JITTER");
  const double a = v ? std::clamp(std::atof(v), 0.0, 0.1) / n : 0.0;
  if (a == 0.0) return m;
  const auto inner = [](double x) { return x > 1e-12 && x < 1 - 1e-12; };
  const auto draw = [](std::uint64_t k) {  // splitmix64: the same mesh on every rank and run
    k += 0x9E3779B97F4A7C15ull;
    k = (k ^ (k >> 30)) * 0xBF58476D1CE4E5B9ull;
    k = (k ^ (k >> 27)) * 0x94D049BB133111EBull;
    return static_cast<double>((k ^ (k >> 31)) >> 11) * 0x1.0p-53 * 2.0 - 1.0;
  };
  for (std::size_t i = 0; i < m.coords.size(); ++i) {
    auto& x = m.coords[i];
    if (!inner(x[0]) || !inner(x[1]) || !inner(x[2])) continue;
    x[1] += a * draw(2 * i);
    x[2] += a * draw(2 * i + 1);
  }
  return m;
}

struct Problem {
  Model r;
  std::size_t records = 0;
  double setUpBytes = 0.0;  // resident after the set-up and a first step, this rank
  tarrow::bench::FluidPayload fluid;  // of that, the fluid model's own tables
  parvector<double> sigmaE, epsE, sigmaN, weight;
};

Problem& P() {
  static Problem p;
  return p;
}

void SetUp() {
  Problem& p = P();
  Model& r = p.r;
  r.Mesh(Grid());
  r.AddSpecies({kpMass, 1.0, 1e-3, 1e-3, {300.0, 1e-12, 10.0, 0.0, 0.0}});
  auto faces = [](double value) {
    return [value](const std::array<double, 3>& x, double& v) {
      return x[0] < 1e-12 || x[0] > 1 - 1e-12 ? (v = value, true) : false;
    };
  };
  r.Fix(0, 0, faces(300.0));
  r.Fix(1, 0, faces(1e-12));
  r.fc.nonlinearIterations = 2;
  r.Start();
  r.c.f.tolerance = 1e-10;
  r.f.timeStep = 1e-4;
  r.f.VectorSolve(0);  // every record set up once
  p.records = r.c.m.rowGradGradTerms.size();
  p.sigmaE = r.c.PerBody({1e-12, 1e-12});
  p.epsE = r.c.PerBody({2 * fieldtest::kEps0, 2 * fieldtest::kEps0});
  p.sigmaN = r.c.NodeZeros();
  p.weight = r.c.NodeZeros();
  p.setUpBytes = tarrow::bench::ResidentBytes();
  p.fluid = tarrow::bench::CountFluid(r.f, *r.domain);
}

void Records(benchmark::State& state, double perIteration) {
  const double r = perIteration * static_cast<double>(state.iterations());
  state.counters["records/s"] = benchmark::Counter(r, benchmark::Counter::kIsRate);
  state.counters["records"] = perIteration;
}

void BM_PotentialAssembly(benchmark::State& state) {
  Problem& p = P();
  tarrow::MatrixConfig rec;
  rec.Select(tarrow::Formulation::kPotential);
  const tarrow::FieldDomain fm = p.r.c.Mesh();
  for (auto _ : state) {
    tarrow::StartBuild(rec, fm);
    tarrow::AddPotentialTerms(rec, fm, {p.sigmaE, p.epsE, p.sigmaN, p.weight, 1e-3});
    benchmark::DoNotOptimize(rec.matrix.rowValues.data());
    // Timed until the slowest rank is done, as the fluid builds' collectives
    // time theirs: otherwise rank 0's own span is set against the slowest's.
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  Records(state, static_cast<double>(p.records));
}
BENCHMARK(BM_PotentialAssembly)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The build of one record, scaling and product lists included.
void BM_FluidTemperatureBuild(benchmark::State& state) {
  Problem& p = P();
  tarrow::FluidConfig& rec = p.r.f.thermalConfigs[0];
  for (auto _ : state) {
    p.r.f.StartSolve(rec);
    p.r.f.BuildGeneralMatrix(rec);
    benchmark::DoNotOptimize(rec.matrix.rowValues.data());
  }
  Records(state, static_cast<double>(p.records));
}
BENCHMARK(BM_FluidTemperatureBuild)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FluidVelocityBuild(benchmark::State& state) {
  Problem& p = P();
  tarrow::FluidConfig& rec = p.r.f.velocityConfigs[0];
  p.r.f.inVelocityLoop = true;
  for (auto _ : state) {
    p.r.f.StartSolve(rec);
    p.r.f.BuildGeneralMatrix(rec);
    benchmark::DoNotOptimize(rec.matrix.rowValues.data());
  }
  // Each record feeds three block rows.
  Records(state, 3.0 * static_cast<double>(p.records));
}
BENCHMARK(BM_FluidVelocityBuild)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three velocity right-hand sides of a first pass (old time, advection,
// force) and the temperature's.
void AssembleFour(tarrow::FluidNew& f) {
  f.DispatchSourceAssemblyImpl<0, 0>(f.thermalConfigs[0], 0);
  f.DispatchSourceAssemblyImpl<0, 2>(f.velocityConfigs[0], 0);
  f.DispatchSourceAssemblyImpl<0, 3>(f.velocityConfigs[0], 0);
  f.DispatchSourceAssemblyImpl<0, 4>(f.velocityConfigs[0], 0);
  benchmark::DoNotOptimize(f.velocityConfigs[0].sources.data());
}

void BM_FluidSources(benchmark::State& state) {
  Problem& p = P();
  for (auto _ : state) AssembleFour(p.r.f);
  Records(state, 4.0 * static_cast<double>(p.records));
}
BENCHMARK(BM_FluidSources)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same four right-hand sides with imported rates: one multiply-add more
// per entry in the field term's pass. The records' switches are restored.
void BM_FluidSourcesImported(benchmark::State& state) {
  Problem& p = P();
  tarrow::FluidNew& f = p.r.f;
  auto filled = [&](double v) {
    parvector<double> x = f.solutions[0][0];
    for (auto& slot : x.slots) std::fill(slot.begin(), slot.end(), v);
    return x;
  };
  std::vector<parvector<double>> density{filled(1e14)}, temperature{filled(-2.0)};
  std::vector<std::vector<parvector<double>>> velocity{{filled(1.0), filled(2.0), filled(3.0)}};
  f.importedRates = {&density, &temperature, &velocity};
  for (auto& L : f.sourceLogic[0]) L.importRates = 1;
  for (auto _ : state) AssembleFour(f);
  for (auto& L : f.sourceLogic[0]) L.importRates = 0;
  f.importedRates = {};
  Records(state, 4.0 * static_cast<double>(p.records));
}
BENCHMARK(BM_FluidSourcesImported)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// BiCGStab(2) on a scaled system from a zero start: time per iteration and
// global unknown.
void KrylovRate(benchmark::State& state, CSRFormat& A, const init_parvector& layout, std::size_t unknowns) {
  FemMatrix& part = P().r.c.f;
  parvector<double> x(layout);
  std::vector<double> b(A.rowValues.size(), 1.0);
  // Untimed first: a matrix's product lists time their read forms in its
  // first dozen products, once per matrix, which a two-iteration solve would
  // otherwise carry alone; one such solve has fewer products than the trial.
  for (int warm = 0; warm == 0 || (A.productRows.trial.forms != 0 && warm < 20); ++warm) {
    x.resize(0.0);
    std::vector<double> rhs = b;
    part.BicGStabSolveLP(A, x, rhs, 2);
  }
  double iterations = 0.0;
  for (auto _ : state) {
    x.resize(0.0);
    std::vector<double> rhs = b;
    iterations += part.BicGStabSolveLP(A, x, rhs, 2).iterations;
  }
  state.counters["iterations"] = iterations / static_cast<double>(state.iterations());
  // Entries a product reads per row on rank 0, stored zeros left out: the
  // rates of two systems compare per unknown, not per entry.
  const ProductLists& L = A.productRows;
  state.counters["entries/row"] =
      L.Rows() ? static_cast<double>(L.localBegin.back() + L.remoteBegin.back()) / static_cast<double>(L.Rows()) : 0.0;
  // The read form the matrix's products kept (ProductLists::LocalRuns): the
  // rates of two runs compare only where it is the same.
  state.counters["form"] = static_cast<double>(L.localRuns);
  state.counters["s/(iteration unknown)"] = benchmark::Counter(
      iterations * static_cast<double>(unknowns), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PotentialKrylov(benchmark::State& state) {
  Problem& p = P();
  static tarrow::MatrixConfig rec;
  const tarrow::FieldDomain fm = p.r.c.Mesh();
  if (rec.form == tarrow::Formulation::kNone) {
    rec.Select(tarrow::Formulation::kPotential);
    p.r.c.Fix([](const std::array<double, 3>& x, double& v) { return v = 0.0, x[2] < 1e-12 || x[2] > 1 - 1e-12; });
    rec.boundaryNodes = &p.r.c.fixedNodes;
    rec.boundaryIndex = &p.r.c.fixedRows;
    tarrow::StartBuild(rec, fm);
    tarrow::AddPotentialTerms(rec, fm, {p.sigmaE, p.epsE, p.sigmaN, p.weight, 1e-3});
    tarrow::FixRows(rec, fm);
    tarrow::ScaleDiagonal(rec, fm);
  }
  KrylovRate(state, rec.matrix, p.r.c.Nodes(), p.r.domain->nodeCount);
}
BENCHMARK(BM_PotentialKrylov)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The temperature system at the bench's step converges in a couple of
// iterations, where the solve's fixed cost dominates; at a step of 1000 s the
// diffusion dominates and it needs about as many as the potential.
void FluidKrylov(benchmark::State& state, double dt) {
  Problem& p = P();
  tarrow::FluidConfig& rec = p.r.f.thermalConfigs[0];
  const double saved = p.r.f.timeStep;
  p.r.f.timeStep = dt;
  p.r.f.StartSolve(rec);
  p.r.f.BuildGeneralMatrix(rec);
  p.r.f.timeStep = saved;
  KrylovRate(state, rec.matrix, p.r.c.Nodes(), p.r.domain->nodeCount);
}
void BM_FluidTemperatureKrylov(benchmark::State& state) { FluidKrylov(state, 1e-4); }
BENCHMARK(BM_FluidTemperatureKrylov)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_FluidDiffusionKrylov(benchmark::State& state) { FluidKrylov(state, 1e3); }
BENCHMARK(BM_FluidDiffusionKrylov)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One species step by phase: milliseconds per step of each timer.
void BM_FluidSpeciesStep(benchmark::State& state) {
  Problem& p = P();
  auto& times = tarrow::FluidTimerAccumulator::accumulated_times_;
  times.clear();
  for (auto _ : state) p.r.f.VectorSolve(0);
  const double steps = static_cast<double>(state.iterations());
  for (const char* phase : {"VectorSolveImpl_BuildMatrix", "VectorSolveImpl_SourceAssembly", "VectorSolveImpl_BicGStab",
                            "VectorSolve_ThermalSolve", "VectorSolve_DensitySolve", "VectorSolve_VelocityLoop"})
    state.counters[std::string(phase) + " ms"] = times[phase] / steps;
  state.counters["set-up MB"] = p.setUpBytes / 1e6;
  // Per node this rank owns: resident, and the fluid model's share.
  const auto owned = static_cast<double>(std::max<std::size_t>(p.r.f.localNodeCount, 1));
  state.counters["set-up B/node"] = p.setUpBytes / owned;
  state.counters["fluid B/node"] = p.fluid.Total() / owned;
  state.counters["fluid records B/node"] = p.fluid.records / owned;
  state.counters["fluid slots B/node"] = p.fluid.slots / owned;
  state.counters["nodes"] = static_cast<double>(p.r.domain->nodeCount);
}
BENCHMARK(BM_FluidSpeciesStep)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The RF-cycle bookkeeping of a cycle step: the window sums every cycle step
// adds (milliseconds per call; BM_FluidSpeciesStep is the step it rides on).
void BM_FluidCycleSums(benchmark::State& state) {
  tarrow::FluidNew& f = P().r.f;
  f.CycleMatrices();
  for (auto _ : state) f.UpdateforCycle();
  state.counters["nodes"] = static_cast<double>(P().r.domain->nodeCount);
}
BENCHMARK(BM_FluidCycleSums)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, SetUp, reporter);
}
