// The field solver's state as constructed, before any set-up.
#include <gtest/gtest.h>

#include "fem/FemAll.h"

namespace {

TEST(FemState, FreshObjectHoldsTheConstructorValues) {
  const tarrow::FemAll f;
  EXPECT_EQ(f.theta, 0.5);
  EXPECT_EQ(f.subStepDt, 1e-9);
  EXPECT_EQ(f.efieldVariant, 1);
  EXPECT_EQ(f.surfaceSlopeWeights[0], 1.0);
  EXPECT_EQ(f.surfaceSlopeWeights[1], 1.0);
  for (const tarrow::MatrixConfig* r : {&f.potentialConfig, &f.recoveryConfig, &f.fullWaveConfig, &f.efieldConfig}) {
    EXPECT_TRUE(r->needsBuild);
    EXPECT_TRUE(r->ownBoundaryList);
    EXPECT_EQ(r->components, 1);
    EXPECT_EQ(r->layout, 0);
    EXPECT_FALSE(r->potentialForm || r->adaptiveForm || r->nonlinearForm || r->barometricForm || r->ecsimForm ||
                 r->efieldForm || r->efieldMoverForm || r->efieldBackgroundForm || r->cclfForm || r->recoveryForm ||
                 r->fullWaveForm);
    EXPECT_EQ(r->solution, nullptr);
  }
}

}  // namespace
