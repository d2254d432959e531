// Emission counts against the laws evaluated by hand, the hypergeometric
// factor across the point where its series stops converging, and the shared
// source rules (particle counts, sinks, open-surface loss, secondaries).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "plasma/Emission.h"
#include "plasma/PicConstants.h"
#include "plasma/Sources.h"

namespace tarrow {
namespace {

constexpr double kArea = 1.0, kDt = 1.0;  // counts then read as current densities / e

double Current(double electrons) { return electrons * keDurava / (kArea * kDt); }

TEST(Emission, CurrentDensitiesBeforeTheCaps) {
  const double T = 1500.0 / kKelvinPerEV;
  struct Row {
    const char* what;
    double J, expected, rel;
  };
  const Row rows[] = {
      {"thermionic 2 eV 1500 K, no field", Current(ThermionicElectrons(2.0, T, 0.0, kArea, kDt, 1e300)), 5.148e5, 2e-3},
      {"thermionic at 1e8 V/m", Current(ThermionicElectrons(2.0, T, 1e8, kArea, kDt, 1e300)), 9.70e6, 3e-3},
      {"Child-Langmuir 1 kV over 1 mm", ChildLangmuirCurrent(1000.0, 1e-3), 73.8e3, 2e-3},
  };
  for (const Row& r : rows) EXPECT_NEAR(r.J / r.expected, 1.0, r.rel) << r.what;
  EXPECT_NEAR(SchottkyLowering(1e8), 0.3795, 5e-4);
}

// A face small enough that the field-emission cap of 1000 stays out of reach.
TEST(Emission, FieldEmissionFollowsTheLawAndClampsTheFieldAt10VPerNm) {
  const double A = 1e-30;
  const auto J = [&](double F) { return FieldEmissionElectrons(4.5, F, A, 1.0) * keDurava / A; };
  EXPECT_NEAR(J(3e9) / 3.82e5, 1.0, 3e-3);
  EXPECT_NEAR(J(5e9) / 4.26e9, 1.0, 3e-3);
  EXPECT_NEAR(J(10e9) / 6.78e12, 1.0, 3e-3);
  EXPECT_EQ(J(20e9), J(10e9));
  EXPECT_EQ(FieldEmissionElectrons(4.5, 1000.0, 1.0, 1.0), 0.0);  // 1e-6 V/nm: nothing
  EXPECT_EQ(FieldEmissionElectrons(4.5, 1e10, 1.0, 1.0), 1000.0);
}

TEST(Emission, CapsAndFloors) {
  const double T = 1500.0 / kKelvinPerEV;
  EXPECT_EQ(ThermionicElectrons(2.0, T, 0.0, 1.0, 1.0, 1000.0), 1000.0);
  EXPECT_EQ(ThermionicElectrons(2.0, T, 0.0, 1.0, 1.0, 0.0), 0.0);
  EXPECT_EQ(ThermionicElectrons(2.0, T, 0.0, 1.0, 1.0, -5.0), 0.0);
  // Lowering past the work function: the full Richardson count.
  const double TK = 1500.0;
  EXPECT_NEAR(ThermionicElectrons(0.1, T, 1e8, 1e-6, 1e-9, 1e300) / (1.2e6 * TK * TK * 1e-15 / keDurava), 1.0, 1e-12);
  // A count just below 1e-6 emits nothing.
  const double unit = ThermionicElectrons(2.0, T, 0.0, 1.0, 1.0, 1e300);
  EXPECT_EQ(ThermionicElectrons(2.0, T, 0.0, 1.0, 0.5e-6 / unit, 1e300), 0.0);
  // Space-charge limit: U <= 0 emits nothing whatever Jmax; the cap gives Jmax dt A / e.
  EXPECT_EQ(SclElectrons(4.0, 4.0 / 1e-3, 1e-3, 1e9, 1.0, 1.0), 0.0);
  EXPECT_EQ(SclElectrons(4.0, 8.0 / 1e-3, 1e-3, 1e9, 1.0, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(SclElectrons(1000.0, 0.0, 1e-3, 1000.0, 2e-6, 1e-9), 1000.0 * 1e-9 * 2e-6 / keDurava);
  EXPECT_DOUBLE_EQ(SclElectrons(1000.0, 0.0, 1e-3, 1e9, 2e-6, 1e-9),
                   ChildLangmuirCurrent(1000.0, 1e-3) * 1e-9 * 2e-6 / keDurava);
}

// The factor is one function on both sides of the switch points (z = -1/2,
// and w = 3/4 of the transformed argument, z = -3): its value from either
// form agrees, and it stays finite and monotone to 100 MV.
TEST(Emission, ChildLangmuirFactorIsContinuousAcrossItsForms) {
  for (double z : {-0.5, -3.0}) {
    const double below = ChildLangmuirFactor(z * (1.0 + 1e-12)), above = ChildLangmuirFactor(z * (1.0 - 1e-12));
    EXPECT_NEAR(below / above, 1.0, 1e-10) << z;
  }
  // Small z: 1 + ab/c z.
  EXPECT_NEAR(ChildLangmuirFactor(-1e-6), 1.0 - 0.25 * 0.75 / 1.75 * 1e-6, 1e-12);
  double last = 1.0;
  const double volt = 2.0 * keMass * clightSq / keDurava;  // z = -1 at about 1.022 MV
  for (double V : {0.5e6, 1.0e6, volt, 1.05e6, 3e6, 1e7, 1e8}) {
    const double F = ChildLangmuirFactor(-V / volt);
    EXPECT_TRUE(std::isfinite(F)) << V;
    EXPECT_LT(F, last) << V;
    EXPECT_GT(F, 0.0) << V;
    last = F;
    EXPECT_TRUE(std::isfinite(ChildLangmuirCurrent(V, 1e-3))) << V;
  }
  // Across 1.022 MV the current has no step.
  const double a = ChildLangmuirCurrent(volt * (1.0 - 1e-9), 1e-3), b = ChildLangmuirCurrent(volt * (1.0 + 1e-9), 1e-3);
  EXPECT_NEAR(a / b, 1.0, 1e-7);
  // Ultra-relativistic limit: J -> 2 eps0 c V / d^2 (F^2 V^1.5 ~ V).
  const double V = 1e9, d = 1e-3;
  EXPECT_NEAR(ChildLangmuirCurrent(V, d) / (2.0 * kVacPerm * clight * V / (d * d)), 1.0, 0.05);
}

TEST(Sources, ParticleCountsSinksAndOpenLoss) {
  struct Row {
    std::size_t c;
    double t;
    int H;
  };
  const Row rows[] = {{3, 5.0, 10}, {0, 1e-3, 2}, {100, 0.03, 4}, {100, 0.05, 6}, {20, 1.0, 20}, {7, 1.0, 8}};
  for (const Row& r : rows) EXPECT_EQ(SourceParticleCount(r.c, r.t), r.H) << r.c << " " << r.t;
  EXPECT_NEAR(SinkWeightFactor(-5.0), 0.01, 1e-15);
  EXPECT_DOUBLE_EQ(SinkWeightFactor(-0.25), 0.75);
  // The thermal flux n sqrt(kT / 2 pi m) through 2 m^2 at a = 0.5, per m^3 of a 4 m^3 element.
  const double kT = 2.0 * keDurava, n = 1e12;
  EXPECT_DOUBLE_EQ(OpenSurfaceLoss(2.0, 0.5, n, kT, keMass, 4.0),
                   2.0 * 0.5 * n * std::sqrt(kT / (2.0 * std::numbers::pi * keMass)) / 4.0);
  EXPECT_EQ(OpenSurfaceLoss(2.0, 0.5, n, kT, keMass, 0.0), 0.0);
}

// Fake laws that return their energy argument (keV) and twice it: the yield
// shows the eV -> keV conversion and which law each sign takes.
double Identity(PROPERTY&, double keV) { return keV; }
double Twice(PROPERTY&, double keV) { return 2.0 * keV; }

TEST(Sources, SecondariesFollowTheImpacts) {
  PROPERTY m;
  const YieldLaws laws{&Identity, &Twice, &m};
  const std::vector<double> E{-500.0, 250.0}, w{1e6, 4e6};
  EXPECT_DOUBLE_EQ(SecondaryElectrons(E, w, laws, 0.0), 0.5 * 1e6 + 0.5 * 4e6);
  EXPECT_DOUBLE_EQ(SecondaryElectrons(E, w, laws, 2.0), (0.5 * 1e6 + 0.5 * 4e6) * std::exp(-1.0));
  EXPECT_EQ(SecondaryElectrons({}, {}, laws, 0.0), 0.0);  // no impact, no emission
  // A law beyond 1000 secondaries per impact is held there.
  const std::vector<double> hot{-5e9}, one{1.0};
  EXPECT_DOUBLE_EQ(SecondaryElectrons(hot, one, laws, 0.0), 1000.0);
}

}  // namespace
}  // namespace tarrow
