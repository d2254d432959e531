// The step table (geometric growth to a cap) and the step regulation (limits
// on the change of a potential, the rate rule, the guarded denominators).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "surface/SurfacePotentials.h"

namespace {

using tarrow::SurfacePotentials;

TEST(StepTable, GeometricStretchesCappedAndAppended) {
  SurfacePotentials s;
  ASSERT_EQ(s.MapTimesteps(1e-3, 10, 4, 40).message(), "");
  EXPECT_EQ(s.stepTable, (std::vector<double>{10, 10, 10, 10})) << "every step at the cap";

  s.stepTable.clear();
  ASSERT_EQ(s.MapTimesteps(1, 1e6, 10, 1023).message(), "");
  ASSERT_EQ(s.stepTable.size(), 10u);
  for (std::size_t k = 0; k < 10; ++k) EXPECT_NEAR(s.stepTable[k], std::ldexp(1.0, static_cast<int>(k)), 1e-5 * (1 << k));
  EXPECT_NEAR(std::accumulate(s.stepTable.begin(), s.stepTable.end(), 0.0), 1023, 1e-3) << "they cover the duration";

  // Geometric steps, then capped ones: the growth reaches the cap.
  s.stepTable.clear();
  ASSERT_EQ(s.MapTimesteps(1e-3, 1, 20, 10).message(), "");
  ASSERT_EQ(s.stepTable.size(), 20u);
  EXPECT_EQ(s.stepTable.back(), 1.0);
  EXPECT_NEAR(std::accumulate(s.stepTable.begin(), s.stepTable.end(), 0.0), 10, 1e-5);
  for (std::size_t k = 1; k < 20; ++k) EXPECT_GE(s.stepTable[k], s.stepTable[k - 1]) << k;

  s.stepTable.clear();
  EXPECT_EQ(s.MapTimesteps(5, 1, 0, 3).message(), "");
  EXPECT_TRUE(s.stepTable.empty()) << "no steps asked";

  const std::string why = s.MapTimesteps(1, 10, 1, 5).message();
  EXPECT_NE(why.find("1 steps over 5 s, from a first step of 1 s capped at 10 s"), std::string::npos) << why;
  EXPECT_TRUE(s.stepTable.empty()) << "a mapping without solution appends nothing";

  ASSERT_EQ(s.MapTimesteps(1, 10, 2, 20).message(), "");
  ASSERT_EQ(s.MapTimesteps(0.5, 10, 3, 30).message(), "");
  EXPECT_EQ(s.stepTable, (std::vector<double>{10, 10, 10, 10, 10})) << "appended in call order";
}

// A solver of N dielectric elements whose step started at `start` (the step
// before at `before`) and proposes `proposed`.
struct Regulated : SurfacePotentials {
  Regulated(int N, double start, double before, double proposed) {
    dielectricNodes.resize(static_cast<std::size_t>(N));
    potentialsOld.assign(static_cast<std::size_t>(N) + 1, start);
    potentialsOld2.assign(potentialsOld.size(), before);
    potentials.assign(potentialsOld.size(), start + proposed);
  }
  ~Regulated() { kStableLevel = 1; }
};

TEST(StepRegulation, LimitsByStartPotentialLevelAndRate) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Row {
    int level;
    double dt, start, before, proposed;
    double expected;  // the change left
    bool unclamped;   // Regulate's verdict
  } rows[] = {
      {1, 0.5, -100, -100, 150, 100, false},     // back to 0 V
      {1, 0.5, -100, -100, -2500, -2000, false},
      {1, 0.5, -100, -100, 80, 80, true},
      {1, 0.5, -10, -10, 25, 20, false},         // exactly -10
      {1, 0.5, -3, -3, 6, 5, false},
      {1, 0.5, 7, 7, 3, 1, false},
      {1, 0.5, 7, 7, -60, -50, false},
      {1, 0.5, 2, 2, -49, -49, true},
      {1, 10, -20, -20 - 1e9, -15000, -15000, true},  // above 1 s the lower limit is -2000 dt
      {1, 10, -20, -10, -500, -100, true},        // rate: ten times the step before
      {1, 10, -20, -10, 50, 20, false},           // rate first, then the limit
      {2, 0.5, -20, -20, -15000, -15000, true},
      {2, 0.5, -20, -20, -25000, -20000, false},
      {2, 0.5, 3, 3, -60, -50, false},
      {3, 0.5, 7, 7, 400, 400, true},
      {1, 0.5, -3, -3, nan, 0, true},             // no change
      {1, 0.5, -3, -3, inf, 0, false},            // an infinite change stays put
  };
  for (const Row& r : rows) {
    SurfacePotentials::kStableLevel = r.level;
    Regulated s(2, r.start, r.before, r.proposed);
    double dt = r.dt;
    EXPECT_EQ(s.Regulate(dt, 20), r.unclamped) << r.level << ' ' << r.start << ' ' << r.proposed;
    for (const double p : s.potentials) EXPECT_NEAR(p - r.start, r.expected, 1e-9) << r.start << ' ' << r.proposed;
    // The chassis change before it is applied: the same limits, except a
    // lower limit of -2000 whatever the step.
    Regulated g(0, r.start, r.before, 0.0);
    const double limited = g.RegulateG(r.proposed, dt);
    const double expected = r.level == 1 && r.dt > 1 ? std::max(r.expected, -2000.0) : r.expected;
    if (!std::isinf(r.proposed)) {
      EXPECT_NEAR(limited, expected, 1e-9) << "RegulateG " << r.proposed;
    }
  }
  SurfacePotentials::kStableLevel = 1;
}

TEST(StepRegulation, AFirstAttemptStopsAtTheFirstLimitUnclamped) {
  Regulated s(2, 0.0, 0.0, 3.0);
  s.potentials[0] = 9.0;   // breaks its limit of 5
  s.potentials[1] = 12.0;  // and this one
  double dt = 0.5;
  EXPECT_FALSE(s.Regulate(dt, 1));
  EXPECT_EQ(s.potentials, (std::vector<double>{9.0, 12.0, 3.0})) << "nothing clamped";
  EXPECT_FALSE(s.Regulate(dt, 2));
  EXPECT_EQ(s.potentials, (std::vector<double>{5.0, 5.0, 3.0}));
}

TEST(StepRegulation, DenominatorsKeptOffZero) {
  Regulated s(1, 0.0, 0.0, 0.0);
  s.capDiagonal = {1.0, 2.0};
  s.capToChassis = {-0.5, 0.0};
  s.capFromChassis = {-0.5, 0.0};
  s.diagonalDerivative = {1.005, 0.0};
  s.currents = {0.0, 0.0};
  s.jacobian = {{0.0, 0.0}, {0.0, 0.0}};
  double dt = 1.0;
  const std::vector<double> b = {1.0, 0.0};
  // dt D = 1.005 becomes 1.01: 1 / (1 - 1.01).
  EXPECT_NEAR(s.DeltaPhiI2(0.0, dt, 0, b), 1.0 / -0.01, 1e-9);
  s.diagonalDerivative = {0.5, 0.0};
  EXPECT_NEAR(s.DeltaPhiI2(0.0, dt, 0, b), 1.0 / 0.5, 1e-12) << "outside the band: unguarded";
  // The chassis: dt D(N) = 2.5 C(N, N) is held at 0.99 C(N, N).
  s.diagonalDerivative = {0.0, 5.0};
  s.currents = {0.0, 1.0};
  // The chassis factor S / D_c = 12.5 is held at 0.99 too.
  EXPECT_NEAR(s.DeltaPhiC(dt), 1.0 / (2.0 - 0.99 * 2.0) / (1.0 - 0.99), 1e-6);
}

}  // namespace
