// The tracking action's charge move and track counts, and the run action's
// bins, seeds, run numbering around plume runs, hand-over into node
// averages, merge factor and diagnostic files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "G4Gamma.hh"
#include "G4Positron.hh"
#include "G4GeneralParticleSource.hh"
#include "G4UImanager.hh"
#include "Randomize.hh"
#include "core/tests/CoreTestSupport.h"
#include "transport/VoskPrimaryGeneratorAction.h"
#include "transport/VoskSteppingActionH.h"
#include "transport/VoskTrackingAction.h"
#include "transport/tests/ActionHarness.h"

namespace {

using namespace actiontest;
using coretest::Slurp;

const auto* const kWorkDir = ::testing::AddGlobalTestEnvironment(new WorkDir);
const double kV = kCell * kCell * kCell;
// A track's charge weight per unit charge: s nS w / (P N).
const double kTrackWeight = kScale * 1.0 * kRunFlux[0] / kPerRun;

TEST(TrackCharge, EndAndVertexTerms) {
  G4Material* vacuum = new G4Material("inner_vacuum", 1.0, 1.008 * g / mole, 1e-25 * g / cm3);
  G4Material* capital = new G4Material("Vacuum", 1.0, 1.008 * g / mole, 1.0 * g / cm3);
  const int a = Cell(0, 0, 0), b = Cell(2, 1, 0);
  struct Case {
    const char* what;
    G4ThreeVector from, to;
    const G4ParticleDefinition* particle;
    G4Material* material;
    double atA, atB;  // elementDurava times V over the track weight
  } cases[] = {
      {"electron from A to B", Mm(0.5, 0.5, 0.5), Mm(2.5, 1.5, 0.5), G4Electron::Definition(), Silicon(), 1.0, -1.0},
      {"born and stopped in A", Mm(0.2, 0.5, 0.5), Mm(0.8, 0.5, 0.5), G4Electron::Definition(), Silicon(), 0.0, 0.0},
      {"positron leaving the domain", Mm(0.5, 0.5, 0.5), Mm(9.0, 0.5, 0.5), G4Positron::Definition(), Silicon(), -1.0,
       0.0},
      {"positron from outside into B", Mm(-4.0, 1.5, 0.5), Mm(2.5, 1.5, 0.5), G4Positron::Definition(), Silicon(), 0.0,
       1.0},
      {"neutral", Mm(0.5, 0.5, 0.5), Mm(2.5, 1.5, 0.5), G4Gamma::Definition(), Silicon(), 0.0, 0.0},
      {"vacuum by density and name", Mm(0.5, 0.5, 0.5), Mm(2.5, 1.5, 0.5), G4Electron::Definition(), vacuum, 0.0,
       0.0},
      {"capital V is not vacuum", Mm(0.5, 0.5, 0.5), Mm(2.5, 1.5, 0.5), G4Electron::Definition(), capital, 1.0, -1.0},
  };
  for (const Case& c : cases) {
    Harness h;
    h.Begin();
    VoskTrackingAction tracking(&h.run);
    SyntheticStep s(c.from, c.to, c.material, 0.0, 0.0, c.particle);
    tracking.PostUserTrackingAction(&s.track);
    const std::vector<double>& d = h.X().elementDurava;
    EXPECT_NEAR(d[a] * kV, c.atA * kTrackWeight, 1e-12 * kTrackWeight) << c.what;
    EXPECT_NEAR(d[b] * kV, c.atB * kTrackWeight, 1e-12 * kTrackWeight) << c.what;
    double rest = 0.0;
    for (std::size_t e = 0; e < d.size(); ++e)
      if (static_cast<int>(e) != a && static_cast<int>(e) != b) rest += std::abs(d[e]);
    EXPECT_EQ(rest, 0.0) << c.what;
  }
}

TEST(TrackCharge, CountsPerElementAndParticle) {
  VoskRunOptions o;
  o.trackInfo = true;
  Harness h(o);
  h.Begin();
  VoskTrackingAction tracking(&h.run);
  const int a = Cell(0, 0, 0), b = Cell(1, 0, 0);
  for (int k = 0; k < 2; ++k) {
    SyntheticStep s(Mm(0.5, 0.5, 0.5), Mm(1.5, 0.5, 0.5), Silicon(), 0.0, 0.0, G4Gamma::Definition());
    tracking.PostUserTrackingAction(&s.track);
  }
  SyntheticStep back(Mm(1.5, 0.5, 0.5), Mm(0.5, 0.5, 0.5), Silicon(), 0.0, 0.0, G4Gamma::Definition());
  tracking.PostUserTrackingAction(&back.track);
  const auto& counts = h.X().elementTrackCounts;
  EXPECT_EQ(counts[b].at("gamma"), 2);
  EXPECT_EQ(counts[b].at("gamma_abs"), 1);
  EXPECT_EQ(counts[a].at("gamma"), 1);
  EXPECT_EQ(counts[a].at("gamma_abs"), -1);
  EXPECT_EQ(counts[Cell(2, 0, 0)].size(), 0u);
}

// The charge the tracks leave in the mesh is what ends in it minus what was
// born in it, however the tracks run.
TEST(TrackCharge, MeshChargeIsEndsMinusBirths) {
  Harness h;
  h.Begin();
  VoskTrackingAction tracking(&h.run);
  std::mt19937 rng(34);
  std::uniform_real_distribution<double> coordinate(-1.0, 4.0);  // mm; the mesh is [0, 3]
  std::bernoulli_distribution negative(0.6);
  const auto inMesh = [](const G4ThreeVector& p) {
    return p.x() >= 0 && p.x() < 3 && p.y() >= 0 && p.y() < 3 && p.z() >= 0 && p.z() < 3;
  };
  double expected = 0.0;
  for (int t = 0; t < 400; ++t) {
    const G4ThreeVector from(coordinate(rng), coordinate(rng), coordinate(rng));
    const G4ThreeVector to(coordinate(rng), coordinate(rng), coordinate(rng));
    const bool electron = negative(rng);
    SyntheticStep s(from, to, Silicon(), 0.0, 0.0, electron ? static_cast<G4ParticleDefinition*>(G4Electron::Definition()) : G4Positron::Definition());
    tracking.PostUserTrackingAction(&s.track);
    const double f = (electron ? -1.0 : 1.0) * kTrackWeight;
    expected += (inMesh(to) ? f : 0.0) - (inMesh(from) ? f : 0.0);
  }
  double total = 0.0;
  for (std::size_t e = 0; e < h.X().elementDurava.size(); ++e) total += h.X().elementDurava[e] * h.X().elementVolume[e];
  EXPECT_NEAR(total, expected, 1e-9 * kTrackWeight);
}

TEST(RunAction, EnergyBinsOfThreeEdges) {
  VoskRunOptions o;
  o.evaluateFlux = true;
  Harness h(o, {1.0, 2.0, 3.0});
  struct Case {
    double energy;
    int bin;
  } cases[] = {{0.5, 0}, {1.0, 1}, {1.5, 1}, {2.0, 2}, {2.999, 2}, {3.0, 3}, {40.0, 3}, {std::nan(""), 3}};
  for (const Case& c : cases) EXPECT_EQ(h.run.WhichEnergyBin(c.energy), c.bin) << c.energy;
}

TEST(RunAction, DeterministicRunsKeepTheSeed) {
  Harness h;
  CLHEP::HepRandom::getTheEngine()->setSeed(12345, 4);
  const long before = CLHEP::HepRandom::getTheEngine()->getSeed();
  h.Begin();
  h.run.EndOfRunAction(nullptr);
  h.run.BeginOfRunAction(nullptr);
  EXPECT_EQ(CLHEP::HepRandom::getTheEngine()->getSeed(), before);
}

TEST(RunAction, PlumeRunsKeepTheVolumeResultsAndTheRunNumber) {
  Harness h;
  const double dt = 2.0;
  h.run.fCurrentDt = &dt;
  h.Begin();
  EXPECT_EQ(h.run.fRunCount, 1);
  h.Step(SyntheticStep(Mm(0.2, 0.5, 0.5), Mm(0.7, 0.5, 0.5), Silicon(), 0.3));
  VoskTrackingAction tracking(&h.run);
  SyntheticStep track(Mm(0.5, 0.5, 0.5), Mm(1.5, 0.5, 0.5), Silicon(), 0.0);
  tracking.PostUserTrackingAction(&track.track);
  h.run.EndOfRunAction(nullptr);
  const std::vector<double> dose = h.run.fEdepDens, charge = h.run.fDuravaDens;
  ASSERT_GT(dose[0], 0.0);
  ASSERT_LT(charge[1], 0.0);

  kPlumeRun = true;
  Plume::kBeamOn = 5;
  h.run.BeginOfRunAction(nullptr);
  h.Step(SyntheticStep(Mm(1.2, 0.5, 0.5), Mm(1.7, 0.5, 0.5), Silicon(), 0.3));
  tracking.PostUserTrackingAction(&track.track);
  h.run.EndOfRunAction(nullptr);
  kPlumeRun = false;
  EXPECT_EQ(h.run.fRunCount, 1);
  EXPECT_EQ(h.run.fEdepDens, dose);
  EXPECT_EQ(h.run.fDuravaDens, charge);
  EXPECT_EQ(h.X().elementEnergy[1], 0.0);

  h.run.BeginOfRunAction(nullptr);
  EXPECT_EQ(h.run.fRunCount, 2);
  EXPECT_EQ(h.X().elementEnergy[0], 0.0);
  // One merge per counted run: dt s w / (P e N).
  ASSERT_EQ(h.run.fScoring->MergeFactors().size(), 1u);
  const double factor = dt * kScale * kRunFlux[0] / (keDurava * kPerRun);
  EXPECT_NEAR(h.run.fScoring->MergeFactors()[0], factor, 1e-12 * factor);
}

TEST(RunAction, NodeAveragesOfTheElementTallies) {
  Harness h;
  h.Begin();
  Extract& x = h.X();
  // As the deposits do: each write marks its element.
  for (std::size_t e = 0; e < x.elementIonDose.size(); ++e) {
    x.elementIonDose[e] = static_cast<double>(e + 1);
    h.run.Touch(static_cast<int>(e));
  }
  h.run.EndOfRunAction(nullptr);
  // A corner node has one element; node (1, 1, 1) the eight cubes around it.
  EXPECT_DOUBLE_EQ(h.run.fIonDose[0], 1.0);
  const int centre = (1 * 4 + 1) * 4 + 1;
  double sum = 0.0;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) sum += Cell(i, j, k) + 1;
  EXPECT_DOUBLE_EQ(h.run.fIonDose[centre], sum / 8.0);
}

// Per node, the mean of an element tally over the node's elements, over the
// whole mesh.
std::vector<double> WholeMeshNodeMeans(const Extract& x, const std::vector<double>& element) {
  std::vector<double> node(x.nodeElements.size(), 0.0);
  for (std::size_t n = 0; n < node.size(); ++n)
    for (const int e : x.nodeElements[n])
      node[n] += element[static_cast<std::size_t>(e)] / static_cast<double>(x.nodeElements[n].size());
  return node;
}

// Equal to rounding: the node means add the same shares in another order.
void ExpectSameMeans(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t n = 0; n < got.size(); ++n)
    ASSERT_NEAR(got[n], want[n], 1e-14 * std::abs(want[n])) << what << ", node " << n;
}

// A run clears and hands over only the elements it wrote: after each of two
// runs in different parts of the mesh, the result arrays are exactly what
// the whole mesh's tallies give, and nothing of the first run is left.
TEST(RunAction, EachRunHandsOverExactlyWhatItDeposited) {
  Harness h;
  VoskTrackingAction tracking(&h.run);
  const std::pair<G4ThreeVector, G4ThreeVector> runs[] = {
      {Mm(0.2, 0.5, 0.5), Mm(2.7, 0.5, 0.5)},   // along the first row of cubes
      {Mm(0.5, 2.5, 2.2), Mm(2.5, 2.5, 2.8)}};  // across the far upper row
  for (const auto& [from, to] : runs) {
    h.Begin();
    for (int k = 0; k < 3; ++k) {
      SyntheticStep s(from, to, Silicon(), 0.3, 0.1);
      h.Step(s);
      tracking.PostUserTrackingAction(&s.track);
    }
    h.run.EndOfRunAction(nullptr);
    const Extract& x = h.X();
    EXPECT_EQ(h.run.fDuravaDens, x.elementDurava);
    EXPECT_EQ(h.run.fDuravaSums, x.elementDurava);
    EXPECT_EQ(h.run.fEdepDens, x.elementEnergy);
    ExpectSameMeans(h.run.fIonDose, WholeMeshNodeMeans(x, x.elementIonDose), "ionising dose");
    ExpectSameMeans(h.run.fNIonDose, WholeMeshNodeMeans(x, x.elementNonIonDose), "non-ionising dose");
    ExpectSameMeans(h.run.fLET, WholeMeshNodeMeans(x, x.elementLET), "LET");
  }
  const Extract& x = h.X();
  double second = 0.0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(x.elementEnergy[static_cast<std::size_t>(Cell(i, 0, 0))], 0.0) << i;
    EXPECT_EQ(x.elementDurava[static_cast<std::size_t>(Cell(i, 0, 0))], 0.0) << i;
    second += x.elementEnergy[static_cast<std::size_t>(Cell(i, 2, 2))];
  }
  EXPECT_GT(second, 0.0);
  EXPECT_NE(x.elementDurava[static_cast<std::size_t>(Cell(0, 2, 2))], 0.0);
}

TEST(RunAction, EnergyAndTrackInfoFiles) {
  energy_tracking_1.clear();
  energy_tracking_2.clear();
  {
    VoskRunOptions o;
    o.trackEnergy = true;
    o.trackDurava = -1;
    Harness h(o);
    h.Begin();
    h.Step(SyntheticStep(Mm(0.2, 0.5, 0.5), Mm(0.7, 0.5, 0.5), Silicon(), 0.5, 0.0, G4Electron::Definition(), 1.0), 3);
    h.run.EndOfRunAction(nullptr);
    const double unit = 100.0 * keDurava * 1e6 * Harness::SourceFactor();
    ASSERT_EQ(energy_tracking_1.size(), 2u);
    EXPECT_NEAR(energy_tracking_1[0], 0.5 * unit, 1e-12 * unit);
    EXPECT_NEAR(energy_tracking_2[0], 1.0 * unit, 1e-12 * unit);
  }
  std::istringstream energy(Slurp("mesh.energy"));
  std::string header;
  std::getline(energy, header);
  EXPECT_EQ(header, "Deposited_Energy   Total_Energy");
  double deposited = 0, total = 0, zero1 = 1, zero2 = 1;
  EXPECT_TRUE(energy >> deposited >> total >> zero1 >> zero2);
  EXPECT_NEAR(deposited, energy_tracking_1[0], 1e-5 * deposited);
  EXPECT_EQ(zero1 + zero2, 0.0);

  {
    VoskRunOptions o;
    o.trackInfo = true;
    Harness h(o);  // no run counted: no scale for the counts
  }
  EXPECT_EQ(Slurp("mesh.track_info"), "Nodes: 64\n");
}

TEST(RunAction, ExitMarkerStopsTheRun) {
  std::ofstream("az94lgg2y_EMexit.txt") << "stop\n";
  Harness h;
  h.Begin();
  std::remove("az94lgg2y_EMexit.txt");
  EXPECT_NE(h.X().status.message().find("az94lgg2y_EMexit.txt"), std::string::npos) << h.X().status.message();
  h.run.EndOfRunAction(nullptr);
  EXPECT_TRUE(h.run.fScoring->MergeFactors().empty());
}

// The source intensities go to the source as text: they must read back
// exactly, short or long.
TEST(RunAction, SourcesOffAndBackAtTheirIntensities) {
  Harness h;
  VoskPrimaryGeneratorAction generator;
  G4GeneralParticleSource* gps = generator.GetParticleSource();
  G4UImanager* ui = G4UImanager::GetUIpointer();
  ASSERT_EQ(ui->ApplyCommand("/gps/source/intensity 1"), 0);
  ASSERT_EQ(ui->ApplyCommand("/gps/source/add 1"), 0);
  ASSERT_EQ(ui->ApplyCommand("/gps/source/add 1"), 0);
  h.X().sourceIntensity = {0.00025, 1.5e-07, 0.1234567890123};
  h.run.ZeroSources();
  for (int i = 0; i < 3; ++i) {
    gps->SetCurrentSourceto(i);
    EXPECT_EQ(gps->GetCurrentSourceIntensity(), 1e-20) << i;
  }
  h.run.ResetSources();
  for (int i = 0; i < 3; ++i) {
    gps->SetCurrentSourceto(i);
    EXPECT_EQ(gps->GetCurrentSourceIntensity(), h.X().sourceIntensity[static_cast<std::size_t>(i)]) << i;
  }
}

TEST(RunAction, RunBeyondTheFluxListDepositsNothingAndSaysSoOnce) {
  coretest::CapturedLog log;
  Harness h;
  h.Begin();
  for (int run = 2; run <= 3; ++run) {
    h.run.EndOfRunAction(nullptr);
    h.run.BeginOfRunAction(nullptr);
  }
  ASSERT_EQ(h.run.fRunCount, 3);  // the flux list has two runs
  VoskTrackingAction tracking(&h.run);
  for (int k = 0; k < 2; ++k) {
    SyntheticStep s(Mm(0.2, 0.5, 0.5), Mm(1.7, 0.5, 0.5), Silicon(), 0.3);
    h.Step(s);
    tracking.PostUserTrackingAction(&s.track);
  }
  for (std::size_t e = 0; e < h.X().elementEnergy.size(); ++e) {
    EXPECT_EQ(h.X().elementEnergy[e], 0.0) << e;
    EXPECT_EQ(h.X().elementDurava[e], 0.0) << e;
  }
  const std::string text = log.str();
  const std::string note = "Run 3 has no flux value in spectrum section 0";
  ASSERT_NE(text.find(note), std::string::npos) << text;
  EXPECT_EQ(text.find(note, text.find(note) + 1), std::string::npos) << "logged once";
  h.run.EndOfRunAction(nullptr);
  EXPECT_NE(log.str().find("steps and tracks dropped"), std::string::npos) << log.str();
}

TEST(EventAction, PlumeProgressLines) {
  coretest::CapturedLog log;
  Harness h;
  kPlumeRun = true;
  for (const int beamOn : {5, 20}) {
    log.Clear();
    Plume::kBeamOn = beamOn;
    Plume::kBeamAcum = 0;
    for (int k = 0; k < beamOn; ++k) h.events.EndOfEventAction(nullptr);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = log.str().find("Plume Run Percent complete: ", at)) != std::string::npos; ++at)
      ++lines;
    EXPECT_EQ(lines, beamOn < 10 ? 0u : 10u) << beamOn;
    if (beamOn >= 10) {
      EXPECT_NE(log.str().find("Plume Run Percent complete: 100\n"), std::string::npos) << log.str();
    }
  }
  kPlumeRun = false;
}

TEST(HeatingActions, EnergyPerVolumeAndCountsOnly) {
  VoskRunOptions o;
  o.trackInfo = true;
  Harness h(o);
  h.Begin();
  VoskSteppingActionH stepping(&h.events, &h.run);
  SyntheticStep s(Mm(0.2, 0.5, 0.5), Mm(0.7, 0.5, 0.5), Silicon(), 0.4);
  stepping.UserSteppingAction(&s.step);
  const double expected = 100.0 * 0.4 * keDurava * 1e6 * Harness::SourceFactor() / kV;
  EXPECT_NEAR(h.X().elementEnergy[0], expected, 1e-12 * expected);
  EXPECT_EQ(h.X().elementIonDose[0], 0.0);
  VoskTrackingActionH tracking(&h.run);
  SyntheticStep track(Mm(0.5, 0.5, 0.5), Mm(1.5, 0.5, 0.5), Silicon(), 0.0);
  tracking.PostUserTrackingAction(&track.track);
  EXPECT_EQ(h.X().elementDurava[1], 0.0);
  EXPECT_EQ(h.X().elementTrackCounts[1].at("e-"), 1);
}

TEST(RunAction, SurfaceDepositsWithoutTheSurfaceYieldStopTheRun) {
  VoskRunOptions o;
  o.surfaceFlux = true;
  Harness h(o);
  EXPECT_NE(h.X().status.message().find("charge yield"), std::string::npos) << h.X().status.message();
  h.Begin();
  h.Step(SyntheticStep(Mm(0.2, 0.5, 0.5), Mm(0.7, 0.5, 0.5), Silicon(), 0.3));
  h.run.EndOfRunAction(nullptr);
  EXPECT_TRUE(h.run.fScoring->MergeFactors().empty());
}

}  // namespace
