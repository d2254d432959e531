// The particle kernels over 10^6 particles in a box of 10^5 tetrahedra
// (26^3 cubes, six each), particles sorted by element as the refresh leaves
// them: the walk after a short push (most particles stay in their element,
// one plane test per face), the element moments (a stream over the store,
// rated against the triad) and the refresh rewrite. One process; bind it to
// a core (taskset -c N, or mpirun --bind-to core -np 1).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/Triad.h"
#include "core/Globals.h"
#include "plasma/Directions.h"
#include "plasma/ElementMoments.h"
#include "plasma/ElementWalk.h"
#include "plasma/PicConstants.h"
#include "plasma/RateSources.h"
#include "plasma/Refresh.h"
#include "plasma/Samplers.h"
#include "plasma/tests/TetBox.h"

namespace {

using namespace tarrow;

struct Population {
  test::TetBox box{26, 26, 26, 1.0 / 26};
  PicDomain d = MakePicDomain(box.Mesh(), std::vector<int>(box.elements.size(), 0), 0, {});
  ParticleStore s;
  PopulationModel model;
  ElementMoments moments;
  Population() {
    std::mt19937_64 engine(3u);
    EngineDraws draws(engine);
    const std::size_t ne = box.elements.size();
    const int perElement = 10;  // 1.05e6 particles
    s.SizeFirst(ne * perElement);
    model.species = {SMAX(1e12, 1.0, 1)};
    model.species[0].massMult = model.species[0].duravaMult = 1.0;
    model.particles = {ParticleOf(model.species[0])};
    model.admits = {{1}};
    model.targets = {8};  // 10 per element: within [T, 2T], the rewrite merges and splits nothing
    for (std::size_t e = 0; e < ne; ++e)
      for (int k = 0; k < perElement; ++k) {
        const auto j = static_cast<std::size_t>(s.particleCount++);
        const auto p = ElementRandom(d, static_cast<int>(e), draws);
        s.x[j] = p[0], s.y[j] = p[1], s.z[j] = p[2];
        s.vx[j] = 1e5 * (2 * draws.Uniform() - 1), s.vy[j] = 1e5 * (2 * draws.Uniform() - 1);
        s.vz[j] = 1e5 * (2 * draws.Uniform() - 1);
        s.element[j] = static_cast<int>(e);
        s.mass[j] = keMass;
        s.weight[j] = 1e3;
        s.durava[j] = -keDurava * 1e3;
        s.key[j] = CreationKey(static_cast<std::int64_t>(e), 0, 0, k);
      }
    moments.Shape(1, ne);
  }
};

Population& The() {
  static Population p;
  return p;
}

// A push of 1/10 of an element length along the velocity, then the walk.
void BM_Walk(benchmark::State& state) {
  Population& p = The();
  ParticleStore& s = p.s;
  const std::size_t n = static_cast<std::size_t>(s.particleCount);
  const double dt = 0.1 * (1.0 / 26) / 1e5;
  std::vector<int> start(s.element.begin(), s.element.begin() + static_cast<long>(n));
  for (std::size_t j = 0; j < n; ++j) {
    s.oldX[j] = s.x[j], s.oldY[j] = s.y[j], s.oldZ[j] = s.z[j];
  }
  long crossed = 0;
  for (auto _ : state) {
    for (std::size_t j = 0; j < n; ++j) {
      s.element[j] = start[j];
      s.x[j] = s.oldX[j] + dt * s.vx[j], s.y[j] = s.oldY[j] + dt * s.vy[j], s.z[j] = s.oldZ[j] + dt * s.vz[j];
      ElemTracking(p.d, s, j, WallMode::kLose, {});
      crossed += s.element[j] != start[j];
    }
    benchmark::DoNotOptimize(s.element.data());
  }
  for (std::size_t j = 0; j < n; ++j) {
    s.x[j] = s.oldX[j], s.y[j] = s.oldY[j], s.z[j] = s.oldZ[j];
    s.element[j] = start[j];
  }
  state.counters["walks_per_s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["left_element"] = static_cast<double>(crossed) / (static_cast<double>(n) * state.iterations());
}

// The bytes the moment pass has to move: each store array it reads, once a
// particle (alive, element, species: 4 each; velocity 24; mass, charge,
// weight, speed factor: 8 each), and each table it writes, once an owned
// element (charge density and inverse squared Debye length; per table
// density, momentum (3), energy, temperature and count). Left out: the 12
// bytes of volume and position it reads per element.
constexpr double kMomentBytesPerParticle = 12 + 24 + 32;
double MomentBytes(const Population& p) {
  const double tables = static_cast<double>(p.moments.density.size());
  const double owned = static_cast<double>(p.moments.duravaDensity.size());
  return kMomentBytesPerParticle * p.s.particleCount + 8.0 * (2 + 7 * tables) * owned;
}

// As the program runs it: the pass replaces the tables' values. `Adding`
// clears them first and adds, as the program did before.
void ElementUpdateRows(benchmark::State& state, MomentTables start) {
  Population& p = The();
  for (auto _ : state) {
    if (start == MomentTables::kAdd) p.moments.Clear();
    ElementUpdate(p.d, p.s, 1.5, true, p.moments, start);
    benchmark::DoNotOptimize(p.moments.density[0].data());
  }
  const double n = p.s.particleCount;
  state.counters["moments_per_s"] = benchmark::Counter(n * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["GB/s"] = benchmark::Counter(MomentBytes(p) * state.iterations(), benchmark::Counter::kIsRate);
}
void BM_ElementUpdate(benchmark::State& state) { ElementUpdateRows(state, MomentTables::kReplace); }
void BM_ElementUpdateAdding(benchmark::State& state) { ElementUpdateRows(state, MomentTables::kAdd); }

void BM_RateSources(benchmark::State& state) {
  Population& p = The();
  p.moments.Clear();
  ElementUpdate(p.d, p.s, 1.5, true, p.moments);
  const std::size_t ne = p.d.ownedElements.size();
  const double dt = 1e-9;
  RateSourceTables t;
  t.openArea.assign(ne, 0.0);
  for (int e : p.box.parents) t.openArea[static_cast<std::size_t>(p.d.ownedPosition[static_cast<std::size_t>(e)])] += 1e-3;
  RateSourceSpecies sp;
  sp.particle = p.model.particles[0];
  sp.kT = keDurava;
  std::mt19937_64 engine(5u);
  EngineDraws draws(engine);
  CreationContext c{p.d, p.s, draws, 8};
  for (auto _ : state) {
    // Each pass thins by 1e-12 and heats by 1e-9: the population stays.
    t.density.assign(ne, 0.0);
    t.energy.assign(ne, 0.0);
    for (auto& v : t.momentum) v.assign(ne, 0.0);
    for (std::size_t k = 0; k < ne; ++k) {
      t.density[k] = -1e-12 * p.moments.density[1][k] / dt;
      t.energy[k] = 1e-9 * p.moments.energy[1][k] * kEVPerJoule / (dt * p.box.volumes[k]);
    }
    OpenSurfaceSinks(p.d, p.moments, p.box.volumes, 0, sp.particle.mass, t);
    benchmark::DoNotOptimize(ApplyRateSources(c, p.moments, p.box.volumes, {}, sp, t, dt));
  }
  const double n = p.s.particleCount;
  state.counters["particles_per_s"] = benchmark::Counter(n * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Refresh(benchmark::State& state) {
  Population& p = The();
  std::mt19937_64 engine(9u);
  EngineDraws draws(engine);
  RefreshState st;
  st.firstRefresh = false;
  for (auto _ : state) {
    SimpleReFresh(p.d, p.s, draws, p.model, p.moments, 0.0, 1, st);
    benchmark::DoNotOptimize(p.s.x.data());
  }
  state.counters["particles_per_s"] =
      benchmark::Counter(static_cast<double>(p.s.particleCount) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(tarrow::bench::BM_Triad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementUpdateAdding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RateSources)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
