// Coupling state across field steps of the solver on a hand-built root
// object: the surface current assembly's first-pass flag ends with the first
// solve, with or without incident fields; a circuit boundary is exchanged
// with the engine before every solve and held at the engine's output.
#include <gtest/gtest.h>

#include <cmath>

#include "fem/tests/CircuitPlate.h"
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
  ASSERT_EQ(c.fa.status.message(), "");
  EXPECT_FALSE(c.fa.forceFirstPass);
}

// A recording stand-in for the circuit engine: what each synchronisation
// was handed, and a probe of 10 V times the call's number on boundary 1.
struct EngineCall {
  double time, step, potential, current;
};
std::vector<EngineCall> gCalls;

tarrow::RunStatus FakeEngine(ReadNew& r, double time, double step) {
  gCalls.push_back({time, step, r.circuitBoundaryPotentials.at(1), r.circuitBoundaryCurrents.at(1)});
  r.circuitProbeValues.assign(3, 0.0);
  r.circuitProbeValues[1] = 10.0 * static_cast<double>(gCalls.size());
  return {};
}

// The engine sees, before each solve, the plate's mean potential and its
// conduction current sigma A V / d left by the solve before (its own last
// output), and the solve then holds the plate at the output just returned.
TEST(CouplingStep, ACircuitBoundaryIsExchangedBeforeEverySolveAndHeldAtTheEnginesOutput) {
  InDirectory dir("coupling_circuit");
  RootCase c;
  const double sigma = 2e-3, dt = 1e-6;
  CircuitCase(c, sigma);
  c.r.circuitBoundary = FakeEngine;
  gCalls.clear();
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  const double t0 = c.fa.time;
  for (int k = 1; k <= 3; ++k) {
    c.fa.GeneralPotentialSolve(dt);
    ASSERT_EQ(c.fa.status.message(), "");
    ASSERT_EQ(gCalls.size(), static_cast<std::size_t>(k));
    const EngineCall& call = gCalls.back();
    EXPECT_DOUBLE_EQ(call.time, t0 + k * dt);
    EXPECT_EQ(call.step, dt);
    const double before = 10.0 * (k - 1);
    EXPECT_NEAR(call.potential, before, 1e-9) << "call " << k;
    EXPECT_NEAR(call.current, sigma * 1.0 * before / 1.0, 1e-9 * sigma * 10) << "call " << k;
    const double plate = 10.0 * k;
    for (std::size_t p = 0; p < c.Owned().size(); ++p)
      EXPECT_NEAR(c.Own(c.fa.potential, p), plate * c.Z(p), 1e-9 * plate) << "node " << c.Owned()[p] + 1;
  }
}

TEST(CouplingStep, ACircuitCaseWithoutItsEngineStopsBeforeTheSolve) {
  InDirectory dir("coupling_no_engine");
  RootCase c;
  CircuitCase(c, 1e-3);
  c.r.circuitLine = {14, "Boundary 2 = net.cir V1 v(out) I1 Null Null Null"};
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  const auto before = c.fa.potential.slots;
  c.fa.GeneralPotentialSolve(1e-6);
  EXPECT_EQ(c.fa.status.message(),
            "Error in the circuit model of durava.call line 14 (\"Boundary 2 = net.cir V1 v(out) I1 Null Null "
            "Null\"): no circuit engine was set up for it");
  EXPECT_EQ(c.fa.potential.slots, before);
}

}  // namespace
