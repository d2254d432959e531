#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "plasma/PicConstants.h"
#include "plasma/RateSources.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

// One cube of 1 cm (six tetrahedra) on one rank; `perElement` protons of
// weight w in every element, and the element moments those particles have
// (density n, kT) written by hand, as the kernel reads them.
struct Fixture {
  test::TetBox box{1, 1, 1, 0.01};
  PicDomain d = MakePicDomain(box.Mesh(), std::vector<int>(box.elements.size(), 0), 0, {});
  std::mt19937_64 engine{3};
  EngineDraws draws{engine};
  ParticleStore s;
  ElementMoments m;
  RateSourceTables t;
  RateSourceSpecies sp;
  double n = 1e12, kT = 2.0 * keDurava, w = 0.0;
  std::size_t owned = 0;

  explicit Fixture(int perElement) {
    owned = d.ownedElements.size();
    s.SizeFirst(static_cast<std::size_t>(perElement) * owned * 4 + 64);
    m.Shape(1, owned);
    const double V = box.volumes[0];
    w = n * V / perElement;
    for (std::size_t k = 0; k < owned; ++k)
      for (int i = 0; i < perElement; ++i) {
        const auto j = static_cast<std::size_t>(s.particleCount++);
        s.alive[j] = 1, s.environment[j] = 0, s.element[j] = d.ownedElements[k];
        s.vx[j] = 1e4 * (i + 1), s.vy[j] = -2e3, s.vz[j] = 0.0;
        s.weight[j] = w, s.mass[j] = kpMass, s.durava[j] = keDurava * w;
      }
    for (std::size_t k = 0; k < owned; ++k) {
      m.density[1][k] = n, m.temperature[1][k] = kT, m.count[1][k] = n * V;
      m.energy[1][k] = EnergyIn(k);
    }
    sp.env = 0, sp.particle = {kpMass, keDurava}, sp.kT = kT;
    t.density.assign(owned, 0.0), t.energy.assign(owned, 0.0);
    for (auto& v : t.momentum) v.assign(owned, 0.0);
  }
  double EnergyIn(std::size_t k) const {
    double e = 0.0;
    for (int j = 0; j < s.particleCount; ++j)
      if (s.alive[static_cast<std::size_t>(j)] && s.element[static_cast<std::size_t>(j)] == d.ownedElements[k])
        e += 0.5 * s.mass[static_cast<std::size_t>(j)] * s.weight[static_cast<std::size_t>(j)] *
             (s.vx[j] * s.vx[j] + s.vy[j] * s.vy[j] + s.vz[j] * s.vz[j]);
    return e;
  }
  // Physical particles in owned element k, and its macro count.
  double WeightIn(std::size_t k, int* count = nullptr) const {
    double sum = 0.0;
    int c = 0;
    for (int j = 0; j < s.particleCount; ++j)
      if (s.alive[static_cast<std::size_t>(j)] && s.element[static_cast<std::size_t>(j)] == d.ownedElements[k])
        sum += s.weight[static_cast<std::size_t>(j)], ++c;
    if (count) *count = c;
    return sum;
  }
  RateSourceTotals Apply(double dt) {
    CreationContext c{d, s, draws, 6};
    return ApplyRateSources(c, m, box.volumes, {}, sp, t, dt);
  }
};

// An open face takes the one-sided Maxwellian flux n vbar / 4 A a per unit
// time out of its element, vbar = sqrt(8 kT / (pi m)); others keep theirs.
TEST(RateSources, OpenFaceLosesTheOneSidedThermalFlux) {
  Fixture f(40);
  const double A = 0.5e-4, a = 0.6, dt = 1e-7;
  f.t.openArea.assign(f.owned, 0.0);
  f.t.openArea[2] = A * a;
  OpenSurfaceSinks(f.d, f.m, f.box.volumes, 0, kpMass, f.t);
  const double before = f.WeightIn(2), other = f.WeightIn(0);
  const RateSourceTotals added = f.Apply(dt);
  const double vbar = std::sqrt(8.0 * f.kT / (std::numbers::pi * kpMass));
  const double lost = f.n * vbar / 4.0 * A * a * dt;
  EXPECT_NEAR(before - f.WeightIn(2), lost, 1e-9 * lost);
  EXPECT_DOUBLE_EQ(f.WeightIn(0), other);
  EXPECT_NEAR(added.mass, -lost * kpMass, 1e-9 * lost * kpMass);
  EXPECT_EQ(f.s.particleCount, 40 * static_cast<int>(f.owned));  // a sink makes nothing
}

// Sources relative to the element's density r = R dt / n: above 1e-6 new
// macro-particles of the whole source, max(2, c r) of them, even, 10 where
// the element holds fewer; a sink thins every weight, never by more than 99 %.
TEST(RateSources, DensitySourcesAddOrThinTheElementsWeight) {
  struct Case {
    int perElement;
    double r;          // R dt / n
    int made;          // new macro-particles in the element
    double keptShare;  // of the old weight
  } cases[] = {{3, 5.0, 10, 1.0}, {40, 0.1, 4, 1.0}, {40, 0.5, 20, 1.0}, {3, 1e-7, 0, 1.0},
               {40, -0.25, 0, 0.75}, {40, -3.0, 0, 0.01}};
  for (const Case& c : cases) {
    Fixture f(c.perElement);
    const double dt = 1e-6, V = f.box.volumes[0];
    f.t.density[1] = c.r * f.n / dt;
    const double before = f.WeightIn(1);
    const RateSourceTotals added = f.Apply(dt);
    int count = 0;
    const double after = f.WeightIn(1, &count);
    EXPECT_EQ(count - c.perElement, c.made) << c.r;
    if (c.made > 0) {
      EXPECT_NEAR(after - before, c.r * f.n * V, 1e-12 * after) << c.r;  // sum w / V rises by R dt
    } else {
      EXPECT_NEAR(after, c.keptShare * before, 1e-12 * before) << c.r;
    }
    EXPECT_NEAR(added.mass, (after - before) * kpMass, 1e-9 * before * kpMass) << c.r;
    EXPECT_DOUBLE_EQ(f.WeightIn(0), before) << c.r;
  }
}

// The energy source scales the speeds by sqrt(1 + A / E) (E the element's
// kinetic energy), then adds the momentum source's a dt; more than E taken
// stops the particles; with collisions per particle only density acts.
TEST(RateSources, EnergyAndMomentumSourcesChangeTheSpeeds) {
  struct Case {
    double share;  // A / E
    bool scatter;
    double factor;  // speed factor
  } cases[] = {{0.21, false, 1.1}, {-0.19, false, 0.9}, {-1.5, false, 0.0}, {0.21, true, 1.0}};
  for (const Case& c : cases) {
    Fixture f(8);
    const double dt = 1e-7, V = f.box.volumes[0];
    f.sp.particleScatter = c.scatter;
    // eV m^-3 s^-1 that add share x E over dt.
    f.t.energy[1] = c.share * f.m.energy[1][1] * kEVPerJoule / (dt * V);
    f.t.momentum[0][1] = 3e9;  // m s^-2
    const double E0 = f.EnergyIn(1);
    const RateSourceTotals added = f.Apply(dt);
    const double kick = c.scatter ? 0.0 : 3e9 * dt;
    int seen = 0;
    for (int j = 0; j < f.s.particleCount; ++j) {
      if (f.s.element[static_cast<std::size_t>(j)] != f.d.ownedElements[1]) continue;
      const int i = seen++;
      const double vx = 1e4 * (i % 8 + 1), vy = -2e3;
      if (c.factor > 0.0) {
        EXPECT_NEAR(f.s.vx[j], c.factor * vx + kick, 1e-9 * vx) << c.share;
        EXPECT_NEAR(f.s.vy[j], c.factor * vy, 1e-9 * std::abs(vy)) << c.share;
      } else {
        EXPECT_LT(std::hypot(f.s.vx[j] - kick, f.s.vy[j]), 1e-5) << c.share;
      }
    }
    EXPECT_EQ(seen, 8);
    EXPECT_NEAR(added.energy, c.scatter ? 0.0 : std::max(c.share, -1.0) * E0, 1e-9 * E0) << c.share;
    EXPECT_EQ(f.s.vx[0], 1e4);  // element 0 has no source
  }
}

}  // namespace
}  // namespace tarrow
