// The particle model's side of the sheath models, with an object whose step
// never runs: its results and crossing records are set by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "core/Globals.h"
#include "plasma/ElementMoments.h"
#include "plasma/SheathCoupling.h"
#include "plasma/tests/RankBox.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

constexpr double kEV = keDurava;  // J per eV

ParticleStore OneParticle(double m, double q, const std::array<double, 3>& v, const std::array<double, 3>& oldV) {
  ParticleStore s;
  s.SizeFirst(4);
  s.particleCount = 1;
  s.mass[0] = m, s.durava[0] = q, s.weight[0] = 2.0, s.environment[0] = 1;
  s.vx[0] = v[0], s.vy[0] = v[1], s.vz[0] = v[2];
  s.oldVx[0] = oldV[0], s.oldVy[0] = oldV[1], s.oldVz[0] = oldV[2];
  s.alive[0] = 0;
  return s;
}

double SpeedOf(double eV, double m) { return std::sqrt(2.0 * eV * kEV / m); }

TEST(SheathCoupling, KineticFaceTakesTheParticleIntoItsArrivalLists) {
  ParticleStore s = OneParticle(keMass, -keDurava * 3.0, {1.0, 2.0, 3.0}, {0, 0, 0});
  ONEDPIC m;
  AppendArrival(m, s, 0);
  AppendArrival(m, s, 0);
  ASSERT_EQ(m.ArrivalVelocityX.size(), 2u);
  EXPECT_EQ(m.ArrivalVelocityY[1], 2.0);
  EXPECT_EQ(m.ArrivalVelocityZ[1], 3.0);
  EXPECT_EQ(m.ArrivalDurava[0], -keDurava * 3.0);
  EXPECT_EQ(m.ArrivalMass[0], keMass);
  EXPECT_EQ(m.ArrivalWeight[0], 2.0);
  EXPECT_EQ(m.ArrivalSpecies[0], 1);
}

// A steady face 10 V below the plasma (sheathPotential -10): what comes
// back, and the momentum of what does not.
TEST(SheathCoupling, SteadyFaceReturnsSlowElectronsAndAbsorbsIonsUnlessPBelowU) {
  const std::array<double, 3> n{1.0, 0.0, 0.0};
  struct Row {
    const char* what;
    bool electron;
    double mass, charge, normalEV, P, U;
    bool back;
  } rows[] = {
      {"electron 5 eV along n", true, keMass, -keDurava, 5.0, 1.0, 0.5, true},
      {"electron 9.99 eV", true, keMass, -keDurava, 9.99, 1.0, 0.5, true},
      {"electron 20 eV", true, keMass, -keDurava, 20.0, 1.0, 0.5, false},
      {"electron 20 eV, P < U", true, keMass, -keDurava, 20.0, 0.3, 0.5, true},
      {"ion 1 eV, P = 1", false, kpMass, keDurava, 1.0, 1.0, 0.999, false},
      {"ion 1 eV, P < U", false, kpMass, keDurava, 1.0, 0.3, 0.5, true},
      {"ion 1 eV, P = U", false, kpMass, keDurava, 1.0, 0.5, 0.5, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const double v = SpeedOf(r.normalEV, r.mass);
    // The reflected velocity (now) and the one at the wall (old).
    ParticleStore s = OneParticle(r.mass, r.charge * 2.0, {-v, 0.0, 0.0}, {v, 0.0, 0.0});
    std::array<double, 6> wall{};
    const bool back = SteadyFaceEvent(s, 0, r.electron, r.P, r.U, -10.0, n, wall);
    EXPECT_EQ(back, r.back);
    const std::size_t first = r.electron ? 0 : 3;
    if (back) {
      for (double x : wall) EXPECT_EQ(x, 0.0);
      continue;
    }
    // The particle reaches the wall with its energy after the sheath: an
    // electron loses 10 eV, an ion gains them; momentum m w c along old v.
    const double after = r.normalEV + (r.electron ? -10.0 : 10.0);
    EXPECT_NEAR(wall[first], r.mass * 2.0 * SpeedOf(after, r.mass), 1e-12 * r.mass * 2.0 * SpeedOf(after, r.mass));
    EXPECT_EQ(wall[first + 1], 0.0);
    EXPECT_EQ(wall[3 - first], 0.0);
  }
}

TEST(SheathCoupling, EmissionCurrentsMatchRichardsonAndFowlerNordheim) {
  const double A = 1.0, dt = 1.0;
  const auto J = [&](double N) { return N * keDurava / (A * dt); };
  const double T = 1500.0 / kKelvinPerEV;
  EXPECT_NEAR(J(ThermionicEmissionCount(2.0, T, 0.0, A, dt)) / 5.148e5, 1.0, 5e-3);
  EXPECT_NEAR(J(ThermionicEmissionCount(2.0, T, 1e8, A, dt)) / 9.70e6, 1.0, 5e-3);
  // A work function below the Schottky lowering: exp(0).
  EXPECT_NEAR(ThermionicEmissionCount(0.1, T, 1e8, A, dt),
              std::pow(1500.0, 2) * 1.2e6 / keDurava, 1e-9 * std::pow(1500.0, 2) * 1.2e6 / keDurava);
  const struct {
    double vnm, J;
  } fe[] = {{3, 3.82e5}, {5, 4.26e9}, {10, 6.78e12}, {20, 6.78e12}};
  for (const auto& r : fe) EXPECT_NEAR(J(FieldEmissionCount(4.5, r.vnm * 1e9, A, dt)) / r.J, 1.0, 1e-2) << r.vnm;
  EXPECT_EQ(FieldEmissionCount(4.5, 1e2, A, dt), -1.0);  // 1e-7 V/nm: skipped

  std::vector<bool> on(2, true);
  double count = 7.0;
  StoreEmission(5000.0, on, 0, count);
  EXPECT_TRUE(on[0]);
  EXPECT_EQ(count, 1000.0);
  StoreEmission(3.5, on, 1, count);
  EXPECT_TRUE(on[1]);
  EXPECT_EQ(count, 3.5);
  StoreEmission(1e-7, on, 1, count);
  EXPECT_FALSE(on[1]);
  EXPECT_EQ(count, 3.5);
}

TEST(SheathCoupling, HandOverCountsFollowTheShareOfWhatTheElementHolds) {
  const double V = 1.0;
  const struct {
    double N, density;
    std::size_t have;
    int n;
  } rows[] = {{50.5, 100.0, 100, 50},   // r = 0.505
              {400.0, 100.0, 5, 10},    // r = 4: 20 above c and 10
              {400.0, 100.0, 30, 10},   // 120, above c and 10
              {470.0, 100.0, 2, 9},     // 9.4, above c but not above 10
              {10.0, 0.0, 0, 2},        // an empty element
              {1.0, 0.0, 0, 0},         // N V exactly one particle
              {5.0, 1e3, 100, 2}};      // 0.5 truncated to 0, at least 2
  for (const auto& r : rows) EXPECT_EQ(HandOverCount(r.N, V, r.density, r.have), r.n) << r.N << " " << r.have;
  EXPECT_EQ(HandOverCount(1e-3, 1e4, 1e12, 10), 0);  // a negligible share
}

ONEDPIC ModelWithCrossings() {
  ONEDPIC m;
  m.SurfaceArea = 0.5;
  m.SurfaceNormal = {0.0, 0.0, 1.0};
  // (charge, weight, fraction, speed, species)
  const struct {
    double q, w, f, v;
    int s;
  } recs[] = {{-keDurava, 4.0, 0.5, 1e6, 0}, {0.0, 2.0, 1.0, 3e6, 0}, {keDurava, 6.0, 1.0, 1e4, 2},
              {keDurava, 2.0, 1.0, 3e4, 2}, {2 * keDurava, 8.0, 0.25, 5e3, 3}};
  for (const auto& r : recs) {
    m.ExitPosition.push_back(1.0);
    m.ExitSpeed.push_back(r.v);
    m.ExitDurava.push_back(r.q);
    m.ExitMass.push_back(1.0);
    m.ExitWeight.push_back(r.w);
    m.ExitStepFraction.push_back(r.f);
    m.ExitSpecies.push_back(r.s);
  }
  return m;
}

TEST(SheathCoupling, CrossingsGoToTheirOwnEnvironmentAndElectronsToTheElectronOne) {
  const ONEDPIC m = ModelWithCrossings();
  std::vector<double> N, P;
  // Environments 0 and 1 are both electrons; 1 is the electron environment.
  SumCrossings(m, 2.0, 1, 4, N, P);
  const double a = 0.5, V = 2.0;
  EXPECT_EQ(N[0], 0.0);
  EXPECT_DOUBLE_EQ(N[1], (2.0 + 2.0) * a / V);  // the zero-charge record is an electron's
  EXPECT_DOUBLE_EQ(P[1] / N[1], (2.0 * 1e6 + 2.0 * 3e6) / 4.0);
  EXPECT_DOUBLE_EQ(N[2], 8.0 * a / V);
  EXPECT_DOUBLE_EQ(P[2] / N[2], (6.0 * 1e4 + 2.0 * 3e4) / 8.0);
  EXPECT_DOUBLE_EQ(N[3], 2.0 * a / V);
}

// Physical particles handed back equal those the records carry, in the
// model's element at its owned position, on every rank count; the records
// emptied.
TEST(SheathCoupling, ReturnedParticlesLandInTheModelsOwnedElement) {
  const int me = test::Rank(), ranks = test::Size();
  test::TetBox b(4, 1, 1, 1e-2);
  const std::vector<int> owner = test::Slabs(b, ranks);
  const PicDomain d = MakePicDomain(b.Mesh(), owner, me, {});
  // The last element: on the last rank, at a position other than its number
  // whenever there are several ranks.
  const int f = static_cast<int>(b.elements.size()) - 1;
  ParticleStore s;
  s.SizeFirst(16);
  ElementMoments before;
  before.Shape(4, d.ownedElements.size());
  const std::vector<SpeciesParticle> species{{keMass, -keDurava}, {keMass, -keDurava}, {kpMass, keDurava},
                                             {4 * kpMass, 2 * keDurava}};
  const std::vector<std::size_t> have(4, 0);
  std::mt19937_64 engine(5);
  EngineDraws draws(engine);
  std::int64_t serial = 0;
  int made = 0;
  ONEDPIC m = ModelWithCrossings();
  const double V = b.volumes[static_cast<std::size_t>(f)];
  // Weights large enough to be worth handing over.
  for (double& w : m.ExitWeight) w *= 1e9;
  if (d.elementRank[static_cast<std::size_t>(f)] == me) {
    const CrossingTarget t{f, d.ownedPosition[static_cast<std::size_t>(f)], V};
    std::vector<double> density(4);
    for (std::size_t k = 0; k < 4; ++k) density[k] = before.density[k + 1][static_cast<std::size_t>(t.position)];
    made = ReturnCrossings(d, s, draws, m, t, density, have, species, 1, 3, serial);
    EXPECT_TRUE(m.ExitPosition.empty() && m.ExitSpecies.empty());
    if (ranks > 1) {
      EXPECT_NE(t.position, f);
    }
  }
  EXPECT_EQ(test::Sum(made), 6.0);  // two per environment 1, 2, 3
  ElementMoments after;
  after.Shape(4, d.ownedElements.size());
  ElementUpdate(d, s, 1.0, false, after);
  std::vector<double> N, P;
  ONEDPIC ref = ModelWithCrossings();
  for (double& w : ref.ExitWeight) w *= 1e9;
  SumCrossings(ref, V, 1, 4, N, P);
  for (std::size_t k = 0; k < 4; ++k) {
    double at = 0.0, elsewhere = 0.0;
    for (std::size_t p = 0; p < d.ownedElements.size(); ++p)
      (d.ownedElements[p] == f ? at : elsewhere) += after.density[k + 1][p];
    EXPECT_NEAR(test::Sum(at), N[k], 1e-12 * (N[k] + 1.0)) << k;
    EXPECT_EQ(test::Sum(elsewhere), 0.0);
  }
  // Along the model's normal at the records' mean speed.
  for (int j = 0; j < s.particleCount; ++j) {
    EXPECT_EQ(s.vx[static_cast<std::size_t>(j)], 0.0);
    EXPECT_EQ(s.element[static_cast<std::size_t>(j)], f);
    EXPECT_NEAR(s.vz[static_cast<std::size_t>(j)], P[static_cast<std::size_t>(s.environment[static_cast<std::size_t>(j)])] /
                                                       N[static_cast<std::size_t>(s.environment[static_cast<std::size_t>(j)])],
                1e-6);
  }
}

// Whole-mesh tables on the control rank: the same on any rank count.
TEST(SheathCoupling, FlushGivesEveryNodesValueOnTheControlRank) {
  const int me = test::Rank(), ranks = test::Size();
  const std::size_t M = 37;
  std::vector<int> owned;
  for (std::size_t g = 0; g < M; ++g)
    if (static_cast<int>((g * 7) % static_cast<std::size_t>(ranks)) == me) owned.push_back(static_cast<int>(g));
  SheathNodeTables t;
  t.Shape(owned.size());
  for (std::size_t k = 0; k < SheathNodeTables::kTables; ++k)
    for (std::size_t p = 0; p < owned.size(); ++p) t.t[k][p] = 1000.0 * static_cast<double>(k) + owned[p] + 0.25;
  const auto all = FlushSheathTables(t, owned, M, WMPI_COMM_WORLD, 0);
  if (me != 0) {
    for (const auto& a : all) EXPECT_TRUE(a.empty());
    return;
  }
  for (std::size_t k = 0; k < SheathNodeTables::kTables; ++k) {
    ASSERT_EQ(all[k].size(), M);
    for (std::size_t g = 0; g < M; ++g) EXPECT_EQ(all[k][g], 1000.0 * static_cast<double>(k) + static_cast<double>(g) + 0.25);
  }
}

// Six faces over ten sheath nodes, face f on rank f % ranks, nodes owned by
// i % ranks: every owned node gets the mean of the faces through it, the
// steady-only tables over the steady faces; an unwritten table keeps its value.
TEST(SheathCoupling, FaceResultsMeetAtNodesOwnedAnywhere) {
  const int me = test::Rank(), ranks = test::Size();
  constexpr std::size_t S = 10, F = 6;
  const auto nodesOf = [](std::size_t f) { return std::vector<int>{int(f), int(f + 1), int((f + 3) % S)}; };
  const auto valueOf = [](std::size_t f, std::size_t t) { return 100.0 * static_cast<double>(t) + static_cast<double>(f); };
  const auto steady = [](std::size_t f) { return f % 2 == 1; };
  SheathNodeMerge merge;
  merge.Reset(S);
  for (std::size_t f = 0; f < F; ++f) {
    if (static_cast<int>(f) % ranks != me) continue;
    std::array<double, SheathNodeTables::kTables> v{};
    for (std::size_t t = 0; t < v.size(); ++t) v[t] = valueOf(f, t);
    merge.Add(nodesOf(f), v, steady(f));
  }
  std::vector<std::pair<int, int>> owned;
  for (std::size_t i = 0; i < S; ++i)
    if (static_cast<int>(i) % ranks == me) owned.emplace_back(static_cast<int>(i), static_cast<int>(owned.size()));
  SheathNodeTables tab;
  tab.Shape(owned.size());
  for (auto& t : tab.t) std::fill(t.begin(), t.end(), -7.0);
  merge.Merge(WMPI_COMM_WORLD, owned, tab);
  for (const auto& [i, p] : owned) {
    for (std::size_t t = 0; t < SheathNodeTables::kTables; ++t) {
      double sum = 0.0, n = 0.0;
      for (std::size_t f = 0; f < F; ++f) {
        const auto nodes = nodesOf(f);
        if (std::find(nodes.begin(), nodes.end(), i) == nodes.end()) continue;
        if ((t >= 1 && t <= 4) && !steady(f)) continue;
        sum += valueOf(f, t);
        n += 1.0;
      }
      EXPECT_EQ(tab.t[t][static_cast<std::size_t>(p)], n > 0.0 ? sum / n : -7.0) << "node " << i << " table " << t;
    }
  }
}

TEST(SheathCoupling, BulkSumsMergeInOneReduction) {
  const int me = test::Rank(), ranks = test::Size();
  BulkSums b;
  b.rows.assign(3, {});
  for (std::size_t s = 0; s < 3; ++s)
    for (std::size_t i = 0; i < 6; ++i) b.rows[s][i] = me + 1.0 + 10.0 * static_cast<double>(s * 6 + i);
  b.Merge(WMPI_COMM_WORLD);
  const double ranksSum = ranks * (ranks + 1) / 2.0;
  for (std::size_t s = 0; s < 3; ++s)
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(b.rows[s][i], ranksSum + ranks * 10.0 * static_cast<double>(s * 6 + i));
}

}  // namespace
}  // namespace tarrow
