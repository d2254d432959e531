// The hot loops of the collision phase on one process (bind it to a core:
// taskset -c N, or mpirun --bind-to core -np 1), rated against the triad:
// the Monte-Carlo collision of 10^6 electrons with three processes each
// (elastic, excitation, ionisation on a background gas; ns per tried
// particle and process), and the fluid kernel with 10 processes on 10^6 nodes
// (ns per node and process) on the pre-processed tables.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "bench/Triad.h"
#include "core/Globals.h"
#include "plasma/RateCoefficients.h"
#include "plasma/RateContinuum.h"

namespace {

using namespace tarrow;

parvector<double> Filled(std::size_t n, double x) {
  parvector<double> v;
  v.slots = {std::vector<double>(n, x)};
  return v;
}

FinalStates States(std::initializer_list<std::pair<std::size_t, std::pair<int, int>>> set = {}) {
  FinalStates fs(kFinalStatePairs, {0, 0});
  for (const auto& [i, p] : set) fs[i] = p;
  return fs;
}

// A 100-row cross-section from 0 to 200 eV, zero below U.
void Table(Rates& r, bool fluid, std::size_t s, double U, double s0) {
  std::vector<double> E, sigma;
  for (int j = 0; j < 100; ++j) {
    const double e = 2.0 * j;
    E.push_back(e * keDurava);
    sigma.push_back(e < U ? 0.0 : s0 * (1.0 + 0.01 * e));
  }
  (fluid ? r.fluidRateEnergies : r.picRateEnergies)[s].push_back(E);
  (fluid ? r.fluidRateValues : r.picRateValues)[s].push_back(sigma);
}

class NoProducts final : public ProductSink {
 public:
  void Create(const ProductRequest&) override { ++made; }
  long made = 0;
};

struct MonteCarlo {
  static constexpr std::size_t kParticles = 1000000, kElements = 10000;
  Rates r;
  std::vector<SMAX> species{SMAX(0, 1.0, 1)};
  std::vector<double> fluidMass;
  std::vector<double> volumes = std::vector<double>(kElements, 1e-6);
  std::vector<int> owned;
  std::vector<parvector<double>> density{Filled(kElements, 0), Filled(kElements, 1e15)};
  std::vector<parvector<double>> temperature{Filled(kElements, 0), Filled(kElements, 2.0 * keDurava)};
  ParticleStore store;
  std::vector<double> energy, speed;
  long tried = 0;
  MonteCarlo() {
    species[0].massMult = 1.0, species[0].duravaMult = -1.0;
    for (std::size_t e = 0; e < kElements; ++e) owned.push_back(static_cast<int>(e));
    r.backgroundDensity = {1e19};
    r.picInelasticEnergy = {{0.0, 11.5, 15.7}};
    r.picPartner = {{1000, 1000, 1000}};
    r.picElastic = {{true, false, false}};
    r.picMomentumTransfer = {{true, true, true}};
    r.picFinalStates = {{States(), States(), States({{0, {1, 1}}})}};
    r.picRateValues.resize(1), r.picRateEnergies.resize(1);
    Table(r, false, 0, 0.0, 1e-20), Table(r, false, 0, 11.5, 1e-21), Table(r, false, 0, 15.7, 1e-21);
    BoundCrossSections(r);  // as the reader leaves them
    r.picSpeciesSource = r.picEnergySource = r.picCollisionFrequency = {Filled(kElements, 0)};
    r.picMomentumSource = {{Filled(kElements, 0), Filled(kElements, 0), Filled(kElements, 0)}};
    store.SizeFirst(kParticles);
    store.particleCount = static_cast<int>(kParticles);
    std::mt19937_64 engine(5u);
    std::exponential_distribution<double> maxwell(1.0 / 3.0);  // mean 3 eV
    for (std::size_t j = 0; j < kParticles; ++j) {
      const double E = maxwell(engine);
      const double v = std::sqrt(2.0 * E * keDurava / keMass);
      store.vx[j] = v, store.weight[j] = 1e3, store.element[j] = static_cast<int>(j * kElements / kParticles);
      energy.push_back(E), speed.push_back(v);
      for (double U : r.picInelasticEnergy[0]) tried += E >= U;
    }
  }
};

void BM_MonteCarlo(benchmark::State& state) {
  static MonteCarlo m;
  CollisionView v{m.r, m.species, m.fluidMass, {}, m.volumes, m.owned};
  v.element.density = &m.density;
  v.element.temperature = &m.temperature;
  v.particleStep = 1e-10;
  std::mt19937_64 engine(9u);
  EngineDraws draws(engine);
  NoProducts sink;
  for (auto _ : state) {
    for (std::size_t j = 0; j < MonteCarlo::kParticles; ++j) {
      m.store.alive[j] = 1;
      ParticleBased(v, m.store, j, 0, m.store.element[j], m.energy[j], m.speed[j], draws, sink, m.r);
    }
    benchmark::ClobberMemory();
  }
  // items_per_second: tried (particle, process) pairs; 1e9 / it is ns each.
  state.SetItemsProcessed(m.tried * static_cast<long>(state.iterations()));
}
BENCHMARK(BM_MonteCarlo)->Unit(benchmark::kMillisecond);

struct Fluid {
  static constexpr std::size_t kNodes = 1000000, kSpecies = 2;
  Rates r;
  std::vector<SMAX> species;
  std::vector<double> fluidMass{keMass, kpMass};
  std::vector<double> volumes;
  std::vector<int> owned;
  std::vector<std::vector<parvector<double>>> solutions;
  Fluid() {
    r.backgroundDensity = {1e19};
    r.fluidInelasticEnergy.resize(kSpecies), r.fluidPartner.resize(kSpecies), r.fluidElastic.resize(kSpecies);
    r.fluidMomentumTransfer.resize(kSpecies), r.fluidFinalStates.resize(kSpecies);
    r.fluidRateValues.resize(kSpecies), r.fluidRateEnergies.resize(kSpecies);
    for (int k = 0; k < 10; ++k) {
      const std::size_t f = static_cast<std::size_t>(k % 2);
      const double U = k < 4 ? 0.0 : 10.0 + k;
      r.fluidInelasticEnergy[f].push_back(U);
      r.fluidPartner[f].push_back(k % 3 == 0 ? 5000 + static_cast<int>(1 - f) : 1000);
      r.fluidElastic[f].push_back(U == 0.0);
      r.fluidMomentumTransfer[f].push_back(true);
      r.fluidFinalStates[f].push_back(U == 0.0 ? States({{1, {1, 0}}, {3, {2, 0}}}) : States({{1, {static_cast<int>(f) + 1, -1}}}));
      Table(r, true, f, U, 1e-20);
    }
    r.fluidScattering = r.scatteringOn = true;
    // The hot path of a run: "Rate Preprocess = True".
    std::ostringstream log;
    RatePreProcess(r, kSpecies, 10000, log);
    solutions.resize(5);
    const double T[2] = {3.0 * kKelvinPerEV, 0.1 * kKelvinPerEV}, rho[2] = {1e15 * keMass, 1e15 * kpMass};
    for (std::size_t c = 0; c < 5; ++c)
      for (std::size_t f = 0; f < kSpecies; ++f)
        solutions[c].push_back(Filled(kNodes, c == 0 ? T[f] : c == 1 ? rho[f] : 100.0));
    r.fluidSpeciesSource = r.fluidEnergySource = r.fluidCollisionFrequency = {Filled(kNodes, 0), Filled(kNodes, 0)};
    r.fluidMomentumSource.assign(kSpecies, {Filled(kNodes, 0), Filled(kNodes, 0), Filled(kNodes, 0)});
  }
};

void BM_FluidKernel(benchmark::State& state) {
  static Fluid fl;
  CollisionView v{fl.r, fl.species, fl.fluidMass, {}, fl.volumes, fl.owned};
  v.ratePreprocess = true;
  ContinuumView cv{v, {}, &fl.solutions, nullptr, nullptr, 1e-9};
  for (auto _ : state) {
    for (int j = 0; j < static_cast<int>(Fluid::kNodes); ++j) ContinuumBasedF(cv, j, fl.r);
    benchmark::ClobberMemory();
  }
  // items_per_second: (node, process) pairs.
  state.SetItemsProcessed(10L * static_cast<long>(Fluid::kNodes) * static_cast<long>(state.iterations()));
}
BENCHMARK(BM_FluidKernel)->Unit(benchmark::kMillisecond);

BENCHMARK(tarrow::bench::BM_Triad);

}  // namespace

BENCHMARK_MAIN();
