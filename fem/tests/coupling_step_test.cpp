// Coupling state across a field step of the solver on a hand-built root
// object: the surface current assembly's first-pass flag ends with the first
// solve, with or without incident fields.
#include <gtest/gtest.h>

#include "fem/tests/RootCase.h"

namespace {

using namespace fieldtest;

TEST(CouplingStep, TheFirstSolveOfAnyRunEndsTheSurfaceFirstPass) {
  InDirectory dir("coupling_first_pass");
  RootCase c;
  c.Build(2, [](double, double, double) { return 0; }, {{1.0, 0.0}});
  c.SetUp();
  EXPECT_TRUE(c.fa.forceFirstPass);
  c.fa.GeneralPotentialSolve(1e-6);
  ASSERT_EQ(c.fa.failure, "");
  EXPECT_FALSE(c.fa.forceFirstPass);
}

}  // namespace
