// Operations on the material and element records: the triboelectric table,
// the charge a transported particle leaves, the one-term range law, the fit
// of the form-1 yield scale against an independent search for the yield's
// peak, the parameter checks, and the backscatter peak scan.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "surface/MeshInitialize.h"
#include "surface/NumericalIntegrator.h"

namespace {

using coretest::CapturedLog;
using tarrow::MeshInitialize;
using tarrow::NumericalIntegrator;

PROPERTY Aluminium() {
  PROPERTY p;
  p.name = "Al";
  p.atomicNumber = 13.0;
  p.density = 2700.0;
  p.deltaMax = 0.97;
  p.eMax = 0.3;
  p.range1 = -1.0;
  p.protonYield = 0.244;
  p.protonMax = 230.0;
  return p;
}

struct SeyForm {
  explicit SeyForm(int f) : saved(MeshInitialize::kSEYForm) { MeshInitialize::kSEYForm = f; }
  ~SeyForm() { MeshInitialize::kSEYForm = saved; }
  int saved;
};

TEST(TriboFunc, InterpolatesHoldsItsEndsAndFallsBack) {
  PROPERTY p;
  p.triboValue = 7.0;
  EXPECT_EQ(p.TriboFunc(3.0), 7.0);  // no table
  p.hasTriboTable = true;
  EXPECT_EQ(p.TriboFunc(3.0), 7.0);  // flag without rows
  p.triboTable = {{0.0, 1.0}, {10.0, 3.0}};
  EXPECT_DOUBLE_EQ(p.TriboFunc(5.0), 2.0);
  EXPECT_DOUBLE_EQ(p.TriboFunc(-1.0), 1.0);
  EXPECT_DOUBLE_EQ(p.TriboFunc(20.0), 3.0);
  p.triboTable = {{4.0, 9.0}};
  for (double t : {-5.0, 4.0, 50.0}) EXPECT_EQ(p.TriboFunc(t), 9.0);
}

TEST(ScaleOff, RoundsHalvesAwayFromZero) {
  EXPECT_DOUBLE_EQ(ScaleOff(2.5e-5, 1e-5), 3e-5);
  EXPECT_DOUBLE_EQ(ScaleOff(-2.5e-5, 1e-5), -3e-5);
  EXPECT_DOUBLE_EQ(ScaleOff(0.123456789, 1e-5), 0.12346);
}

class EnvT : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = MeshInitialize::kMaterialsEle;
    barrier = kPlumeBarrier;
    material = Aluminium();
    MeshInitialize m;
    m.FitYieldScale(material);
    MeshInitialize::kMaterialsEle = {&material};
  }
  void TearDown() override {
    MeshInitialize::kMaterialsEle = saved;
    kPlumeBarrier = barrier;
  }
  CapturedLog log;
  SeyForm form{1};
  PROPERTY material;
  std::vector<PROPERTY*> saved;
  bool barrier = true;
};

TEST_F(EnvT, TheBarrierShiftsTheEnergyByPotentialTimesCharge) {
  kPlumeBarrier = true;
  LPROPERTY at, ground;
  at.potential = -1000.0;
  // An electron crossing -1000 V keeps 1 keV less; a proton crossing +1000 V too.
  EXPECT_DOUBLE_EQ(at.EnvT(0.1, -1.0, 0), ground.EnvT(0.099, -1.0, 0));
  EXPECT_EQ(at.EnvT(0.0005, -1.0, 0), 0.0);
  at.potential = 1000.0;
  EXPECT_DOUBLE_EQ(at.EnvT(0.1, 1.0, 0), ground.EnvT(0.099, 1.0, 0));
  kPlumeBarrier = false;
  EXPECT_DOUBLE_EQ(at.EnvT(0.1, 1.0, 0), ground.EnvT(0.1, 1.0, 0));
}

TEST_F(EnvT, ChargesAboveTheLimitOrOfNoSignLeaveNothing) {
  kPlumeBarrier = false;
  LPROPERTY e;
  EXPECT_EQ(e.EnvT(0.6, -1.0, 0), 0.0);  // above maxEnergy 0.5 MeV
  EXPECT_EQ(e.EnvT(0.6, 1.0, 0), 0.0);
  EXPECT_EQ(e.EnvT(0.1, 0.0, 0), 0.0);
  e.maxEnergy = 1.0;
  EXPECT_NE(e.EnvT(0.6, -1.0, 0), 0.0);
  // A proton deposits its charge and the electrons it knocks out: more than
  // one elementary charge; an electron at the yield peak frees more than it brings.
  EXPECT_GT(e.EnvT(0.1, 1.0, 0), 1.0);
  EXPECT_GT(e.EnvT(0.0003, -1.0, 0), 0.0);
  EXPECT_LT(e.EnvT(0.4, -1.0, 0), 0.0);
}

TEST(AlphaSet, OneTermLawForAluminium) {
  CapturedLog log;
  SeyForm form(1);
  PROPERTY p = Aluminium();
  MeshInitialize m;
  m.materialsValid = true;
  m.AlphaSet(p);
  EXPECT_EQ(p.range1, 0.0);
  EXPECT_EQ(p.exponent1, 0.0);
  EXPECT_NEAR(p.exponent2, 1.772640, 1e-6);
  EXPECT_NEAR(p.range2, 278.8636, 1e-4);
  EXPECT_TRUE(log.Has("Exponential argument: 1.77264"));
  EXPECT_TRUE(log.Has("Range value: 278.86"));
  EXPECT_GT(p.seyScale, 0.0);
  EXPECT_TRUE(m.materialsValid);
}

// Peak of the escape curve (1 - exp(-alpha R)) / R' whose slope the fit
// zeroes, found by bisection on a central difference of the curve itself.
double PeakOfEscapeCurve(const PROPERTY& p, double lo, double hi) {
  const auto curve = [&](double E) {
    const double R = p.range1 * std::pow(E, p.exponent1) + p.range2 * std::pow(E, p.exponent2);
    const double dR = p.range1 * p.exponent1 * std::pow(E, p.exponent1 - 1.0) +
                      p.range2 * p.exponent2 * std::pow(E, p.exponent2 - 1.0);
    return -std::expm1(-p.seyScale * R) / dR;
  };
  for (int i = 0; i < 200 && hi - lo > 1e-14; ++i) {
    const double mid = 0.5 * (lo + hi), h = 1e-5 * mid;
    (curve(mid + h) > curve(mid - h) ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(AlphaSet, TheFittedScalePutsThePeakAtEmax) {
  CapturedLog log;
  SeyForm form(1);
  struct Case {
    double b1, q1, b2, q2, eMax;
  };
  for (const Case c : {Case{-1.0, 0, 0, 0, 0.3}, Case{50.0, 1.2, 100.0, 1.8, 0.5}, Case{0.0, 0.0, 60.0, 1.5, 0.15}}) {
    PROPERTY p = Aluminium();
    p.range1 = c.b1;
    p.exponent1 = c.q1;
    p.range2 = c.b2;
    p.exponent2 = c.q2;
    p.eMax = c.eMax;
    MeshInitialize m;
    m.materialsValid = true;
    m.AlphaSet(p);
    ASSERT_TRUE(m.materialsValid) << c.eMax;
    // The fit stops within 1e-10 keV of Emax at the midpoint of a bracket
    // 1e-10 keV wide; the difference quotient adds its own small shift.
    EXPECT_NEAR(PeakOfEscapeCurve(p, 0.01, 5.0), c.eMax, 5e-10) << "b2 " << c.b2;
    EXPECT_NEAR(NumericalIntegrator::SEYBaseDeform(p, c.eMax), p.deltaMax, 1e-12);
  }
}

// The checks themselves are the case reader's too (core materials test);
// here what a failed check does to the loader's material.
TEST(AlphaSet, AFailedCheckSilencesTheMaterialOnly) {
  SeyForm form(1);
  struct Case {
    double eMax, deltaMax, b1, q1, b2, q2;
    const char* message;
  };
  const Case cases[] = {
      {0.0, 1.0, 1, 1, 1, 1, "ERROR - BAD PARAMETERS: EMAX = 0"},
      {0.3, -2.0, 1, 1, 1, 1, "ERROR - BAD PARAMETERS: DMAX = -2"},
      {0.3, 1.0, 1, -1, 0, 1, "ERROR - BAD PARAMETERS: q1 = -1 b2 = 0"},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    PROPERTY p;
    p.eMax = c.eMax;
    p.deltaMax = c.deltaMax;
    p.range1 = c.b1;
    p.exponent1 = c.q1;
    p.range2 = c.b2;
    p.exponent2 = c.q2;
    p.seyScale = 5.0;
    MeshInitialize m;
    m.materialsValid = true;
    m.AlphaSet(p);
    EXPECT_EQ(log.str(), std::string(c.message) + "\n");
    EXPECT_EQ(p.deltaMax, 0.0);
    EXPECT_EQ(p.seyScale, 0.0);
    EXPECT_TRUE(m.materialsValid);
  }
}

TEST(AlphaSet, OnlyFormOneFitsAndAnUnreachablePeakFailsTheMaterials) {
  CapturedLog log;
  PROPERTY p = Aluminium();
  {
    SeyForm form(2);
    MeshInitialize m;
    m.AlphaSet(p);
    EXPECT_EQ(p.range1, -1.0);
    EXPECT_EQ(log.str(), "");
  }
  SeyForm form(1);
  p.eMax = 1e20;  // beyond the search bracket
  MeshInitialize m;
  m.materialsValid = true;
  m.AlphaSet(p);
  EXPECT_TRUE(log.Has("Bad SEY Fit for Material Al"));
  EXPECT_FALSE(m.materialsValid);
  EXPECT_NE(m.problem.find("Al"), std::string::npos);
}

// The largest isotropic backscatter over 0.1 .. 1000 keV in steps of 0.1,
// scanned here on its own.
double BackscatterPeak(double Z) {
  double best = -1.0, at = 0.0;
  for (int j = 0; j < 10000; ++j) {
    const double E = 0.1 * (j + 1);
    const double f = E >= 1.0 ? 1.0 : std::log(E / 0.05) / std::log(20.0);
    const double eta = f * (0.1 * std::exp(-E / 5.0) + 1.0 - std::pow(2.0 / 2.71828, 0.037 * Z));
    const double l = std::log(eta);
    const double B = eta > 0.0 ? std::fabs(2.0 * (1.0 - (1.0 - l) * eta) / (l * l)) : 0.0;
    if (B > best) best = B, at = E;
  }
  return at;
}

TEST(BSDSet, PeakOfTheScan) {
  for (double Z : {1.0, 6.0, 13.0, 29.0, 79.0}) {
    PROPERTY p;
    p.atomicNumber = Z;
    MeshInitialize::BSDSet(p);
    EXPECT_NEAR(p.backscatterPeakEnergy, BackscatterPeak(Z), 1e-9) << Z;
    EXPECT_GE(p.backscatterPeakEnergy, 0.1);
    EXPECT_LE(p.backscatterPeakEnergy, 1000.0);
  }
}

TEST(UpdateProperty, CopiesThenFitsAndScans) {
  CapturedLog log;
  SeyForm form(1);
  PROPERTY target;
  const PROPERTY source = Aluminium();
  MeshInitialize m;
  m.UpdateProperty(target, source);
  EXPECT_EQ(target.name, "Al");
  EXPECT_EQ(target.range1, 0.0);
  EXPECT_GT(target.seyScale, 0.0);
  EXPECT_GT(target.backscatterPeakEnergy, 0.0);
  EXPECT_EQ(source.range1, -1.0);
}

}  // namespace
