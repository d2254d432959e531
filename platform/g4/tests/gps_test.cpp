// The General Particle Source and its commands: the source macros as the
// transport writes them, sampled spectra against their densities (chi
// square), the choice of source by intensity, emission directions and
// positions, and refused input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "G4Event.hh"
#include "G4GeneralParticleSource.hh"
#include "G4PrimaryParticle.hh"
#include "G4PrimaryVertex.hh"
#include "G4UIcommandStatus.hh"
#include "G4UImanager.hh"
#include "G4VUserPrimaryGeneratorAction.hh"
#include "TestPhysics.h"

namespace {

G4int Apply(const std::string& command) { return G4UImanager::GetUIpointer()->ApplyCommand(command); }

class GpsGenerator : public G4VUserPrimaryGeneratorAction {
 public:
  void GeneratePrimaries(G4Event* event) override { gps.GeneratePrimaryVertex(event); }
  G4GeneralParticleSource gps;
};

// A source and the particle table, without a run manager.
class GpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g4test::ConstructAllParticles();
    CLHEP::HepRandom::setTheSeed(2024);
  }
  G4double Energy() { return gps.GetCurrentSource()->GetEneDist()->GenerateOne(nullptr); }
  // One vertex from the source; the particle and the index of the source that fired.
  std::pair<G4String, G4int> Fire() {
    G4Event event;
    gps.GeneratePrimaryVertex(&event);
    return {event.GetPrimaryVertex(0)->GetPrimary()->GetParticleDefinition()->GetParticleName(),
            gps.GetCurrentSourceIndex()};
  }
  G4GeneralParticleSource gps;
};

// Pearson's chi square of counts against expected probabilities.
G4double ChiSquare(const std::vector<int>& counts, const std::vector<G4double>& p, int n) {
  G4double chi2 = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const G4double e = p[i] * n;
    chi2 += (counts[i] - e) * (counts[i] - e) / e;
  }
  return chi2;
}

std::vector<int> Histogram(const std::function<G4double()>& sample, const std::vector<G4double>& edges, int n) {
  std::vector<int> counts(edges.size() - 1, 0);
  for (int i = 0; i < n; ++i) {
    const G4double e = sample();
    for (std::size_t k = 0; k + 1 < edges.size(); ++k)
      if (e >= edges[k] && e < edges[k + 1]) ++counts[k];
  }
  return counts;
}

// Critical values of chi square at probability 0.001.
const std::map<int, G4double> kChi2Critical = {{5, 20.52}, {7, 24.32}};

TEST_F(GpsTest, UserHistogramIsReproduced) {
  for (const char* c : {"/gps/ene/type User", "/gps/hist/type energy", "/gps/hist/point 1 0", "/gps/hist/point 2 1",
                        "/gps/hist/point 3 3", "/gps/hist/point 5 2"})
    ASSERT_EQ(Apply(c), fCommandSucceeded) << c;
  // Bins (1,2], (2,3], (3,5] of weights 1, 3, 2, uniform within each.
  const std::vector<G4double> edges = {1, 1.5, 2, 2.5, 3, 4, 5.000001};
  const std::vector<G4double> p = {1 / 12., 1 / 12., 3 / 12., 3 / 12., 2 / 12., 2 / 12.};
  const int n = 60000;
  const auto counts = Histogram([this] { return Energy(); }, edges, n);
  EXPECT_LT(ChiSquare(counts, p, n), kChi2Critical.at(5));
}

TEST_F(GpsTest, UserHistogramDrawsAFirstPointsWeightAtItsEnergy) {
  for (const char* c : {"/gps/ene/type User", "/gps/hist/type energy", "/gps/hist/point 1 1", "/gps/hist/point 2 1"})
    ASSERT_EQ(Apply(c), fCommandSucceeded) << c;
  int atEdge = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) atEdge += Energy() == 1.0;
  EXPECT_NEAR(atEdge, 0.5 * n, 4 * std::sqrt(0.25 * n));
}

TEST_F(GpsTest, ArbLinearSpectrumIsReproduced) {
  for (const char* c : {"/gps/ene/type Arb", "/gps/hist/type arb", "/gps/hist/point 1 1", "/gps/hist/point 3 3",
                        "/gps/hist/point 4 0", "/gps/hist/inter Lin"})
    ASSERT_EQ(Apply(c), fCommandSucceeded) << c;
  // The density joins (1, 1), (3, 3), (4, 0) linearly: its integral from 1.
  auto integral = [](G4double x) {
    if (x <= 3) return 0.5 * (x * x - 1);
    return 4.0 + 3.0 * (x - 3) - 1.5 * (x - 3) * (x - 3);
  };
  std::vector<G4double> edges, p;
  for (int k = 0; k <= 8; ++k) edges.push_back(1 + 0.375 * k);
  for (int k = 0; k < 8; ++k) p.push_back((integral(edges[k + 1]) - integral(edges[k])) / 5.5);
  edges.back() += 1e-9;
  const int n = 60000;
  const auto counts = Histogram([this] { return Energy(); }, edges, n);
  EXPECT_LT(ChiSquare(counts, p, n), kChi2Critical.at(7));
}

TEST_F(GpsTest, SourcesFireInTheRatioOfTheirIntensitiesAndReportWhichFired) {
  for (const char* c : {"/gps/particle e-", "/gps/source/add 3", "/gps/particle proton"})
    ASSERT_EQ(Apply(c), fCommandSucceeded) << c;
  int protons = 0;
  const int n = 8000;
  for (int i = 0; i < n; ++i) {
    const auto [particle, index] = Fire();
    EXPECT_EQ(index, particle == "proton" ? 1 : 0);
    protons += particle == "proton";
  }
  EXPECT_NEAR(protons, 0.75 * n, 4 * std::sqrt(0.75 * 0.25 * n));
}

// Isotropic sources emit along minus the direction that theta and phi
// describe (the plume sources point theta at the reversed velocity).
TEST_F(GpsTest, IsotropicEmissionIsAlongMinusThetaPhi) {
  ASSERT_EQ(Apply("/gps/ang/type iso"), fCommandSucceeded);
  const std::array<std::pair<G4double, G4double>, 4> angles = {
      {{0.0, 0.0}, {pi, 0.0}, {pi / 4, pi}, {pi / 4, 1.5 * pi}}};
  for (auto [theta, phi] : angles) {
    G4SPSAngDistribution* ang = gps.GetCurrentSource()->GetAngDist();
    ang->SetMinTheta(theta);
    ang->SetMaxTheta(theta);
    ang->SetMinPhi(phi);
    ang->SetMaxPhi(phi);
    const G4ThreeVector d = ang->GenerateOne();
    const G4ThreeVector expected(-std::sin(theta) * std::cos(phi), -std::sin(theta) * std::sin(phi), -std::cos(theta));
    EXPECT_LT((d - expected).mag(), 1e-12) << theta << " " << phi;
  }
}

TEST_F(GpsTest, PlaneAndVolumeSourcesStayInTheirShapes) {
  struct Row {
    std::vector<const char*> commands;
    std::function<bool(const G4ThreeVector&)> inside;
  };
  const Row rows[] = {
      {{"/gps/pos/type Plane", "/gps/pos/shape Circle", "/gps/pos/centre 1 2 3 mm", "/gps/pos/radius 5 mm"},
       [](const G4ThreeVector& p) { return p.z() == 3.0 && std::hypot(p.x() - 1, p.y() - 2) <= 5.0; }},
      {{"/gps/pos/type Plane", "/gps/pos/shape Rectangle", "/gps/pos/centre 0 0 0 mm", "/gps/pos/rot1 0 1 0",
        "/gps/pos/rot2 0 0 1", "/gps/pos/halfx 2 mm", "/gps/pos/halfy 1 mm"},
       [](const G4ThreeVector& p) {
         return std::fabs(p.x()) < 1e-12 && std::fabs(p.y()) <= 2 && std::fabs(p.z()) <= 1;
       }},
      {{"/gps/pos/type Volume", "/gps/pos/shape Sphere", "/gps/pos/centre 0 0 10 cm", "/gps/pos/radius 1 cm"},
       [](const G4ThreeVector& p) { return (p - G4ThreeVector(0, 0, 100)).mag() <= 10.0; }},
  };
  for (const Row& row : rows) {
    for (const char* c : row.commands) ASSERT_EQ(Apply(c), fCommandSucceeded) << c;
    for (int i = 0; i < 1000; ++i) {
      const G4ThreeVector p = gps.GetCurrentSource()->GetPosDist()->GenerateOne();
      ASSERT_TRUE(row.inside(p)) << row.commands[1] << " " << p;
    }
  }
}

TEST_F(GpsTest, RefusesUnknownWordsAndCommandsOutOfOrder) {
  struct Row {
    const char* command;
    G4int code;
  };
  const Row rows[] = {
      {"/gps/pos/type Cube", fParameterOutOfCandidates},
      {"/gps/ang/type beam9", fParameterOutOfCandidates},
      {"/gps/ene/type Brem", fParameterOutOfCandidates},
      {"/gps/hist/inter Spline", fParameterOutOfCandidates},
      {"/gps/particle nosuchthing", fParameterOutOfCandidates},
      {"/gps/hist/point 1 1", fParameterOutOfRange},
      {"/gps/source/set 5", fParameterOutOfRange},
      {"/gps/ion 6 12", fParameterOutOfRange},
      {"/gps/source/intensity -1", fParameterOutOfRange},
      {"/gps/pos/shape Sphere", fParameterOutOfRange},
  };
  std::streambuf* err = G4cerr.rdbuf(nullptr);
  for (const Row& row : rows) EXPECT_EQ(Apply(row.command), row.code) << row.command;
  G4cerr.rdbuf(err);
  // In order they are accepted.
  for (const char* c : {"/gps/hist/type energy", "/gps/hist/point 1 1", "/gps/particle ion", "/gps/ion 6 12",
                        "/gps/pos/type Volume", "/gps/pos/shape Sphere"})
    EXPECT_EQ(Apply(c), fCommandSucceeded) << c;
  EXPECT_EQ(gps.GetParticleDefinition()->GetAtomicNumber(), 6);
}

// The geometry and master macros as the source-macro writer makes them,
// history macros run by /control/loop included: every line is accepted and
// every run happens.
TEST(GpsMacros, TransportSourceMacrosRunAsWritten) {
  g4test::CoutCapture quiet(false);
  auto* generator = new GpsGenerator;
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", 1 * mm), new g4test::EmList, generator);
  int events = 0;
  std::map<G4int, int> fired;
  h.events->end = [&](const G4Event*) {
    ++events;
    ++fired[generator->gps.GetCurrentSourceIndex()];
  };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(TD_G4_FIXTURES "/gps"), 0);
  const G4int geometry = Apply("/control/execute geometry.mac");
  const G4int master = Apply("/control/execute master.mac");
  EXPECT_EQ(chdir(cwd), 0);
  EXPECT_EQ(geometry, fCommandSucceeded);
  EXPECT_EQ(master, fCommandSucceeded);
  EXPECT_EQ(events, 50);
  EXPECT_EQ(generator->gps.GetNumberofSource(), 3);
  for (G4int i = 0; i < 3; ++i) EXPECT_GT(fired[i], 0) << "source " << i;
}

TEST(GpsMacros, UserSpectrumWithoutPointsFailsTheRun) {
  g4test::CoutCapture quiet(false);
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m), new g4test::EmList, new GpsGenerator);
  ASSERT_EQ(Apply("/gps/ene/type User"), fCommandSucceeded);
  std::streambuf* err = G4cerr.rdbuf(nullptr);
  EXPECT_NE(Apply("/run/beamOn 3"), fCommandSucceeded);
  G4cerr.rdbuf(err);
  // With points the next run goes.
  for (const char* c : {"/gps/hist/type energy", "/gps/hist/point 1 0", "/gps/hist/point 2 1"})
    ASSERT_EQ(Apply(c), fCommandSucceeded) << c;
  EXPECT_EQ(Apply("/run/beamOn 3"), fCommandSucceeded);
}

}  // namespace
