// Species parameters in time, the closed-form incident currents, the
// photoemission branches and the net environment current: its root for an
// electron-proton plasma is the analytic floating potential.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "surface/NumericalIntegrator.h"
#include "surface/tests/SurfaceFixtures.h"

namespace {

using surfacetest::Species;
using tarrow::NumericalIntegrator;

TEST(EnvironmentSpecies, TableRule) {
  const ParameterTable two = {{1.0, 10.0}, {3.0, 30.0}};
  struct Case {
    bool fromTable;
    ParameterTable table;
    double t, value;
    const char* what;
  } cases[] = {
      {false, two, 2.0, -5.0, "flag off: the constant"},
      {true, {}, 2.0, -5.0, "empty table: the constant"},
      {true, {{4.0, 7.0}}, -100.0, 7.0, "one row, before"},
      {true, {{4.0, 7.0}}, 100.0, 7.0, "one row, after"},
      {true, two, 0.0, 10.0, "before the first time"},
      {true, two, 9.0, 30.0, "after the last time"},
      {true, two, 2.5, 25.0, "between"},
      {true, two, 1.0, 10.0, "at the first time"},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SMAX::GenericFunc(c.fromTable, -5.0, c.table, c.t), c.value) << c.what;
}

TEST(EnvironmentSpecies, ZetaDensitiesFollowTheStoredKind) {
  SMAX g = Species(0.0, 0.0, 1);
  g.zetaGauss = 1e-17;  // below the current threshold
  g.density = 3e5;
  EXPECT_EQ(g.DensFunc(0.0), 3e5);
  // A Maxwellian zeta species whose current follows a table: the Gaussian
  // and power-law densities are never evaluated with its unread parameters.
  SMAX m = Species(0.0, 50.0, 1);
  m.zetaKind = ZetaKind::kMaxwellian;
  m.zetaFromTable = true;
  m.zetaTable = {{0.0, 2e-6}};
  EXPECT_EQ(m.ZetaGaussFunc(0.0), 0.0);
  EXPECT_EQ(m.ZetaPowerFunc(0.0), 0.0);
  EXPECT_GT(m.ZetaMaxFunc(0.0), 0.0);
  EXPECT_EQ(m.DensFunc(0.0), m.ZetaMaxFunc(0.0));
  // Without a kind, the non-zero current decides (records filled elsewhere).
  SMAX p = Species(0.0, 0.0, 1);
  p.zetaPower = 1e-6, p.alpha = 2.0, p.eLower = 10.0, p.eUpper = 1e4;
  EXPECT_GT(p.ZetaPowerFunc(0.0), 0.0);
  EXPECT_EQ(KindAt(p, 0.0), SpectrumKind::kPowerLaw);
}

class IncidentCurrents : public ::testing::Test {
 protected:
  NumericalIntegrator q;
};

TEST_F(IncidentCurrents, MaxwellianClosedForm) {
  const double n = 1e6, T = 1e4;
  const SMAX e = Species(n, T, 1), ion = Species(n, T, 2);
  const double I0 = q.AnalyticalMaxw(0.0, e);
  EXPECT_NEAR(I0, -keDurava * n * std::sqrt(keDurava * T / (2 * std::numbers::pi * keMass)), 1e-20);
  EXPECT_NEAR(I0, -2.68e-6, 0.01e-6);
  EXPECT_NEAR(q.AnalyticalMaxw(-T, e) / I0, std::exp(-1.0), 1e-14);
  EXPECT_NEAR(q.AnalyticalMaxw(T, e) / I0, 2.0, 1e-14);
  const double Ii = q.AnalyticalMaxw(0.0, ion);
  EXPECT_GT(Ii, 0.0);
  EXPECT_NEAR(-Ii / I0, std::sqrt(keMass / kpMass), 1e-14);
  EXPECT_NEAR(-Ii / I0, 0.0233, 1e-4);
  EXPECT_NEAR(q.AnalyticalMaxw(-T, ion) / Ii, 2.0, 1e-14);
  EXPECT_NEAR(q.AnalyticalMaxw(T, ion) / Ii, std::exp(-1.0), 1e-14);
}

TEST_F(IncidentCurrents, KappaClosedFormAndItsMaxwellianLimit) {
  const double n = 1e6, T = 1e4;
  const SMAX k2 = Species(n, T, 1, 2.0);
  const double J0 = keDurava * n * std::sqrt(2.0 * keDurava * T / (2 * std::numbers::pi * keMass));
  EXPECT_NEAR(q.AnalyticalKappa(0.0, k2) / -J0, 1.128379, 1e-6);
  const SMAX wide = Species(n, T, 1, 1e4), maxwell = Species(n, T, 1);
  for (const double phi : {-2 * T, -0.3 * T, 0.0, 0.4 * T}) {
    EXPECT_NEAR(q.AnalyticalKappa(phi, wide) / q.AnalyticalMaxw(phi, maxwell), 1.0, 1e-3) << phi;
    EXPECT_NEAR(q.AnalyticalKappa(-phi, Species(n, T, 2, 1e4)) / q.AnalyticalMaxw(-phi, Species(n, T, 2)), 1.0, 1e-3)
        << phi;
  }
}

TEST_F(IncidentCurrents, ZetaSpeciesAtZeroPotentialCarryTheirCurrent) {
  SMAX m = Species(0.0, 40.0, 1);
  m.zetaKind = ZetaKind::kMaxwellian, m.zetaMax = 3e-6;
  SMAX g = Species(0.0, 0.0, 1);
  g.zetaKind = ZetaKind::kGaussian, g.zetaGauss = 2e-7, g.ezero = 8e3, g.width = 2e3;
  SMAX p = Species(0.0, 0.0, 1);
  p.zetaKind = ZetaKind::kPowerLaw, p.zetaPower = 5e-8, p.alpha = 2.2, p.eLower = 50.0, p.eUpper = 5e4;
  EXPECT_NEAR(q.AnalyticalMaxw(0.0, m), -3e-6, 1e-18);
  EXPECT_NEAR(q.AnalyticalGauss(0.0, g), -2e-7, 1e-19);
  EXPECT_NEAR(q.AnalyticalPower(0.0, p), -5e-8, 1e-20);
}

TEST(Photoemission, FractionAndBranches) {
  EXPECT_NEAR(NumericalIntegrator::PhotoFraction(1.6), 0.534, 1e-3);
  EXPECT_NEAR(NumericalIntegrator::PhotoFraction(3.0), 0.336, 1e-3);
  EXPECT_EQ(NumericalIntegrator::PhotoFraction(0.0), 1.0);
  // The fraction is the spectrum's integral above x over its integral from 0.
  double above = 0.0;
  for (int k = 0; k < 400000; ++k) above += NumericalIntegrator::PhotoSpectrum(1.6 + (k + 0.5) * 1e-3) * 1e-3;
  EXPECT_NEAR(NumericalIntegrator::PhotoFraction(1.6), above / 183.4, 1e-6);

  NumericalIntegrator q;
  q.illumIntensity = {1.0};
  PROPERTY m;
  m.photoemission = 2e-5;
  LPROPERTY lit, dark;
  lit.illumination = -1.0;
  dark.illumination = 1e-6;
  std::array<double, 5> state{};
  struct Case {
    LPROPERTY* element;
    double intensity, phi;
    int noBarrier;
    double expected;
    const char* what;
  } cases[] = {
      {&dark, 1.0, 0.0, 1, 0.0, "dark"},
      {&lit, 0.0, 0.0, 1, 0.0, "no sun this period"},
      {&lit, 1.0, 0.0, 1, 2e-5, "no barrier, at 0 V"},
      {&lit, 1.0, 4.0, 1, 2e-5 * std::exp(-2.0), "no barrier, at 4 V"},
  };
  for (const Case& c : cases) {
    q.illumIntensity = {c.intensity};
    state = {0.0, 1e6, 1.0, 0.0, -7.0};
    EXPECT_NEAR(q.PhotoElectric(m, *c.element, c.phi, state, c.noBarrier), c.expected, 1e-20) << c.what;
    EXPECT_EQ(state[0], 1.0) << c.what;
    EXPECT_EQ(state[4], -7.0) << c.what;  // untouched
  }
  // With the barrier: a dense plasma leaves no estimate (m <= 0) and nothing to lower.
  q.illumIntensity = {1.0};
  state = {1.0, 1e12, 1.0, 0.0, 0.0};
  EXPECT_NEAR(q.PhotoElectric(m, lit, -1.0, state, 0), 2e-5, 1e-20);
  EXPECT_EQ(state[0], 1.0);
  EXPECT_LE(state[4], 0.0);
  // Newton started at a root stays there.
  EXPECT_EQ(NumericalIntegrator::Newton(1.0, 0.0, 0.0, -8.0, 2.0), 2.0);
}

// An element of a solver of its own, dark, with no charge limit acting.
class EnvironmentCurrent : public ::testing::Test {
 protected:
  EnvironmentCurrent() {
    s.quadrature = &q;
    q.illumIntensity = {0.0};
    element.illumination = 1e-6;
  }
  double Root(double lo, double hi) {
    for (int k = 0; k < 200; ++k) {
      const double mid = 0.5 * (lo + hi);
      (s.EnvTerm(mid, material, element) > 0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  }
  NumericalIntegrator q;
  tarrow::SurfaceUtilities s;
  PROPERTY material;  // delta_max 0, Yp 0
  LPROPERTY element;
};

TEST_F(EnvironmentCurrent, RootIsTheAnalyticFloatingPotential) {
  const double T = 1.0;
  material.atomicNumber = 13;
  s.environments = {Species(1e7, T, 1), Species(1e7, T, 2)};
  // e^y = sqrt(me / mp) (1 - y), y = phi / T, by Newton on its own.
  const double r = std::sqrt(keMass / kpMass);
  double y = -2.0;
  for (int k = 0; k < 50; ++k) y -= (std::exp(y) - r * (1 - y)) / (std::exp(y) + r);
  const double phi = Root(-10.0, 0.0);
  EXPECT_NEAR(phi / T, y, 1e-9);
  EXPECT_NEAR(phi / T, -2.50385, 1e-5);
  // Below 50 eV there is no backscatter and no secondary yield: the parts
  // are the two incident currents alone.
  s.EnvTerm(phi, material, element);
  EXPECT_EQ(s.secondaryCurrent, 0.0);
  EXPECT_EQ(s.backscatterCurrent, 0.0);
  EXPECT_EQ(s.protonCurrent, 0.0);
  EXPECT_EQ(s.photoCurrent, 0.0);
  EXPECT_NEAR(s.incidentCurrent, 0.0, 1e-12 * std::fabs(q.AnalyticalMaxw(phi, s.environments[0])));
}

TEST_F(EnvironmentCurrent, PartsAddUpToTheTotal) {
  material = surfacetest::Material(2.2, 0.35);
  s.environments = {Species(2e6, 3e3, 1), Species(2e6, 2e3, 2), Species(1e5, 800.0, 1, 3.0)};
  element.illumination = -0.6;
  q.illumIntensity = {1.0};
  for (const double phi : {-2500.0, -40.0, 0.0, 15.0}) {
    const double total = s.EnvTerm(phi, material, element);
    EXPECT_NEAR(total, s.photoCurrent + s.incidentCurrent + s.secondaryCurrent + s.protonCurrent + s.backscatterCurrent,
                1e-9 * std::fabs(s.incidentCurrent))
        << phi;
    EXPECT_GT(s.secondaryCurrent, 0.0) << phi;  // emitted electrons: a positive current
    EXPECT_EQ(s.barrierCurrent, 0.0) << phi;
  }
}

TEST_F(EnvironmentCurrent, NoSpeciesLeavesThePhotoemissionAlone) {
  material.photoemission = 3e-5;
  element.illumination = -1.0;
  q.illumIntensity = {1.0};
  s.photoBarrierLimit = false;
  EXPECT_NEAR(s.EnvTerm(0.0, material, element), 3e-5, 1e-20);
  EXPECT_EQ(s.photoState[1], 1.0);  // n_e at least 1
  // Positive: e^(-phi/2) from the emission and once more from the barrier step.
  EXPECT_NEAR(s.EnvTerm(2.0, material, element), 3e-5 * std::exp(-2.0), 1e-20);
}

TEST_F(EnvironmentCurrent, ParametersLeavingTheDomainDropTheSpeciesWithOneLine) {
  SMAX cold = Species(1e6, 0.0, 1);
  cold.temperatureFromTable = true;
  cold.temperatureTable = {{0.0, 100.0}, {10.0, 0.0}};
  s.environments = {cold, Species(1e6, 5.0, 2)};
  coretest::CapturedLog log;
  q.surfaceTime = 5.0;
  const double warm = s.EnvTerm(-1.0, material, element);
  EXPECT_LT(warm, 0.0);
  q.surfaceTime = 20.0;  // the table has reached 0 eV
  const double a = s.EnvTerm(-1.0, material, element), b = s.EnvTerm(-2.0, material, element);
  EXPECT_TRUE(std::isfinite(a) && std::isfinite(b));
  EXPECT_NEAR(a, q.AnalyticalMaxw(-1.0, s.environments[1]), 1e-25);
  const std::string text = log.str();
  EXPECT_NE(text.find("Environment 1: temperature (eV) 0 at surface time 20 s"), std::string::npos) << text;
  EXPECT_EQ(text.find("Environment 1", text.find("Environment 1") + 1), std::string::npos) << "once per time";
}

TEST_F(EnvironmentCurrent, ChargeLimit) {
  s.environments = {Species(1e6, 4.0, 1)};
  s.totalArea = 100.0;
  s.curLength = 0.5;
  // lambda' = min(Debye length, sqrt(area), length scale) = 0.5 here.
  ASSERT_GT(7.43 * std::sqrt(4.0) / std::sqrt(1e-6 * 1e6), 0.5);
  struct Case {
    double field, low, phi, limited, barrier;
    const char* what;
  } cases[] = {
      {-5.0, 0.0, -3.0, -3.0, 0.0, "no field into the surface: phi"},
      {10.0, -20.0, -3.0, 5.0, 5.0, "negative phi raised to field x lambda"},
      {10.0, 0.0, -3.0, -3.0, 0.0, "phi below the lowest: phi"},
      {10.0, -10.0, 2.0, 5.0, 3.0, "above phi: the shift recorded"},
      {4.0, -10.0, 2.0, 2.0, 0.0, "within phi: phi"},
  };
  for (const Case& c : cases) {
    s.curField = c.field;
    s.potentialLow = c.low;
    EXPECT_DOUBLE_EQ(s.DuravaLimit(c.phi), c.limited) << c.what;
    EXPECT_DOUBLE_EQ(s.barrierCurrent, c.barrier) << c.what;
  }
}

TEST_F(EnvironmentCurrent, TestOverrideReplacesTheModel) {
  s.environmentCurrent = [](double phi, PROPERTY&, LPROPERTY&) { return 2 * phi; };
  EXPECT_EQ(s.EnvTerm(3.0, material, element), 6.0);
  tarrow::SurfaceUtilities unbound;
  EXPECT_THROW(unbound.EnvTerm(0.0, material, element), std::logic_error);
}

}  // namespace
