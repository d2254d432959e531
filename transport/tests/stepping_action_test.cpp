// The stepping action on synthetic steps: the volume deposits against the
// dose and LET definitions, vacuum and small elements, the first-step energy
// sum, the track file and its caps, the surface deposits against the element
// normal and in plume runs, the crossing test and the flux assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "G4Gamma.hh"
#include "G4Neutron.hh"
#include "G4Positron.hh"
#include "G4Proton.hh"
#include "surface/MeshInitialize.h"
#include "core/Property.h"
#include "transport/tests/ActionHarness.h"

namespace {

using namespace actiontest;
using MI = tarrow::MeshInitialize;
using Vec = VoskSteppingAction::Vec;

constexpr double kMeVJoule = keDurava * 1e6;
const double kRho = 2330.0;  // kg/m^3
const double kV = kCell * kCell * kCell;
const auto* const kWorkDir = ::testing::AddGlobalTestEnvironment(new WorkDir);

TEST(SteppingDeposit, OneStepMatchesDoseAndLetDefinitions) {
  VoskRunOptions o;
  o.trackEnergy = true;
  Harness h(o);
  h.Begin();
  const double edep = 0.5, enon = 0.1, lengthMm = 0.6;
  h.Step(SyntheticStep(Mm(1.2, 1.5, 1.5), Mm(1.2 + lengthMm, 1.5, 1.5), Silicon(), edep, enon));
  const int e = Cell(1, 1, 1);
  const Extract& x = h.X();
  // rad = 100 J/kg, times the particles each simulated one stands for.
  const double f = Harness::SourceFactor();
  const double dose = 100.0 * edep * kMeVJoule / (kRho * kV) * f;
  EXPECT_NEAR(x.elementEnergy[e], dose, 1e-12 * dose);
  EXPECT_NEAR(x.elementIonDose[e], dose * (edep - enon) / edep, 1e-12 * dose);
  EXPECT_NEAR(x.elementNonIonDose[e], dose * enon / edep, 1e-12 * dose);
  const double let = kScale * edep * kRunFlux[0] / (kRho * lengthMm / 10.0);
  EXPECT_NEAR(x.elementLET[e], let, 1e-12 * let);
  EXPECT_NEAR(h.run.fDepositedEnergy, 100.0 * edep * kMeVJoule * f, 1e-12 * h.run.fDepositedEnergy);
  double others = 0.0;
  for (std::size_t k = 0; k < x.elementEnergy.size(); ++k)
    if (static_cast<int>(k) != e) others += std::abs(x.elementEnergy[k]);
  EXPECT_EQ(others, 0.0);
}

TEST(SteppingDeposit, VacuumSmallElementsAndNoOutput) {
  G4Material* named = new G4Material("gap_vacuum_2", 1.0, 1.008 * g / mole, 1.0 * g / cm3);
  G4Material* atLimit = new G4Material("ThinA", 1.0, 1.008 * g / mole, 1.01e-19 * kg / m3);
  G4Material* denser = new G4Material("ThinB", 1.0, 1.008 * g / mole, 1.02e-19 * kg / m3);
  struct Case {
    const char* what;
    G4Material* material;
    bool small, noOutput;
    bool depositsInElement, countsEnergy;
  } cases[] = {
      {"silicon", Silicon(), false, false, true, true},
      {"vacuum in the name", named, false, false, false, false},
      {"density 1.01e-19 kg/m3", atLimit, false, false, false, false},
      {"density 1.02e-19 kg/m3", denser, false, false, true, true},
      {"small element", Silicon(), true, false, false, true},
      {"no run output", Silicon(), false, true, false, false},
  };
  for (const Case& c : cases) {
    VoskRunOptions o;
    o.trackEnergy = true;
    o.noRunOutput = c.noOutput;
    Harness h(o);
    if (c.small) h.X().smallElements.insert(Cell(0, 0, 0));
    h.Begin();
    h.Step(SyntheticStep(Mm(0.2, 0.5, 0.5), Mm(0.7, 0.5, 0.5), c.material, 0.3));
    EXPECT_EQ(h.X().elementEnergy[Cell(0, 0, 0)] > 0.0, c.depositsInElement) << c.what;
    EXPECT_EQ(h.run.fDepositedEnergy > 0.0, c.countsEnergy) << c.what;
  }
}

TEST(SteppingDeposit, FirstStepEnergySum) {
  const double ke = 2.0;
  const double unit = 100.0 * kMeVJoule * Harness::SourceFactor();
  struct Case {
    const char* what;
    int trackDurava;
    const G4ParticleDefinition* first;
    const G4ParticleDefinition* second;  // a later step of the same event
    double expected;                     // in units of `unit`
  } cases[] = {
      {"charge -1: an electron's kinetic energy", -1, G4Electron::Definition(), G4Electron::Definition(), ke},
      {"charge -1: a positron first blocks its event", -1, G4Positron::Definition(), G4Electron::Definition(), 0.0},
      {"charge 0: kinetic energy plus mass", 0, G4Neutron::Definition(), G4Neutron::Definition(),
       ke + G4Neutron::Definition()->GetPDGMass()},
  };
  for (const Case& c : cases) {
    VoskRunOptions o;
    o.trackEnergy = true;
    o.trackDurava = c.trackDurava;
    Harness h(o);
    h.Begin();
    kTrackPlaceUser1 = -5;
    h.Step(SyntheticStep(Mm(0.2, 0.5, 0.5), Mm(0.3, 0.5, 0.5), Silicon(), 0.0, 0.0, c.first, ke), 7);
    h.Step(SyntheticStep(Mm(0.3, 0.5, 0.5), Mm(0.4, 0.5, 0.5), Silicon(), 0.0, 0.0, c.second, ke), 7);
    EXPECT_NEAR(h.run.fTotalEnergy, c.expected * unit, 1e-12 * unit) << c.what;
  }
}

int Lines(const char* path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

TEST(SteppingTrackFile, TenStepsPerEventAndTheProcessCap) {
  Harness h;
  trackCount = 0;
  h.Begin();
  for (int s = 0; s < 11; ++s) h.Step(SyntheticStep(Mm(0.2, 0.5, 0.5), Mm(0.3, 0.5, 0.5), Silicon(), 0.0), 0);
  h.Step(SyntheticStep(Mm(0.25, 0.5, 0.5), Mm(0.3, 0.5, 0.5), Silicon(), 0.0), 1);
  EXPECT_EQ(trackCount, 11);
  trackCount = trackMax - 1;
  for (int s = 0; s < 3; ++s) h.Step(SyntheticStep(Mm(0.2, 0.5, 0.5), Mm(0.3, 0.5, 0.5), Silicon(), 0.0), 2);
  EXPECT_EQ(trackCount, trackMax);
  h.X().trackFile.close();
  EXPECT_EQ(Lines("SimulationTracks.dat"), 12);
  std::ifstream in("SimulationTracks.dat");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "e- 0.0002 0.0005 0.0005 0.0003 0.0005 0.0005");
  trackCount = 0;
}

// One surface triangle in the plane x = 1.5 mm, normal -x, area 2 mm^2.
struct Surface {
  Surface() {
    MI::kMeshNodes = {{1.5e-3, 0.0, 0.0}, {1.5e-3, 3e-3, 0.0}, {1.5e-3, 0.0, 3e-3}};
    MI::kMeshElems = {{1, 2, 3}};
    MI::kLMaterialsEle.assign(1, LPROPERTY{});
    MI::kLMaterialsEle[0].extraValues1 = {-1.0, 0.0, 0.0};
    MI::kLMaterialsEle[0].area = 2e-6;
  }
  ~Surface() {
    MI::kMeshNodes.clear();
    MI::kMeshElems.clear();
    MI::kLMaterialsEle.clear();
    kPlumeRun = false;
  }
};

double YieldOf(const ReadNew*, double energy, double charge, int) { return energy > 0.5 ? 0.25 * charge : 0.0; }

TEST(SteppingSurface, DepositOnlyAgainstTheNormalAndWhereTheYieldIsNotZero) {
  Surface surface;
  VoskRunOptions o;
  o.surfaceFlux = true;
  o.surfaceYield = YieldOf;
  struct Case {
    const char* what;
    double fromX, toX, ke;
    double expected;  // in e per m^2 per simulated particle over the source factor
  } cases[] = {
      {"against the normal", 1.0, 2.0, 1.0, -0.25 / 2e-6},
      {"along the normal", 2.0, 1.0, 1.0, 0.0},
      {"yield zero", 1.0, 2.0, 0.1, 0.0},
      {"stops short of the plane", 1.0, 1.45, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    Harness h(o);
    h.Begin();
    h.Step(SyntheticStep(Mm(c.fromX, 1.0, 1.0), Mm(c.toX, 1.0, 1.0), Silicon(), 0.0, 0.0, G4Electron::Definition(), c.ke));
    const double expected = c.expected * Harness::SourceFactor() * kCharge;
    EXPECT_NEAR(MI::kLMaterialsEle[0].transportCurrent, expected, 1e-12 * std::abs(expected)) << c.what;
    EXPECT_EQ(MI::kLMaterialsEle[0].plumeCurrent, 0.0) << c.what;
  }
}

TEST(SteppingSurface, PlumeRunFillsOnlyThePlumeDepositInBothDirections) {
  Surface surface;
  VoskRunOptions o;
  o.surfaceFlux = true;
  o.surfaceYield = YieldOf;
  Harness h(o);
  h.Begin();
  kPlumeRun = true;
  Plume::kBeamOn = 10;
  Plume::kIonScaleFactor = 4.0;
  h.run.BeginOfRunAction(nullptr);
  h.Step(SyntheticStep(Mm(1.0, 1.0, 1.0), Mm(2.0, 1.0, 1.0), Silicon(), 0.2, 0.0, G4Proton::Definition(), 1.0));
  h.Step(SyntheticStep(Mm(2.0, 1.0, 1.0), Mm(1.0, 1.0, 1.0), Silicon(), 0.2, 0.0, G4Proton::Definition(), 1.0));
  EXPECT_DOUBLE_EQ(MI::kLMaterialsEle[0].plumeCurrent, 2 * 0.25 * 4.0 / 10 / 2e-6);
  EXPECT_EQ(MI::kLMaterialsEle[0].transportCurrent, 0.0);
  double volume = 0.0;
  for (const double v : h.X().elementEnergy) volume += v;
  EXPECT_EQ(volume, 0.0);
}

TEST(StepGeometry, CrossingTest) {
  const VoskSteppingAction::Triangle t{Vec{0, 0, 0}, Vec{1, 0, 0}, Vec{0, 1, 0}};
  struct Case {
    const char* what;
    Vec pre, post;
    bool crosses;
  } cases[] = {
      {"through the inside", {0.2, 0.2, -1}, {0.2, 0.2, 1}, true},
      {"through an edge", {0.5, 0.0, -1}, {0.5, 0.0, 1}, true},
      {"through a corner", {1.0, 0.0, -1}, {1.0, 0.0, 1}, true},
      {"beside it", {0.8, 0.8, -1}, {0.8, 0.8, 1}, false},
      {"ends before the plane", {0.2, 0.2, -1}, {0.2, 0.2, -0.1}, false},
      {"starts in the plane", {0.2, 0.2, 0}, {0.2, 0.2, 1}, false},
      {"parallel to it", {0.2, 0.2, 0.5}, {0.3, 0.2, 0.5}, false},
      {"zero length", {0.2, 0.2, 0}, {0.2, 0.2, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(VoskSteppingAction::TestApproach(c.pre, c.post, t), c.crosses) << c.what;
  Vec out{};
  ASSERT_TRUE(VoskSteppingAction::TestApproach(Vec{0.2, 0.2, -1}, Vec{0.2, 0.2, 1}, t, out));
  // Nudged along the first axis in which the ends differ (z here).
  EXPECT_DOUBLE_EQ(out[0], 0.2);
  EXPECT_NEAR(out[2], 1e-10, 1e-16);
}

TEST(ElementFlux, ElementsMetAlongTheStep) {
  VoskRunOptions o;
  o.evaluateFlux = true;
  const double area = kCell * kCell, w = 0.5;
  struct Case {
    const char* what;
    Vec pre, post;
    double charge;
    std::vector<std::pair<int, double>> expected;  // element, flux times area / w
    int species;
  } cases[] = {
      {"inside one element", {0.2e-3, 0.5e-3, 0.5e-3}, {0.8e-3, 0.5e-3, 0.5e-3}, -1.0, {}, 0},
      {"into the neighbour", {0.5e-3, 0.5e-3, 0.5e-3}, {1.5e-3, 0.5e-3, 0.5e-3}, -1.0, {{0, 1}, {1, 1}}, 0},
      {"through three", {0.5e-3, 0.5e-3, 0.5e-3}, {2.5e-3, 0.5e-3, 0.5e-3}, 2.0, {{0, 1}, {1, 2}, {2, 1}}, 2},
      {"-0.99 is neutral", {0.5e-3, 0.5e-3, 0.5e-3}, {1.5e-3, 0.5e-3, 0.5e-3}, -0.99, {{0, 1}, {1, 1}}, 1},
      {"from outside the box", {-1e-3, 0.5e-3, 0.5e-3}, {1.5e-3, 0.5e-3, 0.5e-3}, -1.0, {{0, 1}, {1, 1}}, 0},
  };
  for (const Case& c : cases) {
    Harness h(o, {1.0, 2.0, 3.0});
    h.Begin();
    h.stepping->FluxAssign(c.pre, c.post, w, 2.5, c.charge);
    const Extract& x = h.X();
    for (std::size_t s = 0; s < 3; ++s)
      for (std::size_t b = 0; b < x.elementFlux[s].size(); ++b)
        for (std::size_t e = 0; e < x.elementFlux[s][b].size(); ++e) {
          double expected = 0.0;
          if (static_cast<int>(s) == c.species && b == 2)
            for (const auto& [element, value] : c.expected)
              if (element == static_cast<int>(e)) expected = value * w / area;
          EXPECT_NEAR(x.elementFlux[s][b][e], expected, 1e-9 * w / area)
              << c.what << ": species " << s << " bin " << b << " element " << e;
        }
  }
}

TEST(ElementFlux, BothEndsOutsideTheMeshSearchesTheMiddle) {
  VoskRunOptions o;
  o.evaluateFlux = true;
  // A domain box wider than the mesh (lines 4 and 5 of the geometry file).
  Harness h(o, {}, {"geometry", "2.0", "1", "-0.005 -0.005 -0.005", "0.008 0.008 0.008"});
  h.Begin();
  const double area = kCell * kCell;
  h.stepping->FluxAssign(Vec{-2e-3, 0.5e-3, 0.5e-3}, Vec{5e-3, 0.5e-3, 0.5e-3}, 1.0, 0.1, 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(h.X().elementFlux[1][0][Cell(i, 0, 0)], 2.0 / area, 1e-9 / area) << i;
  EXPECT_EQ(h.X().elementFlux[1][0][Cell(0, 1, 0)], 0.0);
}

TEST(ElementFlux, ClippingAtEveryBoxFace) {
  VoskRunOptions o;
  o.evaluateFlux = true;
  Harness h(o);
  h.Begin();
  const auto& box = h.X().domainBox;
  const Vec centre{1.5e-3, 1.5e-3, 1.5e-3};
  for (std::size_t axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      Vec pre = centre, post = centre;
      const double bound = box[2 * axis + static_cast<std::size_t>(side)];
      pre[axis] = bound + (side ? 1e-3 : -1e-3);
      h.stepping->MapToRegion(pre, post);
      // The crossing point, nudged by +1e-10 along the step's first axis.
      EXPECT_NEAR(pre[axis], bound + 1e-10, 1e-15) << "axis " << axis << " side " << side;
      EXPECT_EQ(post, centre);
    }
}

}  // namespace
