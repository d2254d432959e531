// The sheath's equal-sub-step driver against PICSolve called by hand.
#include <gtest/gtest.h>

#include <limits>

#include "plasma/Sheath.h"
#include "plasma/tests/SheathFixture.h"

namespace tarrow {
namespace {

// Equal sub-steps: the same particles as PICSolve called by hand with the
// step the quotient gives, from the same draws.
TEST(SheathEqualSubSteps, IntervalSplitsIntoWholeSubStepsAndABadQuotientIsOneStep) {
  struct Row {
    double subStepsPerInterval;  // StepInterval / SubStep
    int steps;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {{2.5, 2}, {3.0, 3}, {0.4, 1}, {1.0, 1}, {std::numeric_limits<double>::infinity(), 1}, {nan, 1}};
  test::SheathPlasma p;
  p.budget = 200;
  p.interior = 5;
  const double dt = 0.05 / test::PlasmaFrequency(p);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.subStepsPerInterval);
    KeyedDraws a(7), b(7);
    ONEDPIC driven = test::KineticSheath(p, a, dt), byHand = test::KineticSheath(p, b, dt);
    test::SetStep(driven, p, dt);
    test::SetStep(byHand, p, dt);
    driven.SubStep = dt / r.subStepsPerInterval;  // inf: SubStep 0
    driven.PICIterate();
    for (int i = 0; i < r.steps; ++i) byHand.PICSolve(dt / r.steps);
    EXPECT_EQ(driven.ParticleCount, byHand.ParticleCount);
    EXPECT_EQ(driven.ParticlePosition, byHand.ParticlePosition);
    EXPECT_EQ(driven.ParticleVelocityX, byHand.ParticleVelocityX);
  }
  ONEDPIC empty;
  empty.PICIterate2();
  empty.PICIterate3();
  empty.Propagate(1.0);
  EXPECT_EQ(empty.ParticleCount, 0u);
}

}  // namespace
}  // namespace tarrow
