// The kinetic sheath's sub-step over 10^5 particles, 40 cells and two
// species (electrons, protons; wall 5 V below the plasma): the whole pass
// (potential, field, re-gridding, push, supply, rebuild, deposit; per
// particle and PICSolve, of which a step makes "sub_steps"), the
// rebuild alone, the continuum collisions alone, and the reference, a triad
// over the store's eleven arrays of the same length in the same program. One
// process; bind it to a core (taskset -c N).
#include <benchmark/benchmark.h>

#include <vector>

#include "plasma/tests/SheathFixture.h"

namespace {

using namespace tarrow;

struct Sheath {
  KeyedDraws draws{17};
  test::SheathPlasma p;
  double dt = 0.0;
  ONEDPIC o;
  Sheath() {
    p.budget = 100000;
    p.interior = 39;
    p.wall = -5.0;
    dt = 0.1 / test::PlasmaFrequency(p);
    o = test::KineticSheath(p, draws, dt);
    for (int i = 0; i < 200; ++i) Step();  // past the start-up transient
  }
  void Step() {
    test::SetStep(o, p, dt);
    o.PICControl();
    // The particle model empties the exit lists after every step.
    for (auto* v : {&o.ExitPosition, &o.ExitSpeed, &o.ExitDurava, &o.ExitMass, &o.ExitWeight, &o.ExitStepFraction})
      v->clear();
    o.ExitSpecies.clear();
  }
};

Sheath& Shared() {
  static Sheath s;
  return s;
}

void BM_SheathSubStep(benchmark::State& state) {
  Sheath& s = Shared();
  double particles = 0.0;
  for (auto _ : state) {
    // Per particle and PICSolve: the call divides the step into equal sub-steps.
    particles += static_cast<double>(s.o.ParticleCount) * s.o.ReservoirParts();
    s.Step();
  }
  state.counters["particles"] = s.o.ParticleCount;
  state.counters["sub_steps"] = s.o.ReservoirParts();
  state.counters["ns_per_particle"] =
      benchmark::Counter(particles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(particles));
}
BENCHMARK(BM_SheathSubStep)->Unit(benchmark::kMillisecond);

// The rebuild of a transfer store holding the present population (a plain
// copy in bin order: below twice the budget).
void BM_SheathRebuild(benchmark::State& state) {
  Sheath& s = Shared();
  ONEDPIC o = s.o;
  const std::uint32_t S = 2, n = o.InteriorNodeCount;
  TransferParticles& t = o.Transfer;
  for (std::uint32_t k = 0; k < o.ParticleCount; ++k) {
    const double x = o.ParticlePosition[k];
    const auto c = std::min<std::uint32_t>(static_cast<std::uint32_t>(x / o.GridSpacing), n);
    t.Bin.push_back(c * S + o.ParticleSpecies[k]);
    t.Position.push_back(x);
    t.OldPosition.push_back(x);
    t.VelocityX.push_back(o.ParticleVelocityX[k]);
    t.OldVelocityX.push_back(o.ParticleVelocityX[k]);
    t.VelocityY.push_back(o.ParticleVelocityY[k]);
    t.VelocityZ.push_back(o.ParticleVelocityZ[k]);
    t.Zadizi.push_back(o.ParticleDurava[k]);
    t.Mass.push_back(o.ParticleMass[k]);
    t.Weight.push_back(o.ParticleWeight[k]);
    t.StepFraction.push_back(1.0);
    t.Species.push_back(o.ParticleSpecies[k]);
  }
  const double count = static_cast<double>(t.size());
  double particles = 0.0;
  for (auto _ : state) {
    o.Renormalize();
    particles += count;
    benchmark::DoNotOptimize(o.ParticlePosition.data());
  }
  state.counters["ns_per_particle"] =
      benchmark::Counter(particles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SheathRebuild)->Unit(benchmark::kMillisecond);

// The continuum collisions of one sub-step over the present population: one
// 1 eV process per species on a background gas (every particle above it
// draws a direction), the cross-section through the tables' std::function.
void BM_SheathCollisions(benchmark::State& state) {
  ONEDPIC o = Shared().o;
  SheathRates r;
  r.particleSpecies = 2;
  r.allSpecies = 3;
  r.backgroundDensity = {1e20};
  r.processes = {{{1.0, 2, {1, 0, 0, 0, 0, 0}}}, {{1.0, 2, {1, 0, 0, 0, 0, 0}}}};
  r.crossSection = [](std::uint32_t, std::uint32_t, double E) { return 1e-20 * (1.0 + 1e-3 * E); };
  double particles = 0.0;
  for (auto _ : state) {
    o.ScatterContinuum(r);
    particles += o.ParticleCount;
    benchmark::DoNotOptimize(o.ParticleVelocityX.data());
  }
  state.counters["ns_per_particle"] =
      benchmark::Counter(particles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SheathCollisions)->Unit(benchmark::kMillisecond);

// a = b + s c over each of the eleven store arrays of the population's length.
void BM_StoreTriad(benchmark::State& state) {
  const std::size_t n = Shared().o.ParticleCount;
  std::vector<std::vector<double>> a(11, std::vector<double>(n, 0.0)), b = a, c = a;
  double particles = 0.0;
  for (auto _ : state) {
    for (int k = 0; k < 11; ++k) {
      double* __restrict pa = a[k].data();
      const double* __restrict pb = b[k].data();
      const double* __restrict pc = c[k].data();
      for (std::size_t i = 0; i < n; ++i) pa[i] = pb[i] + 0.5 * pc[i];
    }
    benchmark::DoNotOptimize(a[0].data());
    benchmark::ClobberMemory();
    particles += static_cast<double>(n);
  }
  state.counters["ns_per_particle"] =
      benchmark::Counter(particles, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StoreTriad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
