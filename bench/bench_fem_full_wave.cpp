// One full-wave step by phase on a 40^3-cube tetrahedral mesh (68921 nodes,
// 384000 elements; the hand-built partition keeps whole-mesh tables on every
// rank, so 10^6 nodes do not fit in memory on four ranks): the A-V matrix
// build, its sources, the coupled solve and the hand-off (E and B = curl A).
// Run on 1 and 4 ranks; each phase reports the slowest rank's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <unordered_set>

#include "bench/MpiBench.h"
#include "fem/FieldRecovery.h"
#include "fem/FullWaveAssembly.h"
#include "fem/tests/FieldCase.h"

namespace {

using namespace fieldtest;

constexpr int kCubes = 40;
constexpr double kDt = 1e-9;

struct Problem {
  Case c;
  parvector<double> sigmaE, epsE, sigmaN, weight, v;
  std::vector<parvector<double>> aOld, aOlder, grad, a, e, b;
  std::array<parvector<double>, 3> currents;
  std::vector<std::vector<int>> vectorNodes, vectorRows;
  std::unordered_set<int> potentialRows;
  std::vector<double> volume;
  tarrow::MatrixConfig rec;
  parvector<double> solution;
};

Problem& P() {
  static Problem p;
  return p;
}

tarrow::FullWaveMaterial Material() {
  Problem& p = P();
  return {{p.sigmaE, p.epsE, p.sigmaN, p.weight, kDt}, true};
}

void SetUp() {
  Problem& p = P();
  p.c.Build(kCubes, [](double, double, double) { return 0; });
  testlayout::BuildLayout(p.c.f, p.c.tm, 4, 3);
  p.c.Fix([](const std::array<double, 3>& x, double& v) { return v = 0.0, x[2] < 1e-12 || x[2] > 1 - 1e-12; });
  p.c.f.tolerance = 1e-8;
  p.potentialRows = {p.c.fixedRows.begin(), p.c.fixedRows.end()};
  p.sigmaE = p.c.PerBody({1e-6});
  p.epsE = p.c.PerBody({2 * kEps0});
  p.sigmaN = p.c.NodeZeros();
  p.weight = p.c.NodeZeros();
  p.v = p.c.NodeZeros();
  const std::size_t N = p.c.m.meshNodeCoords.size();
  // A current along x that varies across the plates, Ax fixed on them, and
  // the conduction current of a field along z.
  const parvector<double> zero(std::vector<double>(N, 0.0), p.c.Nodes());
  p.grad.assign(3, zero);
  p.grad[2] = parvector<double>(std::vector<double>(N, -1.0), p.c.Nodes());
  std::vector<double> jx(p.c.m.volumeElements.size());
  for (std::size_t e = 0; e < jx.size(); ++e) {
    double z = 0.0;
    for (int k = 0; k < 4; ++k) z += p.c.X(p.c.m.volumeElements[e][static_cast<std::size_t>(k)])[2] / 4;
    jx[e] = std::cos(std::numbers::pi * z);
  }
  p.currents = {parvector<double>(jx, p.c.Elements()), p.c.PerBody({0.0}), p.c.PerBody({0.0})};
  p.vectorNodes = {p.c.fixedNodes, {}, {}};
  p.vectorRows = {p.c.fixedRows, {}, {}};
  p.aOld.assign(3, zero);
  p.aOlder = p.aOld;
  p.a = p.aOld;
  p.e = p.aOld;
  p.volume = tarrow::NodalVolumes(p.c.Mesh());
  p.rec.Select(tarrow::Formulation::kFullWave);
  p.rec.ownBoundaryList = false;
  p.rec.components = 4;
  p.rec.layout = 3;
  p.rec.solution = &p.solution;
  p.rec.boundaryNodes2 = &p.vectorNodes;
  p.rec.boundaryIndex2 = &p.vectorRows;
  tarrow::BuildFullWave(p.rec, p.c.Mesh(), Material(), &p.potentialRows);
  tarrow::VecSourceAssembly(p.rec, p.c.Mesh(), {kDt, p.aOld, p.aOlder, p.grad, Material(), {&p.currents, {}}});
}

// Times `phase` on every rank and reports the slowest.
template <class F>
void Phase(benchmark::State& state, F&& phase) {
  for (auto _ : state) {
    WMPI_Barrier(P().c.f.comm);
    const auto start = std::chrono::steady_clock::now();
    phase();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    P().c.f.MaxDoubleToZero(seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["nodes"] = static_cast<double>(P().c.m.meshNodeCoords.size());
  state.counters["ranks"] = kWorldSize;
}

void BM_AVAssembly(benchmark::State& state) {
  Phase(state, [] { tarrow::BuildFullWave(P().rec, P().c.Mesh(), Material(), &P().potentialRows); });
}
BENCHMARK(BM_AVAssembly)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_AVSources(benchmark::State& state) {
  Problem& p = P();
  Phase(state, [&] {
    tarrow::VecSourceAssembly(p.rec, p.c.Mesh(), {kDt, p.aOld, p.aOlder, p.grad, Material(), {&p.currents, {}}});
  });
}
BENCHMARK(BM_AVSources)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_AVSolve(benchmark::State& state) {
  Problem& p = P();
  SolveOutcome out;
  Phase(state, [&] {
    for (auto& x : p.a) x.resize(0.0);
    p.v.resize(0.0);
    out = tarrow::SolveFullWave(p.rec, p.c.f, p.c.Mesh(), {}, p.v, p.a);
  });
  state.counters["iterations"] = out.iterations;
  state.counters["converged"] = out.converged();
}
BENCHMARK(BM_AVSolve)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_AVHandOff(benchmark::State& state) {
  Problem& p = P();
  Phase(state, [&] {
    tarrow::FullWaveField(p.c.Mesh(), kDt, p.grad, p.a, p.aOld, p.e);
    tarrow::CurlOfA(p.c.Mesh(), p.a, p.volume, p.b);
  });
}
BENCHMARK(BM_AVHandOff)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, SetUp, reporter);
}
