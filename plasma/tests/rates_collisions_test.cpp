// Monte-Carlo collisions of macro-particles: the draws they take, the
// firing rate, energy and momentum bookings against what the particle lost,
// and electrons drifting in a field at the mobility drift.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

#include "core/Globals.h"
#include "plasma/PicConstants.h"
#include "plasma/RateCoefficients.h"
#include "plasma/tests/RatesTestValues.h"
#include "plasma/RateCollisions.h"

namespace tarrow {
namespace {

// Draws from a script, counted; the engine once the script is spent.
class ScriptedDraws final : public DrawSource {
 public:
  explicit ScriptedDraws(std::deque<double> script = {}) : script_(std::move(script)) {}
  double Uniform() override {
    ++count;
    if (script_.empty()) return engine_.Uniform();
    const double u = script_.front();
    script_.pop_front();
    return u;
  }
  int count = 0;

 private:
  std::deque<double> script_;
  std::mt19937_64 raw_{7};
  EngineDraws engine_{raw_};
};

class RecordingSink final : public ProductSink {
 public:
  void Create(const ProductRequest& r) override { calls.push_back(r); }
  std::vector<ProductRequest> calls;
};

using ratestest::One;
using ratestest::States;

// Species 0 electrons, 1 ions, 2 neutrals of the ion's mass; one element of
// 1 m^3; a background gas of kBackground m^-3.
constexpr double kBackground = 1e20;

struct Fixture {
  Rates r;
  std::vector<SMAX> species;
  std::vector<double> fluidMass;
  std::vector<double> volumes{1.0};
  std::vector<int> owned{0};
  std::vector<parvector<double>> density, temperature;
  std::array<std::vector<parvector<double>>, 3> momentum;
  ParticleStore store;

  Fixture() {
    species = {SMAX(0, 1.0, 1), SMAX(0, 2.0, 2), SMAX(0, 0.5, 3)};
    species[0].massMult = 1.0, species[0].duravaMult = -1.0;
    species[1].massMult = 1.0, species[1].duravaMult = 1.0;
    species[2].massMult = 1.0, species[2].duravaMult = 0.0;
    r.backgroundDensity = {kBackground};
    for (auto* v : {&r.picInelasticEnergy}) v->resize(3);
    r.picPartner.resize(3), r.picElastic.resize(3), r.picMomentumTransfer.resize(3), r.picFinalStates.resize(3);
    r.picRateValues.resize(3), r.picRateEnergies.resize(3);
    density = {One(0), One(1e15), One(1e15), One(2e15)};
    temperature = {One(0), One(0), One(0), One(0.5 * keDurava)};  // neutrals' mean energy 0.5 eV
    for (auto& m : momentum) m = {One(0), One(0), One(0), One(0)};
    for (auto* c : {&r.picSpeciesSource, &r.picEnergySource, &r.picCollisionFrequency}) *c = {One(0), One(0), One(0)};
    r.picMomentumSource.assign(3, {One(0), One(0), One(0)});
    store.SizeFirst(4);
    store.particleCount = 1;
    store.weight[0] = 2.0;
  }
  // A process of species s with a constant cross-section.
  void Add(int s, double U, int partner, bool elastic, bool momentum, double sigma, FinalStates fs = States()) {
    const auto i = static_cast<std::size_t>(s);
    r.picInelasticEnergy[i].push_back(U);
    r.picPartner[i].push_back(partner);
    r.picElastic[i].push_back(elastic);
    r.picMomentumTransfer[i].push_back(momentum);
    r.picFinalStates[i].push_back(std::move(fs));
    r.picRateValues[i].push_back({sigma});
    r.picRateEnergies[i].push_back({0.0});
  }
  CollisionView View(double dt) const {
    CollisionView v{r, species, fluidMass, {}, volumes, owned};
    v.element.density = &density;
    v.element.temperature = &temperature;
    for (std::size_t a = 0; a < 3; ++a) v.element.momentum[a] = &momentum[a];
    v.particleStep = dt;
    return v;
  }
  void SetVelocity(std::array<double, 3> u) { store.vx[0] = u[0], store.vy[0] = u[1], store.vz[0] = u[2]; }
  std::array<double, 3> Velocity() const { return {store.vx[0], store.vy[0], store.vz[0]}; }
};

double Speed(const std::array<double, 3>& u) { return std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]); }
double EnergyEV(double m, double v) { return 0.5 * m * v * v * kEVPerJoule; }

TEST(ProcInit, FiresAtItsProbabilityWithOneDrawPerCall) {
  Fixture f;
  f.Add(0, 0.0, 1000, true, false, 1e-20);
  const double v = 1e6, dt = 0.3 / (kBackground * 1e-20 * v);
  const CollisionView view = f.View(dt);
  ScriptedDraws draws;
  int fired = 0;
  for (int i = 0; i < 100000; ++i) fired += ProcInit(view, f.store, 0, 0, 0, 1.0, v, 0, draws).collides;
  EXPECT_EQ(draws.count, 100000);
  EXPECT_NEAR(fired / 1e5, 0.3, 0.005);
  // Zero energy: probability 0, a draw all the same.
  const ScatterBasics b = ProcInit(view, f.store, 0, 0, 0, 0.0, v, 0, draws);
  EXPECT_EQ(b.probability, 0.0);
  EXPECT_FALSE(b.collides);
  EXPECT_EQ(draws.count, 100001);
  EXPECT_EQ(b.massRatio, 1.0);  // a background partner has no mass
  EXPECT_EQ(b.transferFactor, 0.0);
}

TEST(ParticleBased, DrawsOnePerTriedProcessThenThreeForTheDirection) {
  Fixture f;
  for (int k = 0; k < 3; ++k) f.Add(0, 0.0, 1000, true, false, 1e-20);
  f.Add(0, 50.0, 1000, false, false, 1e-20);  // above the particle's energy: not tried
  f.SetVelocity({1e6, 0, 0});
  const double dt = 0.5 / (kBackground * 1e-20 * 1e6);
  RecordingSink sink;
  ScriptedDraws draws({0.9, 0.9, 0.1, 0.2, 0.4, 0.6});
  ParticleBased(f.View(dt), f.store, 0, 0, 0, EnergyEV(keMass, 1e6), 1e6, draws, sink, f.r);
  EXPECT_EQ(draws.count, 6);
  const auto d = IsotropicDirection(0.2, 0.4, 0.6);
  for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(f.Velocity()[a], 1e6 * d[a], 1e-6);
  // The event's share of the species' density (1e15 m^-3) over dt: the element
  // sums to the species' collision frequency.
  const double nw = f.store.speedFactor[0] * f.store.weight[0] / f.volumes[0];
  EXPECT_DOUBLE_EQ(f.r.picCollisionFrequency[0].slots[0][0], nw / (1e15 * dt));
  // No eligible process, or no element: no draw.
  f.Add(1, 50.0, 1000, false, false, 1e-20);
  ScriptedDraws none;
  ParticleBased(f.View(dt), f.store, 0, 1, 0, 2.8, 1e6, none, sink, f.r);
  ParticleBased(f.View(dt), f.store, 0, 0, -1, 2.8, 1e6, none, sink, f.r);
  EXPECT_EQ(none.count, 0);
}

TEST(ParticleBased, InelasticAtItsThresholdLeavesTheFloorSpeed) {
  Fixture f;
  f.Add(0, 10.0, 1000, false, false, 1.0);
  f.SetVelocity({1.9e6, 0, 0});
  RecordingSink sink;
  ScriptedDraws draws({0.5, 0.3, 0.3, 0.3});
  ParticleBased(f.View(1e-9), f.store, 0, 0, 0, 10.0, 1.9e6, draws, sink, f.r);
  EXPECT_NEAR(Speed(f.Velocity()), 1e-6, 1e-15);
}

TEST(ParticleBased, ElasticOnBackgroundKeepsTheEnergy) {
  Fixture f;
  f.Add(0, 0.0, 1000, true, false, 1.0);
  for (const double v : {1e4, 3e5, 2e6}) {
    f.SetVelocity({0, v, 0});
    RecordingSink sink;
    ScriptedDraws draws({0.0, 0.1, 0.7, 0.2});
    ParticleBased(f.View(1e-9), f.store, 0, 0, 0, EnergyEV(keMass, v), v, draws, sink, f.r);
    EXPECT_NEAR(Speed(f.Velocity()), v, 1e-9 * v);
  }
}

TEST(ParticleBased, EnergyLostOnAnEqualMassPartnerIsTheBookedSource) {
  Fixture f;
  // Ions on the neutrals (partner code 2) named in particle slot 2, momentum off.
  f.Add(1, 0.0, 2, true, false, 1e-19, States({{2, {3, 0}}}));
  const double v = 5e4, dt = 0.2 / (2e15 * 1e-19 * v);
  f.SetVelocity({v, 0, 0});
  const double E = EnergyEV(kpMass, v);
  RecordingSink sink;
  ScriptedDraws draws({0.0, 0.5, 0.5, 0.5});
  ParticleBased(f.View(dt), f.store, 0, 1, 0, E, v, draws, sink, f.r);
  const double lost = (E - EnergyEV(kpMass, Speed(f.Velocity()))) * f.store.weight[0] / dt;
  const double booked = f.r.picEnergySource[2].slots[0][0];
  EXPECT_NEAR(booked, 0.5 * (E - 0.5) * f.store.weight[0] / dt, 1e-9 * std::abs(booked));
  EXPECT_NEAR(lost, booked, 1e-7 * std::abs(booked));
  EXPECT_GT(f.r.picCollisionFrequency[2].slots[0][0], 0.0);
}

TEST(ParticleBased, ChargeExchangeTakesThePartnersSpeed) {
  Fixture f;
  f.Add(1, 0.0, 2, true, true, 1e-19, States({{2, {3, 0}}}));
  const std::array<double, 3> vp{300.0, -400.0, 1200.0};
  for (std::size_t a = 0; a < 3; ++a) f.momentum[a][3] = One(vp[a] * 2e15 * kpMass);
  f.SetVelocity({2e4, 1e4, 0});
  RecordingSink sink;
  ScriptedDraws draws({0.0, 0.15, 0.85, 0.4});
  ParticleBased(f.View(1e-9), f.store, 0, 1, 0, 2.5, 2.2e4, draws, sink, f.r);
  const auto d = IsotropicDirection(0.15, 0.85, 0.4);
  for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(f.Velocity()[a], Speed(vp) * d[a], 1e-9 * Speed(vp));
  // The partner takes the incident's momentum: equal masses, all of v - v_p.
  const double A = f.store.weight[0] / 1e-9;
  EXPECT_NEAR(f.r.picMomentumSource[2][0].slots[0][0], A * (2e4 - 300.0) / 2e15, 1e-9 * A * 2e4 / 2e15);
}

TEST(ParticleBased, ProductsTakeTheirOwnSpeciesMassAndCharge) {
  Fixture f;
  // Ionisation of a neutral: the neutral consumed, an ion and an electron made.
  f.Add(2, 12.0, 1000, false, false, 1.0, States({{0, {1, 1}}, {2, {2, 1}}, {4, {3, -1}}}));
  f.store.speedFactor[0] = 0.5;
  f.SetVelocity({1e5, 0, 0});
  RecordingSink sink;
  ScriptedDraws draws({0.0, 0.5, 0.5, 0.5});
  ParticleBased(f.View(1e-9), f.store, 0, 2, 0, 52.0, 1e5, draws, sink, f.r);
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_EQ(sink.calls[0].species, 0);
  EXPECT_DOUBLE_EQ(sink.calls[0].mass, keMass);
  EXPECT_DOUBLE_EQ(sink.calls[0].charge, -keDurava);
  EXPECT_DOUBLE_EQ(sink.calls[1].mass, kpMass);
  EXPECT_DOUBLE_EQ(sink.calls[1].charge, keDurava);
  EXPECT_EQ(sink.calls[1].count, 2);
  EXPECT_DOUBLE_EQ(sink.calls[1].weight, 0.5 * 2.0 / 2.0);
  EXPECT_DOUBLE_EQ(sink.calls[1].thermalEnergy, 2.0 * keDurava);
  EXPECT_EQ(f.store.alive[0], 0);  // the neutral itself consumed
}

// Electrons in E = 10 V/m on a background gas with a constant collision
// frequency nu (sigma = nu / (n v)) drift against the field at e E / (m nu).
// A bumpy table on [0, 40] eV, zero below U: sign changes of the slope, steps
// and a flat stretch, with values that round when interpolated.
void Bumpy(Fixture& f, int s, double U, double peak) {
  const auto i = static_cast<std::size_t>(s);
  std::vector<double> E, sigma;
  for (int j = 0; j <= 37; ++j) {
    const double e = 40.0 * j / 37.0;
    E.push_back(e * keDurava);
    sigma.push_back(e < U ? 0.0 : j > 20 && j < 25 ? peak / 3.0 : peak * (0.55 + 0.45 * std::sin(0.7 * j)));
  }
  f.r.picRateValues[i].back() = sigma;
  f.r.picRateEnergies[i].back() = E;
}

// No table value interpolated between its rows, nor held at its ends, exceeds
// the table's bound.
TEST(BoundCrossSections, NoInterpolatedValueExceedsTheBound) {
  Fixture f;
  f.Add(0, 0.0, 1000, true, false, 0.0);
  Bumpy(f, 0, 0.0, 1.1e-20);
  f.Add(0, 0.0, 1000, true, false, 0.0);
  f.r.picRateValues[0][1] = {3e-21, -1e-21, 7.3e-21, 7.3e-21 * (1.0 + 1e-15)};
  f.r.picRateEnergies[0][1] = {0.0, 1e-19, 1.000000001e-19, 5e-19};
  f.Add(0, 0.0, 1000, true, false, -2.0);  // a Coulomb marker
  f.Add(1, 0.0, 1000, true, false, 0.0);
  f.r.picRateValues[1][0].clear();
  BoundCrossSections(f.r);
  ASSERT_EQ(f.r.picRateBounds.size(), 3u);
  ASSERT_EQ(f.r.picRateBounds[0].size(), 3u);
  EXPECT_EQ(f.r.picRateBounds[0][2], -2.0 + 2e-12);
  EXPECT_EQ(f.r.picRateBounds[1][0], 0.0);
  std::mt19937_64 raw(3);
  std::uniform_real_distribution<double> eV(-1.0, 45.0);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 200000; ++i) {
      const double e = eV(raw);
      ASSERT_LE(ScatterInterp(f.r, 0, k, e), f.r.picRateBounds[0][static_cast<std::size_t>(k)]) << "process " << k << " at " << e << " eV";
    }
}

// The bounded search decides every collision as interpolating every tried
// process does: a population through elastic, excitation (on the ions'
// density) and ionisation, with and without bounds, ends bit for bit alike,
// drawing alike; a draw equal to a process's probability does not fire it.
TEST(ParticleBased, BoundedSearchDecidesAsInterpolatingEveryProcess) {
  const auto run = [](bool bounded, double dt, std::deque<double> script, int N) {
    Fixture f;
    f.Add(0, 0.0, 1000, true, true, 0.0);
    Bumpy(f, 0, 0.0, 1.1e-20);
    f.Add(0, 5.0, 0, false, true, 0.0);
    Bumpy(f, 0, 5.0, 4e-15);
    f.Add(0, 12.0, 1000, false, true, 0.0, States({{0, {1, 1}}, {2, {2, 1}}}));
    Bumpy(f, 0, 12.0, 3e-21);
    if (bounded) BoundCrossSections(f.r);
    f.store.SizeFirst(static_cast<std::size_t>(N));
    f.store.particleCount = N;
    std::mt19937_64 raw(21);
    std::exponential_distribution<double> energy(1.0 / 8.0);
    std::vector<double> E(static_cast<std::size_t>(N)), V(E.size());
    for (std::size_t i = 0; i < E.size(); ++i) {
      E[i] = energy(raw);
      V[i] = std::sqrt(2.0 * E[i] * keDurava / keMass);
      f.store.vx[i] = V[i], f.store.weight[i] = 1.0 + static_cast<double>(i % 3);
      f.store.alive[i] = 1;
    }
    RecordingSink sink;
    ScriptedDraws draws(std::move(script));
    const CollisionView view = f.View(dt);
    for (std::size_t i = 0; i < E.size(); ++i) ParticleBased(view, f.store, i, 0, 0, E[i], V[i], draws, sink, f.r);
    std::vector<double> out;
    for (const auto* a : {&f.store.vx, &f.store.vy, &f.store.vz}) out.insert(out.end(), a->begin(), a->end());
    for (int a : f.store.alive) out.push_back(a);
    for (const auto* c : {&f.r.picSpeciesSource, &f.r.picEnergySource, &f.r.picCollisionFrequency})
      for (const auto& v : *c) out.push_back(v.slots[0][0]);
    for (const auto& axes : f.r.picMomentumSource)
      for (const auto& v : axes) out.push_back(v.slots[0][0]);
    for (const ProductRequest& p : sink.calls) out.insert(out.end(), {double(p.species), double(p.count), p.weight});
    out.push_back(draws.count);
    return out;
  };
  for (const double dt : {1e-10, 1e-9, 2e-8}) {
    const std::vector<double> plain = run(false, dt, {}, 4000), bounded = run(true, dt, {}, 4000);
    EXPECT_EQ(bounded, plain) << "dt " << dt;
  }
  // One particle at 8 eV and one elastic process: a draw equal to its
  // probability, then one just below it.
  Fixture f;
  f.Add(0, 0.0, 1000, true, true, 0.0);
  Bumpy(f, 0, 0.0, 1.1e-20);
  const double e = 8.0, v = std::sqrt(2.0 * e * keDurava / keMass), dt = 1e-8;
  const double p = dt * v * ScatterInterp(f.r, 0, 0, e) * kBackground;
  ASSERT_GT(p, 0.0);
  ASSERT_LT(p, 1.0);
  for (const double u : {p, std::nextafter(p, 0.0)})
    for (const bool bounded : {false, true}) {
      Fixture g = f;
      if (bounded) BoundCrossSections(g.r);
      ScriptedDraws draws({u, 0.5, 0.5, 0.5});
      RecordingSink sink;
      ParticleBased(g.View(dt), g.store, 0, 0, 0, e, v, draws, sink, g.r);
      EXPECT_EQ(g.r.picCollisionFrequency[0].slots[0][0] > 0.0, u < p) << "bounded " << bounded;
    }
}

TEST(ParticleBased, ElectronsDriftAtTheMobilityDrift) {
  Fixture f;
  constexpr double nu = 1e9, dt = 1e-11, field = 10.0;
  std::vector<double> E, sigma;
  for (int j = 0; j <= 2000; ++j) {
    const double e = 1e-8 * std::pow(10.0, 8.0 * j / 2000.0);  // eV
    E.push_back(e * keDurava);
    sigma.push_back(nu / (kBackground * std::sqrt(2.0 * e * keDurava / keMass)));
  }
  f.Add(0, 0.0, 1000, true, false, 0.0);
  f.r.picRateValues[0][0] = sigma;
  f.r.picRateEnergies[0][0] = E;
  constexpr int N = 20000, steps = 1000, from = 300;
  f.store.SizeFirst(N);
  f.store.particleCount = N;
  std::mt19937_64 raw(11);
  EngineDraws draws(raw);
  for (int i = 0; i < N; i += 2) {
    const auto d = IsotropicDirection(draws);
    for (int s : {0, 1}) {
      const double sign = s == 0 ? 1.0 : -1.0;
      f.store.vx[i + s] = sign * 1e3 * d[0], f.store.vy[i + s] = sign * 1e3 * d[1], f.store.vz[i + s] = sign * 1e3 * d[2];
      f.store.weight[i + s] = 1.0;
    }
  }
  const CollisionView view = f.View(dt);
  RecordingSink sink;
  const double accel = -keDurava * field / keMass;
  double sum = 0.0;
  for (int n = 1; n <= steps; ++n) {
    double mean = 0.0;
    for (int i = 0; i < N; ++i) {
      f.store.vx[i] += accel * dt;
      mean += f.store.vx[i];
    }
    if (n > from) sum += mean / N;
    for (int i = 0; i < N; ++i) {
      const double v = std::sqrt(f.store.vx[i] * f.store.vx[i] + f.store.vy[i] * f.store.vy[i] + f.store.vz[i] * f.store.vz[i]);
      ParticleBased(view, f.store, static_cast<std::size_t>(i), 0, 0, EnergyEV(keMass, v), v, draws, sink, f.r);
    }
  }
  // The mean after the push relaxes as v_d (1 - (1 - nu dt)^n).
  const double vd = accel / nu;
  double want = 0.0;
  for (int n = from + 1; n <= steps; ++n) want += vd * (1.0 - std::pow(1.0 - nu * dt, n));
  EXPECT_NEAR(vd, -1.759e3, 1.0);
  EXPECT_NEAR(sum, want, 0.02 * std::abs(want));
}

}  // namespace
}  // namespace tarrow
