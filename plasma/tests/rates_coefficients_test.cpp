// Rate coefficients against the closed forms of Maxwellian averages, by
// integration and from the pre-processed tables, and the lookups' edges.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include "core/Globals.h"
#include "plasma/RateCoefficients.h"

namespace tarrow {
namespace {

constexpr double kSigma0 = 1e-19;   // m^2
constexpr double kSlope = 1e-20;    // m^2 per eV
constexpr double kThreshold = 15.0;  // eV

// Rows fine where the low temperatures weigh, coarser above 40 eV; the step
// written as two rows at its threshold.
Rates ThreeProcesses() {
  std::vector<double> E;
  for (int j = 0; j <= 2000; ++j) E.push_back(0.02 * j);
  for (int j = 1; j <= 1300; ++j) E.push_back(40.0 + 0.2 * j);
  Rates r;
  r.scatteringOn = true;
  r.picInelasticEnergy = {{0.0, 0.0, kThreshold}};
  r.picRateValues.resize(1);
  r.picRateEnergies.resize(1);
  std::vector<double> c, l, sv, se;
  for (double e : E) {
    c.push_back(kSigma0);
    l.push_back(kSlope * e);
    if (e == kThreshold) {
      sv.push_back(0.0);
      se.push_back(e * keDurava);
    }
    sv.push_back(e < kThreshold ? 0.0 : kSigma0);
    se.push_back(e * keDurava);
  }
  std::vector<double> EJ;
  for (double e : E) EJ.push_back(e * keDurava);
  r.picRateValues[0] = {c, l, sv};
  r.picRateEnergies[0] = {EJ, EJ, se};
  return r;
}

// <sigma v> sqrt(mu) of the three cross-sections at kT (eV).
double ClosedForm(int k, double kT) {
  const double x = kT * keDurava;
  const double v = std::sqrt(8.0 * x / std::numbers::pi);  // times 1/sqrt(mu)
  switch (k) {
    case 0: return kSigma0 * v;
    case 1: return 2.0 * (kSlope / keDurava) * std::sqrt(8.0 / std::numbers::pi) * std::pow(x, 1.5);
    default: return kSigma0 * v * (1.0 + kThreshold / kT) * std::exp(-kThreshold / kT);
  }
}

TEST(RateCoefficients, MaxwellianAveragesMatchClosedForms) {
  Rates r = ThreeProcesses();
  std::ostringstream log;
  RatePreProcess(r, 0, 10000, log);
  for (int k = 0; k < 3; ++k)
    for (double kT : {1.0, 2.0, 10.0}) {
      const double want = ClosedForm(k, kT);
      EXPECT_NEAR(ScatterInterpNewP(r, 0, k, kT * kKelvinPerEV), want, 1e-4 * want) << "process " << k << " kT " << kT;
      EXPECT_NEAR(ScatterInterpPreProcessP(r, 0, k, kT), want, 1e-4 * want) << "process " << k << " kT " << kT;
    }
  EXPECT_NE(log.str().find("Processed rate coefficients for\nPIC species 1 Rate 3\n"), std::string::npos);
}

// The same closed forms from tables of a few rows each, as rate files give
// them (a constant cross-section at 0 and 300 eV): the rows are exact for
// the linear cross-sections between them, so the average must be too, at
// temperatures far below a row's spacing.
TEST(RateCoefficients, CoarseTablesAverageTheirInterpolatedCrossSections) {
  const std::vector<double> wide = {0.0, 300.0 * keDurava};
  const std::vector<double> step = {0.0, kThreshold * keDurava, kThreshold * keDurava, 300.0 * keDurava};
  Rates r;
  r.picRateValues = {{{kSigma0, kSigma0}, {0.0, kSlope * 300.0}, {0.0, 0.0, kSigma0, kSigma0}}};
  r.picRateEnergies = {{wide, wide, step}};
  for (int k = 0; k < 3; ++k)
    for (double kT : {0.5, 1.0, 2.0, 10.0}) {
      const double want = ClosedForm(k, kT);
      EXPECT_NEAR(ScatterInterpNewP(r, 0, k, kT * kKelvinPerEV), want, 1e-10 * want) << "process " << k << " kT " << kT;
    }
}

TEST(RateCoefficients, PreProcessedGridEdges) {
  Rates r = ThreeProcesses();
  std::ostringstream log;
  RatePreProcess(r, 0, 10000, log);
  ASSERT_EQ(r.picTableGrid.size(), 10000u);
  EXPECT_DOUBLE_EQ(r.picTableGrid.back(), 100.0);
  const auto& t = r.picRateTables[0][0];
  EXPECT_DOUBLE_EQ(ScatterInterpPreProcessP(r, 0, 0, 0.005), 0.5 * t[0]);  // linear towards zero
  EXPECT_DOUBLE_EQ(ScatterInterpPreProcessP(r, 0, 0, 150.0), t.back());
  EXPECT_NEAR(ScatterInterpPreProcessP(r, 0, 0, r.picTableGrid[37]), t[37], 1e-12 * t[37]);
  // The fluid grid is searched by the same arithmetic.
  r.fluidScattering = true;
  r.fluidInelasticEnergy = r.picInelasticEnergy;
  r.fluidRateValues = r.picRateValues;
  r.fluidRateEnergies = r.picRateEnergies;
  RatePreProcess(r, 1, 200, log);
  for (double T : {0.005, 0.7, 3.3, 99.0, 150.0})
    EXPECT_NEAR(ScatterInterpPreProcessF(r, 0, 1, T), ScatterInterpPreProcessP(r, 0, 1, T), 1e-12 * ScatterInterpPreProcessP(r, 0, 1, T));
}

TEST(RateCoefficients, CrossSectionLookup) {
  Rates r;
  r.picRateValues = {{{1.0, 3.0, 5.0}, {-1.0}, {}}};
  r.picRateEnergies = {{{1.0 * keDurava, 2.0 * keDurava, 4.0 * keDurava}, {0.0}, {}}};
  struct Case {
    int k;
    double E, sigma;
  } cases[] = {{0, 0.5, 1.0}, {0, 1.0, 1.0}, {0, 1.5, 2.0}, {0, 2.0, 3.0}, {0, 3.0, 4.0}, {0, 4.0, 5.0},
               {0, 9.0, 5.0}, {1, 7.0, -1.0}, {2, 1.0, 0.0}, {5, 1.0, 0.0}};
  for (const Case& c : cases) EXPECT_NEAR(ScatterInterp(r, 0, c.k, c.E), c.sigma, 1e-12) << c.k << " " << c.E;
  // One positive row: c E0^2 sigma0 exp(-E0 / kT), not zero.
  r.picRateValues[0][2] = {2.0};
  r.picRateEnergies[0][2] = {3.0 * keDurava};
  const double x = 2.0 * keDurava;
  EXPECT_NEAR(ScatterInterpNewP(r, 0, 2, 2.0 * kKelvinPerEV),
              std::sqrt(8.0 / std::numbers::pi) * std::pow(x, -1.5) * std::pow(3.0 * keDurava, 2) * 2.0 * std::exp(-1.5),
              1e-9 * ScatterInterpNewP(r, 0, 2, 2.0 * kKelvinPerEV));
}

}  // namespace
}  // namespace tarrow
