// Spectrum-averaged yields: the grid's own error with a constant yield, and a
// smooth yield against an adaptive integration of the flux-weighted mean over
// the same spectrum (as a ratio to the constant yield's value, which takes the
// grid's error out).
#include <gtest/gtest.h>

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/quadrature/exp_sinh.hpp>
#include <cmath>
#include <limits>

#include "surface/NumericalIntegrator.h"
#include "surface/tests/SurfaceFixtures.h"

namespace {

using surfacetest::One;
using surfacetest::Smooth;
using surfacetest::Species;
using tarrow::NumericalIntegrator;

// Integral over [a, infinity).
template <class F>
double Tail(F f, double a) {
  return boost::math::quadrature::exp_sinh<double>().integrate([&](double s) { return f(a + s); }, 0.0,
                                                               std::numeric_limits<double>::infinity());
}
template <class F>
double Span(F f, double a, double b) {
  return boost::math::quadrature::gauss_kronrod<double, 61>::integrate(f, a, b, 15, 1e-12);
}

class SpectrumAverages : public ::testing::Test {
 protected:
  NumericalIntegrator q;
  PROPERTY m;
};

TEST_F(SpectrumAverages, MaxwellianOfAConstantYieldIsTheGridsError) {
  for (const double T : {0.5, 30.0, 2e4}) {
    const SMAX e = Species(1e6, T, 1);
    for (const double x : {0.0, -3.0, -700.0}) EXPECT_NEAR(q.SeyBasicFunc(e, m, x, One), 1.01440, 5e-6) << T << " " << x;
    // An accelerated spectrum: its mean times e^(-x/2).
    EXPECT_NEAR(q.SeyBasicFunc(e, m, 40.0, One) / std::exp(-20.0), 1.0, 1.5e-2) << T;
  }
}

TEST_F(SpectrumAverages, ProtonInducedMaxwellianIsNegativeAndRetardedByAPositiveSurface) {
  PROPERTY mat = surfacetest::Material(2.0, 0.3);
  const SMAX p = Species(1e6, 3e3, 2);
  const double at0 = q.PeyBasic(p, mat, 0.0);
  EXPECT_LT(at0, 0.0);
  // A retarded Maxwellian keeps its shape: only the factor e^(-x/2).
  EXPECT_NEAR(q.PeyBasic(p, mat, 6.0) / at0, std::exp(-3.0), 1e-14);
  // Accelerated protons strike harder: the yield rises with energy here.
  EXPECT_LT(q.PeyBasic(p, mat, -2000.0), at0);
  const SMAX k = Species(1e6, 3e3, 2, 4.0);
  EXPECT_NEAR(q.PeyBasicKappa(k, mat, 6.0) / q.PeyBasicKappa(k, mat, 0.0), std::exp(-3.0), 1e-3);
  for (const double x : {-50.0, 0.0, 50.0}) {
    EXPECT_LE(q.PeyBasic(p, mat, x), 0.0) << x;
    EXPECT_LE(q.PeyBasicKappa(k, mat, x), 0.0) << x;
  }
}

TEST_F(SpectrumAverages, GridStateAfterAnAverage) {
  q.SeyBasicFunc(Species(1e6, 10.0, 1), m, 0.0, One);
  ASSERT_EQ(q.nodes.size(), 252u);
  ASSERT_EQ(q.weights.size(), 252u);
  EXPECT_EQ(q.nodes.back(), 1.0);
  EXPECT_NEAR(q.nodes[0], 7.968e-11, 1e-14);
  EXPECT_EQ(q.nodes[0], q.weights[0]);
  EXPECT_NEAR(q.weights[125], 3.984e-3, 1e-6);
  EXPECT_NEAR(q.weights[250], 7.968e-3, 1e-6);
  EXPECT_NEAR(q.weights[250] / q.weights[251], 1.0, 1e-12);
  EXPECT_EQ(q.gridUpper, 0.1);
  EXPECT_EQ(q.gridLower, 1e-9);
  // A species of another code leaves the vectors at their size.
  q.nodes.clear();
  EXPECT_EQ(q.SeyBasicFunc(Species(1e6, 10.0, 2), m, 0.0, One), 0.0);
  EXPECT_EQ(q.nodes.size(), 252u);
  // The grid is built once per lower value: another end in between leaves the
  // next average identical to the first.
  PROPERTY mat = surfacetest::Material(2.0, 0.3);
  const SMAX e = Species(1e6, 40.0, 1), k = Species(1e6, 40.0, 1, 3.0);
  const double first = q.SeyBasicFunc(e, mat, -5.0, NumericalIntegrator::SEYBaseDeform);
  q.SeyBasicKappa(k, mat, -5.0, NumericalIntegrator::SEYBaseDeform);
  EXPECT_EQ(q.SeyBasicFunc(e, mat, -5.0, NumericalIntegrator::SEYBaseDeform), first);
  NumericalIntegrator fresh;
  EXPECT_EQ(fresh.SeyBasicFunc(e, mat, -5.0, NumericalIntegrator::SEYBaseDeform), first);
}

TEST_F(SpectrumAverages, MaxwellianOfASmoothYield) {
  const double T = 400.0;  // eV
  const SMAX e = Species(1e6, T, 1);
  for (const double x : {-150.0, 0.0, 250.0}) {
    // The flux (E + x) e^(-E/T) dE over far energies E >= max(0, -x).
    const double low = std::max(0.0, -x);
    const auto flux = [&](double E) { return (E + x) * std::exp(-E / T); };
    const double mean = Tail([&](double E) { return flux(E) * Smooth(m, (E + x) / 1000); }, low) / Tail(flux, low);
    const double ratio = q.SeyBasicFunc(e, m, x, Smooth) / q.SeyBasicFunc(e, m, x, One);
    EXPECT_NEAR(ratio / mean, 1.0, 1e-2) << x;
  }
}

TEST_F(SpectrumAverages, KappaOfAConstantYieldIsTheGridsError) {
  for (const double T : {2.0, 500.0})
    for (const double kappa : {1.6, 4.0, 30.0}) {
      const SMAX e = Species(1e6, T, 1, kappa);
      for (const double x : {0.0, -2.0 * T}) {
        EXPECT_NEAR(q.SeyBasicKappa(e, m, x, One), 1.003984, 2e-6) << T << " " << kappa << " " << x;
      }
      EXPECT_NEAR(q.SeyBasicKappa(e, m, 3.0, One), 1.003984 * std::exp(-1.5), 2e-6) << T << " " << kappa;
    }
}

TEST_F(SpectrumAverages, KappaOfASmoothYield) {
  const double T = 300.0, kappa = 3.0, theta = kappa * T;
  const SMAX e = Species(1e6, T, 1, kappa);
  for (const double x : {-400.0, 0.0, 200.0}) {
    const double low = std::max(0.0, -x);
    const auto flux = [&](double E) { return (E + x) * std::pow(1 + E / theta, -kappa - 1); };
    const double mean = Tail([&](double E) { return flux(E) * Smooth(m, (E + x) / 1000); }, low) / Tail(flux, low);
    const double ratio = q.SeyBasicKappa(e, m, x, Smooth) / q.SeyBasicKappa(e, m, x, One);
    EXPECT_NEAR(ratio / mean, 1.0, 1e-2) << x;
  }
}

SMAX Gaussian(double E0, double W) {
  SMAX s = Species(0.0, 0.0, 1);
  s.zetaKind = ZetaKind::kGaussian;
  s.zetaGauss = 1e-6;
  s.ezero = E0;
  s.width = W;
  return s;
}

TEST_F(SpectrumAverages, GaussianOfAConstantYield) {
  struct Case {
    double E0, W, x;
    const char* what;
  } cases[] = {
      {2000.0, 500.0, 0.0, "a <= 0: core and tail"},
      {300.0, 1000.0, -100.0, "a <= 0, wide"},
      {500.0, 100.0, -800.0, "a > 0: tail only"},
      {2000.0, 500.0, 60.0, "accelerated"},
      // A centre near zero energy: the tail of s >= |a + 0.001| alone would
      // start at its singular end (s = 0 for a = -0.001).
      {1.0, 1000.0, 0.0, "a = -0.001"},
      {0.0, 1000.0, 10.0, "centre at 0 eV, accelerated"},
  };
  for (const Case& c : cases) {
    const double factor = c.x > 0 ? std::exp(-c.x / 2) : 1.0;
    EXPECT_NEAR(q.SeyBasicGauss(Gaussian(c.E0, c.W), m, c.x, One) / factor, 1.0, 2e-2) << c.what;
  }
}

TEST_F(SpectrumAverages, GaussianTailOfASmoothYield) {
  // a > 0: the whole spectrum is in the tail sum.
  const double E0 = 500.0, W = 200.0, x = -900.0;
  const double a = std::max((-x - E0) / W, -E0 / W), u = x + E0;
  ASSERT_GT(a, 0.0);
  const auto flux = [&](double s) { return (s * W + u) * std::exp(-s * s); };
  const double mean = Tail([&](double s) { return flux(s) * Smooth(m, (s * W + u) / 1000); }, a) / Tail(flux, a);
  const SMAX g = Gaussian(E0, W);
  EXPECT_NEAR(q.SeyBasicGauss(g, m, x, Smooth) / q.SeyBasicGauss(g, m, x, One) / mean, 1.0, 1e-2);
}

SMAX PowerLaw(double p, double lower, double upper) {
  SMAX s = Species(0.0, 0.0, 1);
  s.zetaKind = ZetaKind::kPowerLaw;
  s.zetaPower = 1e-6;
  s.alpha = p;
  s.eLower = lower;
  s.eUpper = upper;
  return s;
}

TEST_F(SpectrumAverages, PowerLaw) {
  for (const double p : {0.5, 2.5})
    for (const double x : {-300.0, 0.0, 400.0}) {
      const SMAX s = PowerLaw(p, 100.0, 2e5);
      EXPECT_NEAR(q.SeyBasicPower(s, m, x, One), 1.0, 5e-2) << p << " " << x;
      const double A = std::max(2e5, 2e5 - x), B = std::max(100.0, -x);
      const auto flux = [&](double E) { return (E + x) * std::pow(E, -p - 1); };
      const double mean = Span([&](double E) { return flux(E) * Smooth(m, (E + x) / 1000); }, B, A) / Span(flux, B, A);
      const double ratio = q.SeyBasicPower(s, m, x, Smooth) / q.SeyBasicPower(s, m, x, One);
      EXPECT_NEAR(ratio / mean, 1.0, 1e-2) << p << " " << x;
    }
}

TEST_F(SpectrumAverages, OtherCodesAndParametersOutsideTheDomainGiveZero) {
  PROPERTY mat = surfacetest::Material(2.0, 0.3);
  EXPECT_EQ(q.BsyBasic(Species(1e6, 10.0, 2), mat, 0.0), 0.0);
  EXPECT_EQ(q.PeyBasic(Species(1e6, 10.0, 1), mat, 0.0), 0.0);
  EXPECT_EQ(q.SeyBasicKappa(Species(1e6, 10.0, 2, 3.0), mat, 0.0, One), 0.0);
  EXPECT_EQ(q.SeyBasicGauss([] { SMAX s = Gaussian(100, 10); s.species = 2; return s; }(), mat, 0.0, One), 0.0);
  // The power-law members take any species.
  EXPECT_GT(q.SeyBasicPower([] { SMAX s = PowerLaw(2.0, 10, 1e4); s.species = 2; return s; }(), mat, 0.0, One), 0.0);
  // A zero temperature, kappa 1, zero width, exponent 1: 0, never a quotient by zero.
  EXPECT_EQ(q.SeyBasicFunc(Species(1e6, 0.0, 1), mat, 0.0, One), 0.0);
  EXPECT_EQ(q.SeyBasicKappa(Species(1e6, 10.0, 1, 1.0), mat, 0.0, One), 0.0);
  EXPECT_EQ(q.SeyBasicGauss(Gaussian(100.0, 0.0), mat, 0.0, One), 0.0);
  EXPECT_EQ(q.SeyBasicPower(PowerLaw(1.0, 10.0, 1e4), mat, 0.0, One), 0.0);
  EXPECT_EQ(q.SeyBasicPower(PowerLaw(2.0, 0.0, 1e4), mat, 0.0, One), 0.0);
}

}  // namespace
