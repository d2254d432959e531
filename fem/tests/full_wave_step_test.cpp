// Full-wave field steps on a hand-built root object over 1-4 ranks: the
// potential solve, then the A-V solve, their order in the log, the fields
// they hand on, the vector potential of an initial-value file, the plates at
// engineering scale and a current between them, and the steps of the
// particle model.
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
  c.FullWave(1e-9);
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

// Plates 4 x 4 x 4 cubes of side `length` apart at 0 and 100 V, full wave on,
// no vector boundaries unless `fixAx` (Ax = 0 on both plates), a uniform
// current density `current` along x.
void PlateCase(RootCase& c, double length, double dt, double epsR, double sigma, double current, bool fixAx) {
  c.Build(4, kOneBody, {{epsR, sigma}}, 0.0, 100.0, true, length);
  c.FullWave(dt);
  c.r.tolerance = 1e-8;
  if (fixAx) {
    c.r.vectorDirichletNodes[0] = c.r.dirichletNodes;
    c.r.vectorDirichletPositions[0] = c.r.dirichletPositions;
    c.r.vectorDirichletValues[0].assign(c.r.dirichletNodes.size(), 0.0);
  }
  if (current != 0.0) {
    c.r.elementCurrentSource.clear();
    for (double j : {current, 0.0, 0.0}) c.r.elementCurrentSource.push_back(PerElement(c.r, c.r, [j](int) { return j; }));
  }
  c.SetUp();
}

void Steps(RootCase& c, int steps, double dt) {
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  for (int k = 0; k < steps && c.fa.status.ok(); ++k) c.fa.GeneralPotentialSolve(dt);
  kGCout = saved;
}

// From the quasi-static scale to the scale of the wave: under a constant
// drive the field is V / d and B and A are 0, each to the solver tolerance.
TEST(FullWaveStep, PlatesKeepTheQuasiStaticFieldAtEveryScale) {
  constexpr double kC = 299792458.0, kTol = 1e-7;
  struct Row {
    double length, dt, epsR, sigma;
  };
  for (const Row& row : {Row{1e-3, 1e-6, 1, 0}, Row{1.0, 1e-6, 1, 0}, Row{1e-3, 1e-9, 1, 0}, Row{0.1, 1e-8, 1, 0},
                         Row{1.0, 1e-9, 1, 0}, Row{1e-3, 1e-6, 3, 1e-10}}) {
    SCOPED_TRACE(testing::Message() << row.length << " m, " << row.dt << " s, eps_r " << row.epsR << ", sigma "
                                    << row.sigma);
    InDirectory dir("plates");
    RootCase c;
    PlateCase(c, row.length, row.dt, row.epsR, row.sigma, 0.0, false);
    Steps(c, 3, row.dt);
    ASSERT_EQ(c.fa.status.message(), "");
    const double E = 100.0 / row.length;
    const auto& fa = c.fa;
    for (std::size_t p = 0; p < c.Owned().size(); ++p)
      for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(c.Own(fa.eField[j], p), j == 2 ? -E : 0.0, kTol * E) << "node " << c.Owned()[p];
        EXPECT_NEAR(kC * c.Own(fa.bField[j], p), 0.0, kTol * E);
        EXPECT_NEAR(c.Own(fa.aField[j], p), 0.0, kTol * E * row.dt);
      }
  }
}

// A current along the plates: with Ax = 0 on them A is the magnetostatic
// mu0 J z (d - z) / 2, which linear elements take exactly at the nodes here;
// without fixed A rows the natural sides hold no field of a net current, and
// A is 0.
TEST(FullWaveStep, ACurrentAlongThePlatesGivesTheMagnetostaticPotential) {
  constexpr double kMu0 = 1.25663706212e-06, kJ = 2.0;
  struct Row {
    double length, dt;
    bool fixAx;
    double tolerance;  // relative: the inertia eps d2A/dt2 is (h / c dt)^2 of the rest
  };
  for (const Row& row : {Row{1e-3, 1e-6, true, 1e-7}, Row{1.0, 1e-6, true, 1e-5}, Row{1e-3, 1e-6, false, 1e-7}}) {
    SCOPED_TRACE(testing::Message() << row.length << " m, " << row.dt << " s" << (row.fixAx ? ", Ax fixed" : ""));
    InDirectory dir("current");
    RootCase c;
    PlateCase(c, row.length, row.dt, 1.0, 0.0, kJ, row.fixAx);
    Steps(c, 3, row.dt);
    ASSERT_EQ(c.fa.status.message(), "");
    const double d = row.length, peak = kMu0 * kJ * d * d / 8;
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      const double z = c.Z(p);
      const double expect = row.fixAx ? kMu0 * kJ * z * (d - z) / 2 : 0.0;
      EXPECT_NEAR(c.Own(c.fa.aField[0], p), expect, row.tolerance * peak) << "node " << c.Owned()[p];
      for (std::size_t j : {1, 2}) EXPECT_NEAR(c.Own(c.fa.aField[j], p), 0.0, row.tolerance * peak);
      if (!row.fixAx) {
        for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(c.Own(c.fa.bField[j], p), 0.0, row.tolerance * kMu0 * kJ * d);
      }
    }
  }
}

// Under the particle model the steps come from its field iteration, and the
// mover writes E and B in between: the A-V solve still takes A and its
// history from aField alone, shaped on the node layout on every rank, and
// gives the A of the same case without particles.
TEST(FullWaveStep, UnderTheParticleModelTheSolveReadsOnlyTheVectorPotential) {
  constexpr double kMu0 = 1.25663706212e-06, kJ = 2.0, kLength = 1e-3, kDt = 1e-6;
  InDirectory dir("particles");
  RootCase c;
  c.r.picEnabled = true;
  PlateCase(c, kLength, kDt, 1.0, 0.0, kJ, true);
  ASSERT_EQ(c.fa.status.message(), "");
  const init_parvector& nodes = c.r.layouts.at(static_cast<std::size_t>(c.r.nodeLayout));
  for (int k = 0; k < 3; ++k) {
    // The faked particle step: the mover's push leaves fields of its own.
    for (auto* set : {&c.fa.eField, &c.fa.bField})
      for (auto& v : *set)
        for (auto& slot : v.slots) std::fill(slot.begin(), slot.end(), 1e3 * (k + 1));
    c.Step(kDt);
    ASSERT_EQ(c.fa.status.message(), "") << "step " << k;
    for (const auto* set : {&c.fa.aField, &c.fa.aFieldOld, &c.fa.aFieldOlder}) {
      ASSERT_EQ(set->size(), 3u);
      for (const auto& v : *set) {
        ASSERT_EQ(v.slots.size(), nodes.slotMaps.size());
        for (std::size_t r = 0; r < v.slots.size(); ++r) EXPECT_EQ(v.slots[r].size(), nodes.slotMaps[r].size());
      }
    }
  }
  const double peak = kMu0 * kJ * kLength * kLength / 8;
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    const double z = c.Z(p);
    EXPECT_NEAR(c.Own(c.fa.aField[0], p), kMu0 * kJ * z * (kLength - z) / 2, 1e-7 * peak) << "node " << c.Owned()[p];
    EXPECT_NEAR(c.Own(c.fa.eField[2], p), -100.0 / kLength, 1e-7 * 100.0 / kLength);
  }
}

}  // namespace
