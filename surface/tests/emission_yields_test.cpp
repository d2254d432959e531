// Material yield laws at their check points, the backscatter law against the
// mean of eta^cos(theta) over isotropic incidence, and the form-1 curve file.
#include <gtest/gtest.h>

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <cmath>
#include <fstream>
#include <string>

#include "core/tests/CoreTestSupport.h"
#include "surface/NumericalIntegrator.h"
#include "surface/tests/SurfaceFixtures.h"

namespace {

using tarrow::NumericalIntegrator;
using NI = NumericalIntegrator;

TEST(EmissionYields, FormOnePeaksAtItsFittedEnergy) {
  for (const double eMax : {0.4, 2.0}) {
    PROPERTY m = surfacetest::Material(2.5, eMax);
    const double doubling = eMax < 1.4 ? 1.0 : 2.0;
    EXPECT_NEAR(NI::SEYBaseDeform(m, eMax), doubling * 2.5, 1e-12) << eMax;
    // The fit puts the shape's maximum there (away from the 1.4 keV step).
    EXPECT_LT(NI::SEYBaseDeform(m, eMax * 0.98), doubling * 2.5) << eMax;
    EXPECT_LT(NI::SEYBaseDeform(m, eMax * 1.02), doubling * 2.5) << eMax;
  }
  PROPERTY m = surfacetest::Material(2.5, 0.4);
  EXPECT_DOUBLE_EQ(NI::SEYBaseDeform(m, 1.4), 2.0 * m.deltaMax * surfacetest::Shape(m, 1.4, m.seyScale) /
                                                  surfacetest::Shape(m, 0.4, m.seyScale));
  EXPECT_NEAR(NI::SEYBaseDeform(m, 1.4) / NI::SEYBaseDeform(m, std::nextafter(1.4, 0.0)), 2.0, 1e-9);
  EXPECT_EQ(NI::SEYBaseDeform(m, 0.0), 0.0);
  EXPECT_EQ(NI::SEYBaseDeform(m, -1.0), 0.0);
  // A material whose scale was never fitted emits nothing.
  m.seyScale = 0.0;
  EXPECT_EQ(NI::SEYBaseDeform(m, 0.4), 0.0);
  m = surfacetest::Material(2.5, 0.4);
  m.deltaMax = 0.0;
  EXPECT_EQ(NI::SEYBaseDeform(m, 0.4), 0.0);
}

TEST(EmissionYields, FormTwoPassesThroughItsPeak) {
  PROPERTY m;
  m.deltaMax = 1.8;
  m.eMax = 0.6;
  m.form2Coefficient1 = 1.2;
  m.form2Exponent = 1.4;
  m.form2Coefficient2 = 0.3;
  m.form2ExponentShift = 0.5;
  EXPECT_NEAR(NI::SEYBaseForm2(m, 0.6), 1.8, 1e-12);
  EXPECT_EQ(NI::SEYBaseForm2(m, 0.0), 0.0);
  // c1 E^n + c2 E^(n - m) in place of the scaled form.
  const double E = 2.0, S = 1.2 * std::pow(E, 1.4) + 0.3 * std::pow(E, 0.9), S0 = 1.2 * std::pow(0.6, 1.4) + 0.3 * std::pow(0.6, 0.9);
  EXPECT_NEAR(NI::SEYBaseForm2(m, E), 1.8 * std::pow(E / 0.6, -0.4) * (1 - std::exp(-S)) / (1 - std::exp(-S0)), 1e-12);
}

TEST(EmissionYields, FormThreeIsZeroAndSaysSoOnce) {
  coretest::CapturedLog log;
  PROPERTY m;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(NI::SEYBaseForm3(m, 1.0), 0.0);
  const std::string text = log.str();
  EXPECT_EQ(text, "You are in SEY_base_form3\n");
}

TEST(EmissionYields, BackscatterIsTheIsotropicMeanOfEtaToTheCosine) {
  PROPERTY m;
  m.atomicNumber = 29;
  EXPECT_EQ(NI::BackSBaseForm(m, 0.05), 0.0);
  EXPECT_EQ(NI::BackSBaseForm(m, 0.01), 0.0);
  for (const double E : {0.2, 1.0, 5.0, 79.0}) {
    const double ramp = E < 1 ? std::log(E / 0.05) / std::log(20.0) : 1.0;
    const double eta = ramp * (0.1 * std::exp(-E / 5) + 1 - std::pow(2 / 2.71828, 0.0375 * 29));
    // Flux-weighted mean over isotropic incidence: 2 mu dmu.
    const double mean = boost::math::quadrature::gauss_kronrod<double, 31>::integrate(
        [&](double mu) { return 2 * mu * std::pow(eta, mu); }, 0.0, 1.0);
    EXPECT_NEAR(NI::BackSBaseForm(m, E), mean, 1e-12) << E;
  }
  EXPECT_NEAR(NI::BackSBaseForm(m, 80.0) / NI::BackSBaseForm(m, std::nextafter(80.0, 0.0)), 2.0, 1e-9);
}

TEST(EmissionYields, ProtonYieldRegimes) {
  PROPERTY m;
  m.protonYield = 0.35;
  m.protonMax = 60.0;
  EXPECT_NEAR(NI::PEYBaseDeform(m, 1.0), 2 * 0.35, 1e-15);
  EXPECT_EQ(NI::PEYBaseDeform(m, 0.0), 0.0);
  EXPECT_EQ(NI::PEYBaseDeform(m, -0.1), 0.0);
  const auto jump = [&](double E) { return NI::PEYBaseDeform(m, E) / NI::PEYBaseDeform(m, std::nextafter(E, 0.0)); };
  EXPECT_NEAR(jump(0.476), 2 * std::pow(2.0, 1 / 0.476 - 0.1) / 0.5, 1e-9);
  EXPECT_NEAR(2 * std::pow(2.0, 1 / 0.476 - 0.1), 8.0047, 1e-4);
  EXPECT_NEAR(jump(10.0), 1.0, 1e-9);
  EXPECT_NEAR(jump(40.0), 2.0, 1e-9);
  m.protonYield = 0.0;
  EXPECT_EQ(NI::PEYBaseDeform(m, 1.0), 0.0);
}

TEST(EmissionYields, SmallHelpers) {
  EXPECT_EQ(NI::HS(-1e-300), 0.0);
  EXPECT_EQ(NI::HS(0.0), 1.0);
  EXPECT_EQ(NI::AbVV(-2.5), 2.5);
  EXPECT_NEAR(NI::Gamma(2.0), 1.0 / std::sqrt(M_PI) * 2, 1e-14);  // 1 / Gamma(1.5)
  // Beyond the range of the gamma function itself.
  EXPECT_NEAR(NI::Gamma(1e4) * std::sqrt(1e4), 1.0, 1e-4);
}

TEST(EmissionYields, FormOneCurveFile) {
  coretest::ScratchDir dir;
  PROPERTY m = surfacetest::Material(2.0, 0.3);
  tarrow::SurfaceUtilities::SeyCurveGenerate(m);
  std::ifstream in("temp_plot_data.dat");
  std::string line, first, last;
  int lines = 0;
  while (std::getline(in, line)) {
    if (lines++ == 0) first = line;
    last = line;
  }
  EXPECT_EQ(lines, 14910);
  EXPECT_EQ(first.substr(0, 5), "0.09 ");
  EXPECT_EQ(last.substr(0, 7), "14.999 ");
  EXPECT_NEAR(std::stod(last.substr(7)), NI::SEYBaseDeform(m, 14.999), 1e-5 * NI::SEYBaseDeform(m, 14.999));
}

}  // namespace
