// The particle collision pass over the store: which slots it offers to the
// Monte-Carlo kernel (live ones, products appended during the pass too),
// the energy it hands over, and the Coulomb cross-section's scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/Globals.h"
#include "fem/PlasmaConductivity.h"
#include "plasma/CollisionPass.h"
#include "plasma/PicConstants.h"
#include "plasma/RateContinuum.h"
#include "plasma/tests/RatesTestValues.h"

namespace tarrow {
namespace {

using ratestest::One;
using ratestest::States;

// The engine's draws, with the keyed starts counted: one per offered particle.
class CountingDraws final : public DrawSource {
 public:
  double Uniform() override { return engine_.Uniform(); }
  void Begin(std::uint64_t) override { ++begun; }
  int begun = 0;

 private:
  std::mt19937_64 raw_{11};
  EngineDraws engine_{raw_};
};

// Appends the requested products as live particles of the incident's element.
class AppendingSink final : public IncidentProducts {
 public:
  explicit AppendingSink(ParticleStore& s) : s_(s) {}
  void ForIncident(std::uint64_t key) override { incidents.push_back(key); }
  std::vector<std::uint64_t> incidents;
  void Create(const ProductRequest& r) override {
    for (int i = 0; i < r.count; ++i) {
      s_.SizeAgain(static_cast<std::size_t>(s_.particleCount) + 1);
      const auto j = static_cast<std::size_t>(s_.particleCount++);
      s_.alive[j] = 1, s_.element[j] = 0, s_.environment[j] = r.species;
      s_.vx[j] = 1e4, s_.mass[j] = r.mass, s_.weight[j] = r.weight, s_.speedFactor[j] = 1.0;
      s_.key[j] = 1000 + j;
    }
    made += r.count;
  }
  int made = 0;

 private:
  ParticleStore& s_;
};

constexpr double kBackground = 1e20, kDt = 1e-6;  // m^-3, s

// Species 0 electrons ionise the background (always, giving one ion each),
// species 1 ions scatter elastically on it (always), in one element of 1 m^3.
struct Fixture {
  Rates r;
  std::vector<SMAX> species{SMAX(0, 1.0, 1), SMAX(0, 1.0, 2)};
  std::vector<double> fluidMass, volumes{1.0};
  std::vector<int> owned{0};
  std::vector<parvector<double>> density{One(0), One(1e15), One(1e15)}, temperature{One(0), One(0), One(0)};
  ParticleStore store;
  std::vector<int> position{0};  // global element 0 at rates position 0

  Fixture() {
    species[0].massMult = 1.0, species[0].duravaMult = -1.0;
    species[1].massMult = 1.0, species[1].duravaMult = 1.0;
    r.backgroundDensity = {kBackground};
    r.picInelasticEnergy = {{1.0}, {0.0}};
    r.picPartner = {{1000}, {1000}};
    r.picElastic = {{false}, {true}};
    r.picMomentumTransfer = {{false}, {false}};
    r.picFinalStates = {{States({{2, {2, 1}}})}, {States()}};
    r.picRateValues = {{{1e-18}}, {{1e-14}}};
    r.picRateEnergies = {{{0.0}}, {{0.0}}};
    for (auto* c : {&r.picSpeciesSource, &r.picEnergySource, &r.picCollisionFrequency}) *c = {One(0), One(0)};
    r.picMomentumSource.assign(2, {One(0), One(0), One(0)});
    store.SizeFirst(8);
  }
  void AddParticle(int env, double vx, bool alive = true, int element = 0) {
    store.SizeAgain(static_cast<std::size_t>(store.particleCount) + 1);
    const auto j = static_cast<std::size_t>(store.particleCount++);
    store.alive[j] = alive, store.element[j] = element, store.environment[j] = env;
    store.vx[j] = vx, store.speedFactor[j] = 1.0, store.weight[j] = 1.0;
    store.mass[j] = env == 0 ? keMass : kpMass;
    store.key[j] = j;
  }
  CollisionView View() const {
    CollisionView v{r, species, fluidMass, {}, volumes, owned};
    v.element.density = &density;
    v.element.temperature = &temperature;
    v.particleStep = kDt;
    return v;
  }
  double Frequency(int s) const { return r.picCollisionFrequency[static_cast<std::size_t>(s)].slots[0][0]; }
};

TEST(CollisionPass, ProductsAppendedDuringThePassAreOfferedInIt) {
  Fixture f;
  f.AddParticle(0, 3e6);
  f.AddParticle(0, 3e6);
  CountingDraws draws;
  AppendingSink sink(f.store);
  ASSERT_TRUE(ParticleCollisionPass(f.View(), f.store, f.position, 0, draws, sink, f.r).ok());
  // Two ionisations, two products (a pair of half weight) each, every
  // product scattered: each event books its weight's share of its species'
  // density (1e15 m^-3) over dt.
  EXPECT_EQ(sink.made, 4);
  EXPECT_EQ(f.store.particleCount, 6);
  EXPECT_EQ(draws.begun, 6);
  EXPECT_DOUBLE_EQ(f.Frequency(0) * kDt * 1e15, 2.0);
  EXPECT_DOUBLE_EQ(f.Frequency(1) * kDt * 1e15, 4 * 0.5);
}

// Which slots are offered: live ones from firstIndex on, whatever lies between.
TEST(CollisionPass, OffersLiveSlotsFromTheFirstIndexOnly) {
  struct Case {
    const char* name;
    std::vector<int> alive;
    int firstIndex;
    int offered;
  };
  const Case cases[] = {
      {"none live", {0, 0, 0}, 0, 0},
      {"dead between live", {1, 0, 1}, 0, 2},
      {"before the first index", {1, 1, 1}, 2, 1},
      {"empty store", {}, 0, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.r.picRateValues = {{{0.0}}, {{0.0}}};  // nothing fires: no product
    for (int a : c.alive) f.AddParticle(1, 1e3, a != 0);
    f.store.firstIndex = c.firstIndex;
    CountingDraws draws;
    AppendingSink sink(f.store);
    ASSERT_TRUE(ParticleCollisionPass(f.View(), f.store, f.position, 0, draws, sink, f.r).ok()) << c.name;
    EXPECT_EQ(draws.begun, c.offered) << c.name;
    EXPECT_EQ(sink.made, 0) << c.name;
  }
}

// The element's frequency is its species' collision frequency: N protons
// at one speed, each colliding with probability nu dt, book nu = n sigma v
// (within four binomial deviations), and the conductivity built on it is
// e^2 n / (m nu).
TEST(CollisionPass, TheElementFrequencyIsTheSpeciesCollisionFrequency) {
  Fixture f;
  constexpr int kN = 20000;
  const double v = 1e4, sigma = 0.5 / (kBackground * v * kDt);  // nu dt = 0.5
  f.r.picRateValues = {{{0.0}}, {{sigma}}};
  for (int k = 0; k < kN; ++k) f.AddParticle(1, v);
  f.density[2] = One(kN);  // weight 1 in 1 m^3 each
  CountingDraws draws;
  AppendingSink sink(f.store);
  ASSERT_TRUE(ParticleCollisionPass(f.View(), f.store, f.position, 0, draws, sink, f.r).ok());
  const double nu = kBackground * sigma * v, spread = std::sqrt(0.25 / kN) / kDt;
  EXPECT_NEAR(f.Frequency(1), nu, 4 * spread);
  const double mu = PlasmaMobility(keDurava, f.Frequency(1), kpMass);
  EXPECT_NEAR(mu * keDurava * kN, keDurava * keDurava * kN / (kpMass * nu), 4 * spread / nu * mu * keDurava * kN);
}

// The same particles in another order (as on another rank count) collide
// alike: the draws and the product keys follow the particle, not its slot.
TEST(CollisionPass, ParticlesCollideAlikeInAnyOrder) {
  const auto run = [](const std::vector<std::uint64_t>& keys) {
    Fixture f;
    f.r.picRateValues = {{{0.0}}, {{0.5 / (kBackground * 1e4 * kDt)}}};  // nu dt = 0.5
    for (std::uint64_t k : keys) {
      f.AddParticle(1, 1e4);
      f.store.key[static_cast<std::size_t>(f.store.particleCount - 1)] = k;
    }
    KeyedDraws draws(42);
    AppendingSink sink(f.store);
    EXPECT_TRUE(ParticleCollisionPass(f.View(), f.store, f.position, 3, draws, sink, f.r).ok());
    std::map<std::uint64_t, std::pair<std::array<double, 3>, std::uint64_t>> byKey;
    for (std::size_t j = 0; j < keys.size(); ++j)
      byKey[f.store.key[j]] = {{f.store.vx[j], f.store.vy[j], f.store.vz[j]}, sink.incidents[j]};
    return byKey;
  };
  std::vector<std::uint64_t> keys;
  for (std::uint64_t k = 0; k < 40; ++k) keys.push_back(1000 + 7 * k);
  const auto a = run(keys);
  std::reverse(keys.begin(), keys.end());
  const auto b = run(keys);
  EXPECT_EQ(a, b);
  int moved = 0;
  for (const auto& [key, v] : a) moved += v.first[0] != 1e4;
  EXPECT_GT(moved, 5);  // some collided, some did not
  EXPECT_LT(moved, 35);
}

TEST(CollisionPass, AParticleAtRestIsOfferedWithZeroEnergy) {
  Fixture f;
  f.AddParticle(1, 0.0);
  CountingDraws draws;
  AppendingSink sink(f.store);
  ASSERT_TRUE(ParticleCollisionPass(f.View(), f.store, f.position, 0, draws, sink, f.r).ok());
  EXPECT_EQ(draws.begun, 1);
  EXPECT_EQ(f.Frequency(1), 0.0);  // zero energy never fires
}

TEST(CollisionPass, AParticleInAnElementNotHeldStopsThePassNamingIt) {
  Fixture f;
  f.AddParticle(1, 1e3, true, 0);
  f.AddParticle(1, 1e3, true, 3);
  f.position = {0, -1, -1, -1};
  CountingDraws draws;
  AppendingSink sink(f.store);
  const RunStatus s = ParticleCollisionPass(f.View(), f.store, f.position, 0, draws, sink, f.r);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("element 3"), std::string::npos) << s.message();
}

TEST(CollisionPass, EnergyIsTheRelativisticKineticEnergy) {
  // Slow: (1/2) m v^2; fast: (gamma - 1) m c^2.
  const double v = 1e3;
  EXPECT_NEAR(CollisionEnergyEV(v * v, kpMass), 0.5 * kpMass * v * v * kEVPerJoule, 1e-9 * 0.5 * kpMass * v * v * kEVPerJoule);
  const double u = 0.9 * clight, gamma = 1.0 / std::sqrt(1.0 - 0.81);
  EXPECT_NEAR(CollisionEnergyEV(u * u, keMass), (gamma - 1.0) * keMass * clightSq * kEVPerJoule, 1e-6);
  EXPECT_EQ(CollisionEnergyEV(0.0, keMass), 0.0);
}

TEST(RutherFord, CoulombCrossSectionScale) {
  // e^4 / (64 pi eps0^2 E^2) at 1 eV: 1.6285e-18 m^2.
  const double oneEV = keDurava;
  EXPECT_NEAR(RutherFord(oneEV, 1, 1).first, 1.6285e-18, 1e-22);
  EXPECT_DOUBLE_EQ(RutherFord(oneEV, 1, 1).first, std::pow(keDurava, 4) / (1.5762580079361074e-20 * oneEV * oneEV));
  EXPECT_DOUBLE_EQ(RutherFord(2 * oneEV, 1, 1).first * 4.0, RutherFord(oneEV, 1, 1).first);
  EXPECT_DOUBLE_EQ(RutherFord(oneEV, 2, 3).first, RutherFord(oneEV, 3, 2).first);
}

}  // namespace
}  // namespace tarrow
