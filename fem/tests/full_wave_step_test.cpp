// Full-wave field steps on a hand-built root object over 1-4 ranks: the
// potential solve, then the A-V solve, their order in the log, the fields
// they hand on, and the vector potential of an initial-value file.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>

#include "fem/tests/RootCase.h"

namespace {

using namespace fieldtest;

const auto kOneBody = [](double, double, double) { return 0; };

// The capacitor case with full wave on: V fixed on the plates in both solves,
// no vector boundaries.
void FullWaveCase(RootCase& c, double high) {
  c.Build(3, kOneBody, {{3.0, 1e-9}}, 0.0, high);
  testlayout::BuildLayout(c.r, c.tm, 4, 3);  // as the mesh set-up does for full wave
  c.r.fullWave = true;
  // The A-V block couples rows of very different size: a relative residual
  // of 1e-13 is out of reach in double precision.
  c.r.tolerance = 1e-10;
  c.r.intervalDt = {1e-9};
  c.r.lambdaPositions = {c.r.dirichletPositions.begin(), c.r.dirichletPositions.end()};
  c.r.vectorDirichletNodes.assign(3, {});
  c.r.vectorDirichletPositions.assign(3, {});
  c.r.vectorDirichletValues.assign(3, {});
}

TEST(FullWaveStep, PotentialThenAVSolveAndTheFieldsTheyHandOn) {
  for (double high : {0.0, 1.0}) {
    SCOPED_TRACE(high);
    InDirectory dir(high == 0.0 ? "full_wave_zero" : "full_wave_plates");
    RootCase c;
    FullWaveCase(c, high);
    c.SetUp();
    ASSERT_EQ(c.fa.status.message(), "");
    std::ostringstream log;
    std::ostream* saved = kGCout;
    kGCout = &log;
    for (int k = 0; k < 2; ++k) {
      c.fa.GeneralPotentialSolve(1e-9);
      ASSERT_EQ(c.fa.status.message(), "") << log.str();
    }
    kGCout = saved;
    const std::string text = log.str();
    const auto first = text.find("Starting Potential Solver (AV-Phi)");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("Starting A-V Solver", first), std::string::npos);
    const auto& fa = c.fa;
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      EXPECT_NEAR(c.Own(fa.potential, p), high * c.Z(p), 1e-9);
      for (std::size_t j = 0; j < 3; ++j) {
        const double e = c.Own(fa.gradPotential[j], p) - (c.Own(fa.aField[j], p) - c.Own(fa.aFieldOld[j], p)) / fa.dt;
        EXPECT_NEAR(c.Own(fa.eField[j], p), e, 1e-9 * (1 + std::abs(e)));
        EXPECT_TRUE(std::isfinite(c.Own(fa.bField[j], p)));
        if (high == 0.0) {  // nothing drives the fields
          EXPECT_EQ(c.Own(fa.aField[j], p), 0.0);
          EXPECT_EQ(c.Own(fa.bField[j], p), 0.0);
          EXPECT_NEAR(c.Own(fa.eField[j], p), 0.0, 1e-12);
        }
      }
    }
  }
}

// An initial field equal to minus the gradient of the initial potential needs
// no vector potential, at partition boundaries too.
TEST(FullWaveStep, InitialFieldOfThePotentialGivesNoVectorPotential) {
  InDirectory dir("full_wave_initial");
  RootCase c;
  FullWaveCase(c, 1.0);
  std::ostringstream f;
  f << std::setprecision(17);
  for (const auto& x : c.r.meshNodeCoords) f << x[0] << ' ' << x[1] << ' ' << x[2] << ' ' << x[2] << " 0 0 -1\n";
  dir.Write("fem_initial.dat", f.str());
  const bool savedElmer = kElmerOut;
  kElmerOut = false;
  c.SetUp();
  kElmerOut = savedElmer;
  ASSERT_EQ(c.fa.status.message(), "");
  ASSERT_TRUE(c.fa.initialValues);
  for (std::size_t p = 0; p < c.Owned().size(); ++p)
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(c.Own(c.fa.aField[j], p), 0.0, 1e-20) << "node " << c.Owned()[p];
  // Ghosts hold their owners' values.
  for (std::size_t r = 0; r < c.fa.aField[2].slots.size(); ++r)
    for (double v : c.fa.aField[2].slots[r]) EXPECT_NEAR(v, 0.0, 1e-20);
}

}  // namespace
