// Field-solver assemblies on one core over a 32^3-cube tetrahedral mesh
// (35937 nodes, 196608 elements, 3.1e6 link records), beside a triad
// (a = b + s c) measured by the same program: the potential element terms for
// reference, and the whole builds of the implicit electric-field forms, which
// run at every particle step, and of the A-V system. Counters: link records per second and the bytes a
// record streams (pattern slot, column owner and slot, element terms, matrix
// values) per second.
#include <benchmark/benchmark.h>

#include "bench/Triad.h"

#include "bench/MpiBench.h"
#include "fem/EFieldAssembly.h"
#include "fem/FullWaveAssembly.h"
#include "fem/tests/FieldCase.h"

namespace {

using namespace fieldtest;

constexpr int kCubes = 32;

// Every benchmark runs a fixed number of iterations: left to itself, each
// rank sizes its own count from its own timings, and the collectives of the
// builds (the diagonal fault agreement, the exchange plans) then pair with
// those of another iteration or benchmark on the other ranks, which stops the
// run with MPI_ERR_TRUNCATE.
using tarrow::bench::BM_Triad;
BENCHMARK(BM_Triad)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Problem {
  Case c;
  parvector<double> volumes, factors, sigmaE, epsE, sigmaN, weight;
  std::vector<parvector<double>> field, moments;
  tarrow::TensorMoments sets;
  std::size_t records = 0;
};

Problem& P() {
  static Problem p;
  return p;
}

void SetUp() {
  Problem& p = P();
  p.c.Build(kCubes, [](double, double, double) { return 0; });
  p.c.Fix([](const std::array<double, 3>& x, double& v) { return v = 0.0, x[2] < 1e-12 || x[2] > 1 - 1e-12; });
  testlayout::BuildLayout(p.c.f, p.c.tm, 3, 2);
  testlayout::BuildLayout(p.c.f, p.c.tm, 4, 3);
  const std::size_t N = p.c.m.meshNodeCoords.size(), E = p.c.m.volumeElements.size();
  p.volumes = parvector<double>(std::vector<double>(N, 1e-5), p.c.Nodes());
  p.factors = parvector<double>(std::vector<double>(N, 20.0), p.c.Nodes());
  p.field.assign(3, parvector<double>(std::vector<double>(N, 1.0), p.c.Nodes()));
  const std::vector<double> m(E, 1e-12);
  p.moments.assign(16, parvector<double>(m, p.c.Elements()));
  p.sets.Fill(p.c.m, [](std::size_t, std::size_t, std::size_t) { return 1e-12; });
  p.sigmaE = p.c.PerBody({1e-12});
  p.epsE = p.c.PerBody({2 * kEps0});
  p.sigmaN = p.c.NodeZeros();
  p.weight = p.c.NodeZeros();
  p.records = p.c.m.rowGradGradTerms.size();
}

// Bytes per link record: 4 slot, 16 column owner and slot, 8 per element term
// read, 16 per matrix value read and written; the whole builds also zero each
// value (8) and refresh its product entry (4 source slot, 8 read, 8 written).
void Count(benchmark::State& state, double bytesPerRecord) {
  const double r = static_cast<double>(P().records) * static_cast<double>(state.iterations());
  state.counters["records/s"] = benchmark::Counter(r, benchmark::Counter::kIsRate);
  state.counters["GB/s"] = benchmark::Counter(r * bytesPerRecord, benchmark::Counter::kIsRate);
  state.counters["records"] = static_cast<double>(P().records);
}

void BM_PotentialAssembly(benchmark::State& state) {
  Problem& p = P();
  tarrow::MatrixConfig rec;
  rec.Select(tarrow::Formulation::kPotential);
  const tarrow::FieldDomain fm = p.c.Mesh();
  for (auto _ : state) {
    tarrow::StartBuild(rec, fm);
    tarrow::AddPotentialTerms(rec, fm, {p.sigmaE, p.epsE, p.sigmaN, p.weight, 1e-3});
    benchmark::DoNotOptimize(rec.matrix.rowValues.data());
  }
  Count(state, 4 + 72 + 16);
}
BENCHMARK(BM_PotentialAssembly)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EFieldPlain(benchmark::State& state) {
  Problem& p = P();
  tarrow::MatrixConfig rec;
  rec.Select(tarrow::Formulation::kEField);
  rec.boundaryNodes = &p.c.fixedNodes;
  rec.boundaryIndex = &p.c.fixedRows;
  const tarrow::FieldDomain fm = p.c.Mesh();
  for (auto _ : state) {
    tarrow::BuildEFieldPlain(rec, fm, {1e-9, p.volumes, p.factors, p.field, p.field, p.moments});
    benchmark::DoNotOptimize(rec.matrix.rowValues.data());
  }
  // slot, column owner/slot, one coupling, three old-field values, one value
  // updated, zeroed and refreshed.
  Count(state, 4 + 16 + 8 + 24 + 16 + 8 + 20);
}
BENCHMARK(BM_EFieldPlain)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EFieldTensor(benchmark::State& state) {
  Problem& p = P();
  tarrow::MatrixConfig rec;
  rec.Select(tarrow::Formulation::kEFieldBackground);
  rec.components = 3;
  rec.layout = 2;
  rec.boundaryNodes = &p.c.fixedNodes;
  rec.boundaryIndex = &p.c.fixedRows;
  const tarrow::FieldDomain fm = p.c.Mesh();
  for (auto _ : state) {
    tarrow::BuildEFieldTensor(rec, fm, {1e-9, p.volumes, p.factors, p.field, p.field, p.moments}, p.sets);
    benchmark::DoNotOptimize(rec.matrix.rowValues.data());
  }
  // three slots, column owner/slot, nine couplings, three old-field values,
  // nine values updated, zeroed and refreshed.
  Count(state, 12 + 16 + 72 + 24 + 9 * (16 + 8 + 20));
}
BENCHMARK(BM_EFieldTensor)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullWaveBuild(benchmark::State& state) {
  Problem& p = P();
  tarrow::MatrixConfig rec;
  rec.Select(tarrow::Formulation::kFullWave);
  rec.ownBoundaryList = false;
  rec.components = 4;
  rec.layout = 3;
  const std::unordered_set<int> none;
  const tarrow::FieldDomain fm = p.c.Mesh();
  for (auto _ : state) {
    tarrow::BuildFullWave(rec, fm, {{p.sigmaE, p.epsE, p.sigmaN, p.weight, 1e-9}, true}, &none);
    benchmark::DoNotOptimize(rec.matrix.rowValues.data());
  }
  // four slots, the gradient products, the mass and three basis-gradient
  // terms, thirteen values updated; sixteen values per record zeroed and refreshed.
  Count(state, 16 + 72 + 8 + 24 + 13 * 16 + 16 * (8 + 20));
}
BENCHMARK(BM_FullWaveBuild)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, SetUp, reporter);
}
