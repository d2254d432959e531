#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "plasma/Creation.h"
#include "plasma/Directions.h"
#include "plasma/ElementWalk.h"
#include "plasma/PicConstants.h"
#include "plasma/Refresh.h"
#include "plasma/Samplers.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

using V3 = std::array<double, 3>;

// A row of `cubes` cubes of 1 cm on one rank, an engine and a store.
struct Fixture {
  test::TetBox box;
  PicDomain d;
  std::mt19937_64 engine;
  EngineDraws draws{engine};
  ParticleStore s;
  explicit Fixture(int cubes = 2, unsigned seed = 7u)
      : box(cubes, 1, 1, 0.01), d(MakePicDomain(box.Mesh(), std::vector<int>(box.elements.size(), 0), 0, {})), engine(seed) {
    s.SizeFirst(16);
  }
};

TEST(MacroAdd, CountsPairsAndInjectionNumber) {
  struct Case {
    int count, injection, made;
  } cases[] = {{1, 6, 0}, {5, 6, 4}, {0, 6, 6}, {-3, 7, 6}, {0, -1, 0}};
  for (const Case& c : cases) {
    Fixture f;
    CreationContext ctx{f.d, f.s, f.draws, c.injection};
    MacroRequest r;
    r.localElement = 3;
    r.durava = -keDurava;
    r.mass = keMass;
    r.weight = 1e6;
    r.energy = keDurava;
    r.count = c.count;
    EXPECT_EQ(MacroAdd(ctx, r), c.made) << c.count;
    ASSERT_EQ(f.s.particleCount, c.made);
    for (int j = 0; j + 1 < c.made; j += 2) {
      const auto a = static_cast<std::size_t>(j), b = a + 1;
      EXPECT_EQ(f.s.vx[a], -f.s.vx[b]);  // Maxwellian pairs are opposite
      EXPECT_EQ(f.s.element[a], f.d.ownedElements[3]);
      EXPECT_DOUBLE_EQ(f.s.durava[a], -keDurava * 1e6);
      const double q[3] = {f.s.x[a], f.s.y[a], f.s.z[a]};
      EXPECT_TRUE(InsideElement(f.d.faces, f.s.element[a], q));
      double wsum = 0.0;
      for (int k = 0; k < 4; ++k) wsum += f.s.nodeWeight[static_cast<std::size_t>(k)][0][a];
      EXPECT_NEAR(wsum, 1.0, 1e-12);  // located when written
    }
  }
}

TEST(MacroAdd, AngleTableTurnsTheLocalAxisOntoTheNormal) {
  const AngleTable theta = ThetaCDF();
  struct Case {
    V3 n;
    int axis;
    double sign;
  } cases[] = {{{0, 0, -1}, 2, -1.0}, {{1, 0, 0}, 0, 1.0}, {{0, 0, 1}, 2, 1.0}, {{0, 3, 4}, -1, 1.0}};
  for (const Case& c : cases) {
    Fixture f;
    f.s.SizeFirst(400);
    CreationContext ctx{f.d, f.s, f.draws, 200};
    ctx.theta = &theta;
    MacroRequest r;
    r.mass = keMass;
    r.durava = -keDurava;
    r.weight = 1.0;
    r.energy = 2.0 * keDurava;
    r.fixedEnergy = true;
    r.direction = c.n;
    r.mode = EmissionDirection::AngleTable;
    ASSERT_EQ(MacroAdd(ctx, r), 200);
    const double s = EnergySpeed(keMass, 2.0 * keDurava);
    const double nn = std::sqrt(c.n[0] * c.n[0] + c.n[1] * c.n[1] + c.n[2] * c.n[2]);
    double meanCos = 0.0;
    for (std::size_t j = 0; j < 200; ++j) {
      const V3 v{f.s.vx[j], f.s.vy[j], f.s.vz[j]};
      EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), s, 1e-9 * s);
      const double cosine = (v[0] * c.n[0] + v[1] * c.n[1] + v[2] * c.n[2]) / (nn * s);
      EXPECT_GE(cosine, -1e-12);  // never into the surface
      meanCos += cosine / 200;
      if (c.axis >= 0) {
        EXPECT_GE(c.sign * v[static_cast<std::size_t>(c.axis)], -1e-9 * s);
      }
    }
    // cos^2 density of the polar angle: <cos theta> = (integral of cos^3) / (pi / 4) = 8 / (3 pi).
    EXPECT_NEAR(meanCos, 8.0 / (3.0 * 3.141592653589793), 0.03);
  }
}

TEST(ExitCorrection, NormalSpeedLosesTheBarrierEnergyForElectronAndProton) {
  struct Case {
    const char* what;
    double mass, energyEV, field, length;
  } cases[] = {{"electron", keMass, 5.0, 100.0, 0.01}, {"proton", kpMass, 5.0, 100.0, 0.01}};
  for (const Case& c : cases) {
    const double E = c.energyEV * keDurava;
    const double s = EnergySpeed(c.mass, E);
    const V3 n{0, 0, 2};  // not a unit vector: the correction normalises it
    const V3 v{0.6 * s, 0.0, 0.8 * s};
    const V3 out = ExitCorrection(v, n, c.mass, c.field, c.length, E);
    const double expected = v[2] * v[2] - 2.0 * keDurava * c.field * c.length / c.mass;
    EXPECT_NEAR(out[2] * out[2], expected, 1e-5 * v[2] * v[2]) << c.what;
    EXPECT_EQ(out[0], v[0]) << c.what;  // the tangential part stays
    // A barrier above the normal energy removes the normal component.
    const V3 stopped = ExitCorrection(v, n, c.mass, 1e6, 1.0, E);
    EXPECT_NEAR(stopped[2], 0.0, 1e-9 * s) << c.what;
    // No normal component: nothing to correct.
    const V3 flat = ExitCorrection({s, 0, 0}, n, c.mass, c.field, c.length, E);
    EXPECT_EQ(flat[0], s) << c.what;
  }
}

// A store of one species in one element for the refresh.
struct RefreshFixture : Fixture {
  PopulationModel model;
  RefreshState state;
  ElementMoments moments;

  RefreshFixture(int target, bool momentumPair) : Fixture(1, 11u) {
    model.species = {SMAX(1e12, 1.0, 2)};
    model.species[0].massMult = model.species[0].duravaMult = 1.0;
    model.particles = {ParticleOf(model.species[0])};
    model.admits = {{1}};
    model.targets = {target};
    model.momentumPairMerge = momentumPair;
    state.firstRefresh = false;
    moments.Shape(1, d.ownedElements.size());
  }
  void Add(double w, V3 v, int element = 0) {
    const auto j = static_cast<std::size_t>(s.particleCount++);
    s.Reserve(j + 1);
    ResetSlot(s, j);
    s.element[j] = element;
    s.weight[j] = w;
    s.mass[j] = kpMass;
    s.durava[j] = keDurava * w;
    s.vx[j] = v[0], s.vy[j] = v[1], s.vz[j] = v[2];
    s.x[j] = 0.002, s.y[j] = 0.001 * (1 + j % 3) / 4, s.z[j] = 0.0005;
    s.key[j] = 1000 + j;
    s.nodeWeight[0][0][j] = static_cast<double>(1000 + j);  // a tag that must travel with the particle
  }
  struct Sums {
    double w = 0, q = 0, E = 0;
    V3 p{0, 0, 0};
  };
  Sums Total() const {
    Sums t;
    for (int j = 0; j < s.particleCount; ++j) {
      const auto u = static_cast<std::size_t>(j);
      if (!s.alive[u]) continue;
      t.w += s.weight[u];
      t.q += s.durava[u];
      t.E += 0.5 * s.weight[u] * s.mass[u] * (s.vx[u] * s.vx[u] + s.vy[u] * s.vy[u] + s.vz[u] * s.vz[u]);
      t.p[0] += s.weight[u] * s.mass[u] * s.vx[u];
      t.p[1] += s.weight[u] * s.mass[u] * s.vy[u];
      t.p[2] += s.weight[u] * s.mass[u] * s.vz[u];
    }
    return t;
  }
  void Refresh() { SimpleReFresh(d, s, draws, model, moments, 0.0, 1, state); }
};

TEST(SimpleReFresh, MergeOfTwoTargetsPlusOneKeepsWeightChargeAndMomentum) {
  for (const bool momentumPair : {true, false}) {
    SCOPED_TRACE(momentumPair ? "momentum-pair merge" : "linear merge");
    RefreshFixture f(2, momentumPair);
    const double weights[] = {1.0, 2.0, 3.0, 4.0, 5.0};
    const V3 vs[] = {{1e4, 0, 0}, {0, 2e4, 0}, {-3e3, 1e3, 5e3}, {2e3, 2e3, 2e3}, {0, 0, -1e4}};
    for (int j = 0; j < 5; ++j) f.Add(weights[j], vs[j]);
    const auto before = f.Total();
    f.Refresh();
    EXPECT_EQ(f.s.particleCount, 4);  // 2T + 1 = 5 members: one merge
    const auto after = f.Total();
    EXPECT_NEAR(after.w, before.w, 1e-14 * before.w);
    EXPECT_NEAR(after.q, before.q, 1e-14 * std::abs(before.q));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(after.p[k], before.p[k], 1e-8 * 5e4 * kpMass * 15) << k;
    if (!momentumPair) {
      EXPECT_NEAR(after.E, before.E, 1e-9 * before.E);
    }
    // The two lightest hold half the three lightest's weight each.
    int halves = 0;
    for (int j = 0; j < 4; ++j) halves += f.s.weight[static_cast<std::size_t>(j)] == 3.0;
    EXPECT_EQ(halves, 2 + (weights[2] == 3.0 ? 0 : 0));
    // The merged pair is placed again at its new position: its vertex
    // weights are the located ones, not the tag its first parent carried;
    // the others keep their tags.
    for (int j = 0; j < 4; ++j) {
      const auto u = static_cast<std::size_t>(j);
      if (f.s.weight[u] == 3.0) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += f.s.nodeWeight[static_cast<std::size_t>(k)][0][u];
        EXPECT_NEAR(sum, 1.0, 1e-12) << "slot " << j;
      } else {
        EXPECT_EQ(f.s.nodeWeight[0][0][u], static_cast<double>(f.s.key[u])) << "slot " << j;
      }
    }
  }
}

TEST(SimpleReFresh, SplitKeepsMomentumAndGrowsTheStoreFirst) {
  RefreshFixture f(40, true);
  f.s.SizeFirst(0);
  for (int j = 0; j < 12; ++j) f.Add(1.0 + j, {1e4 * (j % 3), -2e3 * j, 5e2}, 0);
  ASSERT_LT(f.s.capacity(), 24u);  // the rewrite writes past the old capacity
  const auto before = f.Total();
  f.Refresh();
  EXPECT_EQ(f.s.particleCount, 24);  // every member split: a doubled group
  EXPECT_GE(f.s.capacity(), 24u);
  const auto after = f.Total();
  EXPECT_NEAR(after.w, before.w, 1e-14 * before.w);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(after.p[k], before.p[k], 1e-8 * std::abs(before.p[1])) << k;
  // Heaviest first, each parent's halves side by side: half its weight
  // each, its split keys, its other data (the tag), and velocities of their
  // own whose mean is the parent's.
  for (int h = 0; h < 12; ++h) {
    const int parent = 11 - h;
    const double w = 1.0 + parent;
    const V3 v{1e4 * (parent % 3), -2e3 * parent, 5e2};
    const auto a = static_cast<std::size_t>(2 * h), b = a + 1;
    SCOPED_TRACE(parent);
    for (const std::size_t u : {a, b}) {
      EXPECT_EQ(f.s.alive[u], 1);
      EXPECT_EQ(f.s.weight[u], w / 2);
      EXPECT_EQ(f.s.durava[u], keDurava * w / 2);
      EXPECT_EQ(f.s.mass[u], kpMass);
      EXPECT_EQ(f.s.nodeWeight[0][0][u], 1000.0 + parent);
    }
    EXPECT_EQ(f.s.key[a], SplitKey(1000u + static_cast<std::uint64_t>(parent), 0));
    EXPECT_EQ(f.s.key[b], SplitKey(1000u + static_cast<std::uint64_t>(parent), 1));
    EXPECT_NE((V3{f.s.vx[a], f.s.vy[a], f.s.vz[a]}), (V3{f.s.vx[b], f.s.vy[b], f.s.vz[b]}));
    const V3 mean{(f.s.vx[a] + f.s.vx[b]) / 2, (f.s.vy[a] + f.s.vy[b]) / 2, (f.s.vz[a] + f.s.vz[b]) / 2};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(mean[static_cast<std::size_t>(k)], v[static_cast<std::size_t>(k)], 1e-6 * 3e4) << k;
  }
}

// A kept particle above the speed cap leaves at the cap, in its direction,
// and the species' speed statistics see the capped speed.
TEST(SimpleReFresh, SpeedAboveTheCapIsCapped) {
  RefreshFixture f(4, true);
  f.model.renormalise = false;
  f.Add(1.0, {0.0, 0.0, 1e3});
  f.Add(1.0, {0.6 * clight, 0.8 * clight, 0.0});
  f.Refresh();
  ASSERT_EQ(f.s.particleCount, 2);
  const auto fast = static_cast<std::size_t>(f.s.key[0] == 1001u ? 0 : 1);
  EXPECT_NEAR(std::hypot(f.s.vx[fast], f.s.vy[fast], f.s.vz[fast]), kSpeedCap, 1e-12 * kSpeedCap);
  EXPECT_NEAR(f.s.vy[fast] / f.s.vx[fast], 0.8 / 0.6, 1e-12);
  EXPECT_EQ(f.s.vz[1 - fast], 1e3);
  EXPECT_EQ(f.state.maxSpeed[0], kSpeedCap);
  EXPECT_EQ(f.state.minSpeed[0], 1e3);
}

TEST(SimpleReFresh, DepositDataAndKeysFollowTheirParticles) {
  RefreshFixture f(4, true);
  // Two elements' particles interleaved, with holes: the rewrite sorts by element.
  for (int j = 0; j < 10; ++j) f.Add(1.0, {1e3, 0, 0}, j % 2 == 0 ? 3 : 1);
  f.s.alive[4] = 0;
  f.s.element[7] = -1;
  f.model.targets = {4};
  f.model.renormalise = false;
  f.Refresh();
  EXPECT_EQ(f.s.particleCount, 8);
  int last = -1;
  for (int j = 0; j < 8; ++j) {
    const auto u = static_cast<std::size_t>(j);
    EXPECT_EQ(f.s.nodeWeight[0][0][u], static_cast<double>(f.s.key[u])) << "slot " << j;
    EXPECT_NE(f.s.key[u], 1004u);
    EXPECT_NE(f.s.key[u], 1007u);
    const int pos = f.d.ownedPosition[static_cast<std::size_t>(f.s.element[u])];
    EXPECT_GE(pos, last);
    last = pos;
  }
}

// The refresh decides by creation key, not by slot: the same particles in
// the reverse store order (as another partition leaves them) give the same
// store, slot by slot, bit for bit.
TEST(SimpleReFresh, TheStoreOrderDoesNotChangeTheResult) {
  struct Case {
    const char* name;
    int target, perElement;
    bool equalWeights;
  };
  const Case cases[] = {
      {"merges among equal weights", 2, 9, true},
      {"merges", 2, 9, false},
      {"splits among equal weights", 40, 5, true},
      {"kept", 4, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<double>> stores[2];
    for (int order = 0; order < 2; ++order) {
      RefreshFixture f(c.target, true);
      const int n = 2 * c.perElement;
      for (int i = 0; i < n; ++i) {
        const int p = order == 0 ? i : n - 1 - i;  // the particle this slot holds
        f.Add(c.equalWeights ? 1.0 : 1.0 + p % 4, {1e3 * (p % 5), -2e2 * p, 5e2}, p % 2 == 0 ? 3 : 1);
        const auto j = static_cast<std::size_t>(i);
        f.s.key[j] = 5000u + static_cast<std::uint64_t>(p);
        f.s.y[j] = 0.001 * (1 + p % 3) / 4;
      }
      f.Refresh();
      for (int j = 0; j < f.s.particleCount; ++j) {
        const auto u = static_cast<std::size_t>(j);
        stores[order].push_back({static_cast<double>(f.s.key[u]), static_cast<double>(f.s.element[u]), f.s.weight[u],
                                 f.s.vx[u], f.s.vy[u], f.s.vz[u], f.s.x[u], f.s.y[u], f.s.z[u]});
      }
    }
    EXPECT_FALSE(stores[0].empty());
    EXPECT_EQ(stores[0], stores[1]);
  }
}

// A group with target 0 cannot merge below two members: the message, and
// the two that remain keep the group's weight (nothing is lost).
TEST(SimpleReFresh, TargetZeroStopsMergingAtTwoAndKeepsTheWeight) {
  RefreshFixture f(0, false);
  for (int j = 0; j < 4; ++j) f.Add(1.0 + j, {1e3 * j, 0, 0});
  const auto before = f.Total();
  const RefreshReport r = SimpleReFresh(f.d, f.s, f.draws, f.model, f.moments, 0.0, 1, f.state);
  EXPECT_TRUE(r.sizingError);
  EXPECT_EQ(f.s.particleCount, 2);
  EXPECT_NEAR(f.Total().w, before.w, 1e-14 * before.w);
  EXPECT_NEAR(f.Total().p[0], before.p[0], 1e-12 * before.p[0]);
}

// An odd injection number would lose one particle of every call that uses
// it: the first refresh raises it to the next even one; a missing one takes
// the electron species' target.
TEST(SimpleReFresh, FirstRefreshSettlesTheInjectionNumberAndClearsTheDensityPass) {
  struct Case {
    int given, expected;
    bool raised;
  } cases[] = {{5, 6, true}, {8, 8, false}, {-1, 4, false}};
  for (const Case& c : cases) {
    RefreshFixture f(4, true);
    f.state.firstRefresh = true;
    f.state.injectionNumber = c.given;
    f.model.electronEnvironment = 0;
    EXPECT_TRUE(f.state.densityPassOn);
    const RefreshReport r = SimpleReFresh(f.d, f.s, f.draws, f.model, f.moments, 0.0, 0, f.state);
    EXPECT_EQ(r.injectionNumber, c.expected) << c.given;
    EXPECT_EQ(r.injectionRaised, c.raised) << c.given;
    EXPECT_FALSE(f.state.firstRefresh);
    EXPECT_FALSE(f.state.densityPassOn);
    // A later refresh leaves both cleared.
    SimpleReFresh(f.d, f.s, f.draws, f.model, f.moments, 0.0, 1, f.state);
    EXPECT_FALSE(f.state.firstRefresh);
    EXPECT_FALSE(f.state.densityPassOn);
  }
}

}  // namespace
}  // namespace tarrow
