// The plume source: its control file, the point sources it adds to the
// General Particle Source, and what those sources emit, checked against the
// description's tables with rotations of the test's own.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "G4Event.hh"
#include "G4GeneralParticleSource.hh"
#include "G4ParticleDefinition.hh"
#include "G4PrimaryParticle.hh"
#include "G4PrimaryVertex.hh"
#include "Randomize.hh"
#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "transport/Plume.h"
#include "transport/PlumeRun.h"
#include "transport/VoskPrimaryGeneratorAction.h"
#include "transport/tests/ActionHarness.h"
#include "transport/tests/PlumeFiles.h"

namespace {

using plumetest::Control;
using plumetest::Description;
using Vec = std::array<double, 3>;

Description OneCell() {
  Description d;
  d.radii = {1.0};
  d.thetas = {0.5};
  d.mainDensity = {1.0};
  d.mainVelocity = {0, 0, 20000};
  return d;
}

// gamma - 1 by its series, for the thruster speeds of these tests.
double Kinetic(double beta) {
  const double b2 = beta * beta;
  return 0.5 * b2 * (1 + 0.75 * b2 + 0.625 * b2 * b2);
}

struct Built {
  std::unique_ptr<Plume> plume;
  std::string log;
};

Built Build(const Control& c, const Description& d) {
  c.Write();
  d.Write();
  std::ostringstream log;
  Built b{std::make_unique<Plume>("plume_spectrum.dat", log), ""};
  b.log = log.str();
  return b;
}

TEST(PlumeControl, ValuesAreReadAndTheOriginStoredInMillimetres) {
  coretest::ScratchDir folder;
  Control c;
  c.beamOn = "500 events, extra words";
  c.origin = "1 2 3";
  c.orientation = "0.25 -1.5";
  c.a = "131";
  c.excitation = "0.5";
  Plume::kIonScaleFactor = 0;
  const Built b = Build(c, OneCell());
  ASSERT_EQ(b.plume->failure, "");
  EXPECT_EQ(Plume::kBeamOn, 500);
  EXPECT_EQ(b.plume->atomicNumber, 54);
  EXPECT_EQ(b.plume->massNumber, 131);
  EXPECT_DOUBLE_EQ(b.plume->restEnergy, 131 * 931.5);
  EXPECT_EQ(b.plume->origin, (std::array<double, 3>{1000, 2000, 3000}));
  EXPECT_EQ(b.plume->orientation, (std::array<double, 2>{0.25, -1.5}));
  EXPECT_EQ(Plume::kIonScaleFactor, 1.0);  // no ion current in the description
  EXPECT_NE(b.log.find("\n******************************\nPlume XML File: plume.xml\nPlume beamOn Statistics: 500\n"
                       "Plume Atomic Number: 54\nPlume Atomic Mass: 131\nPlume Excitation Energy: 0.5\n"
                       "Thruster Origin: 1 2 3\nThruster Orientation: 0.25 -1.5\n"),
            std::string::npos)
      << b.log;
  EXPECT_EQ(b.plume->radii, std::vector<double>{1000.0});

  Description withCurrent = OneCell();
  withCurrent.ionCurrent = 0.75;
  EXPECT_EQ(Build(Control{}, withCurrent).plume->failure, "");
  EXPECT_EQ(Plume::kIonScaleFactor, 0.75);
}

TEST(PlumeControl, BrokenInputIsRefusedNamingFileAndLine) {
  coretest::ScratchDir folder;
  struct Case {
    Control control;
    Description description;
    std::string failure;
  };
  auto with = [](auto change) {
    Control c;
    change(c);
    return c;
  };
  Description zeroDensity = OneCell();
  zeroDensity.mainDensity = {0.0};
  Description still = OneCell();
  still.mainVelocity = {0, 0, 0};
  Description shortTable = OneCell();
  shortTable.mainVelocity = {0, 0};
  const Case cases[] = {
      {with([](Control& c) { c.beamOn = "many"; }), OneCell(),
       "plume_spectrum.dat:5: the word \"many\" is not an integer (the events per plume run)"},
      {with([](Control& c) { c.beamOn = "0"; }), OneCell(), "plume_spectrum.dat:5: the events per plume run must be above 0, not 0"},
      {with([](Control& c) { c.a = "1.5"; }), OneCell(),
       "plume_spectrum.dat:11: the word \"1.5\" is not an integer (the mass number)"},
      {with([](Control& c) { c.a = "0"; }), OneCell(), "plume_spectrum.dat:11: the mass number must be at least 1, not 0"},
      {with([](Control& c) { c.excitation = "1,5"; }), OneCell(),
       "plume_spectrum.dat:14: the word \"1,5\" is not a finite number (the excitation energy)"},
      {with([](Control& c) { c.excitation = "-0.1"; }), OneCell(),
       "plume_spectrum.dat:14: the excitation energy must not be negative"},
      {with([](Control& c) { c.origin = "1 2"; }), OneCell(),
       "plume_spectrum.dat:17: the thruster origin x y z (m) needs 3 values"},
      {with([](Control& c) { c.lines = 19; }), OneCell(),
       "plume_spectrum.dat:20: missing: the line of the thruster orientation a b (radians)"},
      {with([](Control& c) { c.description = "absent.xml"; }), OneCell(),
       "plume_spectrum.dat:2: the plume description absent.xml does not exist"},
      {Control{}, shortTable, "plume.xml:6: velocity table has 2 values, the grid needs 3"},
      {Control{}, zeroDensity, "plume.xml: no plume source: no cell has both a positive density and a velocity "
                               "between 0 and the speed of light"},
      {Control{}, still, "plume.xml: no plume source: no cell has both a positive density and a velocity "
                         "between 0 and the speed of light"},
  };
  for (const Case& c : cases) EXPECT_EQ(Build(c.control, c.description).plume->failure, c.failure);

  std::remove("plume_spectrum.dat");
  std::ostringstream log;
  EXPECT_EQ(Plume("plume_spectrum.dat", log).failure,
            "plume_spectrum.dat does not exist (the plume of globalSim.dat line 6 needs it)");
  EXPECT_EQ(log.str(), "Error opening plume_spectrum.dat\n");
}

TEST(PlumeControl, CellsWithoutADirectionAreSkippedAndCountedOnce) {
  coretest::ScratchDir folder;
  Description d = OneCell();
  d.thetas = {0.5, 1.0};
  d.mainDensity = {1.0, 1.0};
  d.mainVelocity = {0, 0, 0, 0, 0, 3e8};
  d.exchangeDensity = {1.0, 1.0};
  d.exchangeVelocity = {0, 0, 1, 0, 1, 0};
  const Built b = Build(Control{}, d);
  EXPECT_EQ(b.plume->failure, "");
  EXPECT_NE(b.log.find("Plume: 2 populated cell tables of plume.xml skipped: a zero velocity or one at or above "
                       "the speed of light gives no direction\n"),
            std::string::npos)
      << b.log;
}

TEST(PlumeRotations, RotationsAreRightHandedAndTheKineticEnergyRelativistic) {
  const double a = 0.7, b = -2.1;
  const auto axis = Plume::SphericalRot({0, 0, 1}, a, b);
  const Vec expected{std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(axis[k], expected[k], 1e-15);
  const auto y = Plume::Rodrigues({1, 0, 0}, {0, 0, 1}, std::numbers::pi / 2);
  EXPECT_NEAR(y[0], 0.0, 1e-8);
  EXPECT_NEAR(y[1], 1.0, 1e-15);
  const auto v = Plume::Rodrigues({1, 2, 3}, {0.6, 0.0, 0.8}, 1.3);
  EXPECT_NEAR(Plume::Dot2(v), 14.0, 1e-12);
  EXPECT_NEAR(Plume::VecDot(v, {0.6, 0.0, 0.8}), 0.6 + 2.4, 1e-12);  // the axis component stays
  EXPECT_EQ(Plume::VecSub({1, 2, 3}, {3, 2, 1}), (std::vector<double>{-2, 0, 2}));
  EXPECT_NEAR(Plume::Ekinetic(938.0, 0.6), 938.0 * 0.25, 1e-11);  // gamma = 1.25
  const double beta = 1e-4;  // a thruster ion: 30 km/s
  EXPECT_NEAR(Plume::Ekinetic(1.0, beta) / (0.5 * beta * beta * (1 + 0.75 * beta * beta)), 1.0, 1e-14);
}

// The test's own rotations: about y by a, about z by b.
Vec Ry(double a, const Vec& v) {
  return {std::cos(a) * v[0] + std::sin(a) * v[2], v[1], -std::sin(a) * v[0] + std::cos(a) * v[2]};
}
Vec Rz(double b, const Vec& v) {
  return {std::cos(b) * v[0] - std::sin(b) * v[1], std::sin(b) * v[0] + std::cos(b) * v[1], v[2]};
}
double Norm(const Vec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

struct Gps {
  VoskPrimaryGeneratorAction generator;
  G4GeneralParticleSource* gps = generator.GetParticleSource();
  Gps() { gps->ClearAll(); }
  ~Gps() { gps->ClearAll(); }
};

TEST(PlumeSources, OneCellGivesTenSourcesOnItsCircle) {
  coretest::ScratchDir folder;
  Gps g;
  Built b = Build(Control{}, OneCell());
  ASSERT_EQ(b.plume->failure, "");
  std::ostringstream log;
  kGCout = &log;
  b.plume->generator = &g.generator;
  ASSERT_TRUE(b.plume->PlumeBeam());
  ASSERT_EQ(g.gps->GetNumberofSource(), 10);
  ASSERT_TRUE(b.plume->PlumeBeam());  // once only
  EXPECT_EQ(g.gps->GetNumberofSource(), 10);
  EXPECT_TRUE(b.plume->sources.empty());
  EXPECT_NEAR(b.plume->totalWeight / (10 * 1000.0 * 1000 * 1000 * std::sin(0.5) * 0.5 * (std::numbers::pi / 5)), 1.0, 1e-12);
  const double energy = Kinetic(20000 / 3e8) * 931.5;
  for (int i = 0; i < 10; ++i) {
    g.gps->SetCurrentSourceto(i);
    G4SingleParticleSource* s = g.gps->GetCurrentSource();
    EXPECT_DOUBLE_EQ(g.gps->GetCurrentSourceIntensity(), 0.1);
    const G4ThreeVector p = s->GetPosDist()->GetCentreCoords();
    EXPECT_NEAR(p.mag(), 1000.0, 1e-9);
    EXPECT_NEAR(std::acos(p.z() / p.mag()), 0.5, 1e-12);
    EXPECT_NEAR(s->GetEneDist()->GetMonoEnergy() / energy, 1.0, 1e-9);
    EXPECT_EQ(s->GetParticleDefinition()->GetParticleName(), "proton");
    // Along +z: the reversed velocity is the -z pole, and the cone its cap.
    EXPECT_EQ(s->GetAngDist()->GetDistType(), "iso");
    EXPECT_NEAR(s->GetAngDist()->GetMinTheta(), std::numbers::pi - std::numbers::pi / 10, 1e-8);
    EXPECT_EQ(s->GetAngDist()->GetMaxTheta(), std::numbers::pi);
    EXPECT_EQ(s->GetAngDist()->GetMaxPhi() - s->GetAngDist()->GetMinPhi(), 2 * std::numbers::pi);
  }
  const std::string l = log.str();
  EXPECT_NE(l.find("adding plume sources...\nPlume ions are singly charged: charge +1, mass number 1 (the atomic "
                   "number 54 of plume_spectrum.dat line 8 is not used)\nplume sources fraction: 0\n"
                   "plume add fraction: 0\nplume add fraction: 0.1\n"),
            std::string::npos)
      << l;
  EXPECT_NE(l.find("plume add fraction: 0.9\nfinished adding plume sources...\n"), std::string::npos) << l;
  kGCout = &std::cout;
}

// A grid of 4 radii x 5 angles with uneven densities, the main beam and the
// exchange ions at different speeds, a tilted and displaced thruster: the
// events fired come from each cell and population in proportion to density
// times volume element (chi-square over the 40 classes), each ion with its
// table's energy, leaving within the cone around its cell's velocity turned
// to the sample's azimuth and into the world frame.
TEST(PlumeSources, EmittedIonsReproduceTheTables) {
  coretest::ScratchDir folder;
  Gps g;
  Description d;
  d.radii = {0.5, 1.0, 1.5, 2.5};
  d.thetas = {0.15, 0.6, 1.2, 2.0, 2.9};
  const std::size_t nR = 4, nT = 5, cells = nR * nT;
  for (std::size_t c = 0; c < cells; ++c) {
    d.mainDensity.push_back(1.0 + static_cast<double>((c * 7) % 5));
    d.exchangeDensity.push_back(0.5 + static_cast<double>((c * 3) % 4));
    const double t = d.thetas[c % nT] + 0.2;
    for (const double x : {std::sin(t), 0.3, std::cos(t)}) d.mainVelocity.push_back(4e4 * x);
    for (const double x : {-0.2, std::cos(t), 0.5}) d.exchangeVelocity.push_back(1e4 * x);
  }
  Control control;
  control.origin = "1 -2 0.5";
  control.orientation = "0.4 1.1";
  Built b = Build(control, d);
  ASSERT_EQ(b.plume->failure, "");
  std::ostringstream log;
  kGCout = &log;
  b.plume->generator = &g.generator;
  std::srand(12345);
  ASSERT_TRUE(b.plume->PlumeBeam());
  ASSERT_EQ(g.gps->GetNumberofSource(), static_cast<int>(cells * 10 * 2));
  kGCout = &std::cout;

  // Expected share of each (cell, population): density x r^2 dr sin(t) dt.
  std::vector<double> expected(2 * cells);
  double total = 0;
  for (std::size_t c = 0; c < cells; ++c) {
    const std::size_t ri = c / nT, ti = c % nT;
    const double dr = 1000 * (ri ? d.radii[ri] - d.radii[ri - 1] : d.radii[0]);
    const double dt = ti ? d.thetas[ti] - d.thetas[ti - 1] : d.thetas[0];
    const double v = std::pow(1000 * d.radii[ri], 2) * dr * std::sin(d.thetas[ti]) * dt;
    expected[2 * c] = v * d.mainDensity[c];
    expected[2 * c + 1] = v * d.exchangeDensity[c];
    total += expected[2 * c] + expected[2 * c + 1];
  }
  const double a = 0.4, bz = 1.1;
  const Vec origin{1000, -2000, 500};
  // Back into the plume frame: the cell from radius and polar angle (cells
  // when none matches), the sample's azimuth from the position.
  auto cellOf = [&](const G4ThreeVector& p, double& phi) {
    const Vec q = Ry(-a, Rz(-bz, {p.x() - origin[0], p.y() - origin[1], p.z() - origin[2]}));
    const double r = Norm(q), theta = std::acos(q[2] / r);
    phi = std::atan2(q[1], q[0]);
    std::size_t ri = nR, ti = nT;
    for (std::size_t k = 0; k < nR; ++k)
      if (std::abs(r - 1000 * d.radii[k]) < 1e-6) ri = k;
    for (std::size_t k = 0; k < nT; ++k)
      if (std::abs(theta - d.thetas[k]) < 1e-9) ti = k;
    return ri < nR && ti < nT ? ri * nT + ti : cells;
  };
  // The last staged (the exchange ions of the last cell) is registered first.
  double phi = 0;
  g.gps->SetCurrentSourceto(0);
  EXPECT_EQ(cellOf(g.gps->GetCurrentSource()->GetPosDist()->GetCentreCoords(), phi), cells - 1);
  EXPECT_NEAR(g.gps->GetCurrentSource()->GetEneDist()->GetMonoEnergy(),
              Kinetic(Norm({d.exchangeVelocity[3 * cells - 3], d.exchangeVelocity[3 * cells - 2],
                            d.exchangeVelocity[3 * cells - 1]}) / 3e8) * 931.5, 1e-15);
  g.gps->SetCurrentSourceto(static_cast<int>(cells * 20 - 1));
  EXPECT_EQ(cellOf(g.gps->GetCurrentSource()->GetPosDist()->GetCentreCoords(), phi), 0u);

  const int events = 200000;
  std::vector<int> counts(2 * cells, 0);
  CLHEP::HepRandom::getTheEngine()->setSeed(4242, 4);
  for (int e = 0; e < events; ++e) {
    G4Event event(e);
    g.gps->GeneratePrimaryVertex(&event);
    const G4PrimaryVertex* vertex = event.GetPrimaryVertex(0);
    const G4PrimaryParticle* ion = vertex->GetPrimary(0);
    const G4ThreeVector p = vertex->GetPosition();
    double phi = 0;
    const std::size_t c = cellOf(p, phi);
    ASSERT_LT(c, cells);
    // The population by the energy of its speed.
    int population = -1;
    for (int k = 0; k < 2; ++k) {
      const std::vector<double>& table = k ? d.exchangeVelocity : d.mainVelocity;
      const Vec v{table[3 * c], table[3 * c + 1], table[3 * c + 2]};
      const double beta = Norm(v) / 3e8;
      const double energy = Kinetic(beta) * 931.5;
      if (std::abs(ion->GetKineticEnergy() / energy - 1) < 1e-9) {
        population = k;
        // Within pi/10 in polar angle and azimuth of the reversed velocity,
        // or in the cap of a pole the window would pass.
        const Vec w = Rz(bz, Ry(a, Rz(phi, v)));
        const G4ThreeVector& dir = ion->GetMomentumDirection();
        const double tv = std::acos(-w[2] / Norm(w)), tp = std::acos(-dir.z());
        const double w10 = std::numbers::pi / 10;
        EXPECT_LE(tp, (tv + w10 > std::numbers::pi ? std::numbers::pi : tv + w10) + 1e-9);
        EXPECT_GE(tp, (tv - w10 < 0 ? 0 : tv - w10) - 1e-9);
        if (tv - w10 >= 0 && tv + w10 <= std::numbers::pi) {
          const double dphi = std::remainder(std::atan2(-dir.y(), -dir.x()) - std::atan2(-w[1], -w[0]), 2 * std::numbers::pi);
          EXPECT_LE(std::abs(dphi), w10 + 1e-9);
        }
      }
    }
    ASSERT_GE(population, 0) << ion->GetKineticEnergy();
    ++counts[2 * c + static_cast<std::size_t>(population)];
  }
  double chi2 = 0;
  for (std::size_t k = 0; k < 2 * cells; ++k) {
    const double mean = events * expected[k] / total;
    chi2 += std::pow(counts[k] - mean, 2) / mean;
  }
  // 39 degrees of freedom: 72.1 is the 0.999 quantile.
  EXPECT_LT(chi2, 72.1);
  EXPECT_GT(chi2, 15.0);  // too good a fit would mean the counts are not random
}

// Outside plume runs the plume sources fire nothing; in them only they fire,
// and the generator's current source is left as it was.
TEST(PlumeSources, SilencedOutsidePlumeRuns) {
  coretest::ScratchDir folder;
  Gps g;
  g.gps->AddaSource(2.0);  // the case's own source
  Built b = Build(Control{}, OneCell());
  std::ostringstream log;
  kGCout = &log;
  b.plume->generator = &g.generator;
  ASSERT_TRUE(b.plume->PlumeBeam());
  kGCout = &std::cout;
  auto fired = [&](int events) {
    std::map<bool, int> plume;
    for (int e = 0; e < events; ++e) {
      G4Event event(e);
      g.gps->GeneratePrimaryVertex(&event);
      ++plume[g.gps->GetCurrentSourceIndex() > 0];
    }
    return plume;
  };
  g.gps->SetCurrentSourceto(0);
  b.plume->ZeroSources();
  EXPECT_EQ(g.gps->GetCurrentSourceIndex(), 0);
  EXPECT_EQ(fired(20000)[true], 0);
  g.gps->SetCurrentSourceto(0);
  g.gps->SetCurrentSourceIntensity(1.0e-20);
  b.plume->ResetSources();
  EXPECT_EQ(fired(20000)[false], 0);
}

double ChargeOnly(const ReadNew*, double, double charge, int) { return charge; }

// The plume's failures reach the run action's one status: a step without
// the plume's set-up, at set-up a control file that is not there, at the
// first step a run action without a generator; the step then runs nothing
// and averages nothing.
TEST(PlumeStep, FailuresBecomeTheTransportsStatus) {
  coretest::ScratchDir folder;
  std::ostringstream log;
  kGCout = &log;
  VoskRunOptions options;
  options.surfaceYield = ChargeOnly;
  {
    actiontest::Harness h(options);  // set up without the plume
    kPlumeSim = true;
    EXPECT_FALSE(tarrow::transport::PlumeStep(h.run, [](double&) {}));
    EXPECT_EQ(h.X().status.message(), "The plume is on, but the run action made no plume source (its set-up did not run)");
  }
  {
    actiontest::Harness h(options);
    EXPECT_EQ(h.X().status.message(), "plume_spectrum.dat does not exist (the plume of globalSim.dat line 6 needs it)");
  }
  Control{}.Write();
  OneCell().Write();
  actiontest::Harness h(options);
  ASSERT_EQ(h.X().status.message(), "");
  int averaged = 0;
  EXPECT_FALSE(tarrow::transport::PlumeStep(h.run, [&](double&) { ++averaged; }));
  EXPECT_EQ(h.X().status.message(), "The plume has no particle source to add its sources to (the primary generator is not attached)");
  EXPECT_EQ(averaged, 0);
  EXPECT_FALSE(kPlumeRun);
  kPlumeSim = false;
  kGCout = &std::cout;
}

}  // namespace
