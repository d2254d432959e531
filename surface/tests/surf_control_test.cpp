// The boundary potentials the controller answers the field solver with:
// 0 before set-up, and no other group's potential for an unknown boundary.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/tests/CoreTestSupport.h"
#include "surface/SurfControl.h"

namespace {

TEST(SurfPotential, ZeroBeforeSetUpAndAStopForAnUnknownBoundary) {
  coretest::CapturedLog log;
  tarrow::SurfControl c;
  c.boundaryPotentials = {-120.0, 35.0};
  c.groupIndex = {{0, 0}, {4, 1}};
  int key = 4;
  EXPECT_EQ(c.SurfPotential(&key), 0.0);
  c.initialised = true;
  EXPECT_EQ(c.SurfPotential(&key), 35.0);
  key = 2;
  EXPECT_THROW(c.SurfPotential(&key), std::runtime_error) << "no other group's potential, nor 0 V";
  EXPECT_EQ(c.groupIndex.count(2), 0u);  // the look-up adds no entry
}

}  // namespace
