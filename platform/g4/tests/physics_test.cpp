// The bundled electromagnetic model set against published data and
// conservation laws: stopping powers and CSDA ranges against the NIST
// ESTAR/PSTAR tables (ICRU Reports 37 and 49), stop depths against the
// program's own ranges, energy balance per event, Highland's scattering
// width and exponential photon attenuation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "G4Electron.hh"
#include "G4Gamma.hh"
#include "G4Material.hh"
#include "G4MaterialCutsCouple.hh"
#include "G4PhysicalConstants.hh"
#include "G4Positron.hh"
#include "G4ProcessManager.hh"
#include "G4Proton.hh"
#include "G4UImanager.hh"
#include "G4VDiscreteProcess.hh"
#include "G4VEmProcess.hh"
#include "G4VEnergyLossProcess.hh"
#include "ModelSet.hh"
#include "TestPhysics.h"

namespace {

using g4standin::EffectiveCharge;
using g4standin::HeavyParticle;

const G4double kMassUnit = MeV * cm2 / g;  // MeV cm2/g

G4double PerDensity(G4double stopping, const char* material) {
  return stopping / G4NistManager::Instance()->FindOrBuildMaterial(material)->GetDensity() / kMassUnit;
}

struct StoppingCase {
  const char* material;
  bool electron;
  G4double energy;     // MeV
  G4double published;  // MeV cm2/g: ESTAR collision or PSTAR electronic
};

// ESTAR and PSTAR (NIST Standard Reference Database 124). Protons in water
// and Kapton below 0.5 MeV are left out: the model takes Bragg additivity
// of elemental fits there, which ICRU 49's fits for those compounds (phase
// and chemical binding) lie 15 % (water) below.
const StoppingCase kStopping[] = {
    {"G4_Si", true, 0.1, 3.265},       {"G4_Si", true, 1.0, 1.507},      {"G4_Si", true, 10.0, 1.697},
    {"G4_Al", true, 0.1, 3.177},       {"G4_Al", true, 1.0, 1.465},      {"G4_Al", true, 10.0, 1.636},
    {"G4_WATER", true, 0.1, 4.115},    {"G4_WATER", true, 1.0, 1.849},   {"G4_WATER", true, 10.0, 1.968},
    {"G4_KAPTON", true, 0.1, 3.769},   {"G4_KAPTON", true, 1.0, 1.682},  {"G4_KAPTON", true, 10.0, 1.804},
    {"G4_Si", false, 0.1, 504.4},      {"G4_Si", false, 1.0, 175.3},     {"G4_Si", false, 10.0, 34.58},
    {"G4_Al", false, 1.0, 171.9},      {"G4_Al", false, 10.0, 33.75},    {"G4_WATER", false, 1.0, 260.6},
    {"G4_WATER", false, 10.0, 45.64},  {"G4_KAPTON", false, 0.1, 778.0}, {"G4_KAPTON", false, 1.0, 234.1},
    {"G4_KAPTON", false, 10.0, 41.73},
};

TEST(StoppingPowers, AgreeWithPublishedTablesWithinThreePercent) {
  for (const StoppingCase& c : kStopping) {
    const G4Material* m = G4NistManager::Instance()->FindOrBuildMaterial(c.material);
    const g4standin::MaterialModel& model = g4standin::ModelOf(m);
    const G4double s = c.electron
                           ? model.ElectronCollision(c.energy * MeV, false)
                           : model.Heavy(c.energy * MeV, HeavyParticle{proton_mass_c2, 1.0, EffectiveCharge::kBare});
    EXPECT_NEAR(PerDensity(s, c.material) / c.published, 1.0, 0.03)
        << (c.electron ? "e- " : "proton ") << c.energy << " MeV in " << c.material;
  }
}

struct RangeCase {
  const char* material;
  const char* particle;
  const char* process;
  G4double energy;     // MeV
  G4double published;  // CSDA range, g/cm2
};

const RangeCase kRanges[] = {
    {"G4_Si", "e-", "eIoni", 1.0, 0.5386},          {"G4_Al", "e-", "eIoni", 1.0, 0.5546},
    {"G4_WATER", "e-", "eIoni", 1.0, 0.4367},       {"G4_KAPTON", "e-", "eIoni", 1.0, 0.4784},
    {"G4_Si", "proton", "hIoni", 10.0, 0.1665},     {"G4_Si", "proton", "hIoni", 100.0, 9.737},
    {"G4_Al", "proton", "hIoni", 10.0, 0.1705},     {"G4_Al", "proton", "hIoni", 100.0, 10.01},
    {"G4_WATER", "proton", "hIoni", 10.0, 0.1230},  {"G4_WATER", "proton", "hIoni", 100.0, 7.718},
    {"G4_KAPTON", "proton", "hIoni", 10.0, 0.1348}, {"G4_KAPTON", "proton", "hIoni", 100.0, 8.425},
};

G4VEnergyLossProcess* LossProcess(const char* particle, const char* name) {
  G4ProcessManager* pm = G4ParticleTable::GetParticleTable()->FindParticle(particle)->GetProcessManager();
  return dynamic_cast<G4VEnergyLossProcess*>(pm->GetProcess(name));
}

const G4MaterialCutsCouple* WorldCouple() {
  return G4LogicalVolumeStore::GetInstance()->GetVolume("World")->GetMaterialCutsCouple();
}

// Depth at which the primary stops, from the origin along +z, in a world of
// the material with multiple scattering off: the path is straight.
G4double StopDepth(g4test::Harness& h) {
  G4double depth = -1.0;
  h.steps->hook = [&](const G4Step* s) {
    const G4Track* t = s->GetTrack();
    if (t->GetTrackID() == 1 && t->GetTrackStatus() != fAlive) depth = s->GetPostStepPoint()->GetPosition().z();
  };
  h.rm->BeamOn(1);
  return depth;
}

TEST(Ranges, CsdaRangesAgreeWithPublishedTablesAndStopDepthsWithThem) {
  g4standin::SetMultipleScattering(false);
  for (const RangeCase& c : kRanges) {
    g4test::CoutCapture quiet(false);
    g4test::Harness h(g4test::SlabWorld(c.material, 2 * m), new g4test::EmList,
                      new g4test::Gun(c.particle, c.energy * MeV, {}, {0, 0, 1}));
    G4VEnergyLossProcess* p = LossProcess(c.particle, c.process);
    ASSERT_NE(p, nullptr) << c.process;
    const G4double range = p->GetCSDARange(c.energy * MeV, WorldCouple());
    const G4double density = G4NistManager::Instance()->FindOrBuildMaterial(c.material)->GetDensity();
    EXPECT_NEAR(range * density / (g / cm2) / c.published, 1.0, 0.03)
        << c.particle << " " << c.energy << " MeV in " << c.material;
    // Without straggling or scattering every primary stops at the same depth.
    EXPECT_NEAR(StopDepth(h) / range, 1.0, 0.01) << c.particle << " " << c.energy << " MeV in " << c.material;
  }
  g4standin::SetMultipleScattering(true);
}

struct BalanceCase {
  const char* particle;
  G4double energy;  // MeV
  const char* slab;
  G4double slabHalf;  // mm
};

// Deposits, the energy the model drops and the energy leaving the world
// add up to the primary energy (plus the annihilation energy of a primary
// positron): electrons and protons through thin and thick slabs with
// scattering, Compton and photoelectric absorption, pair production.
const BalanceCase kBalance[] = {
    {"e-", 1.0, "G4_Si", 0.5},      {"e-", 10.0, "G4_W", 1.0},     {"proton", 10.0, "G4_Al", 0.2},
    {"gamma", 1.0, "G4_Si", 50.0},  {"gamma", 20.0, "G4_W", 10.0}, {"e+", 2.0, "G4_Si", 10.0},
    {"alpha", 20.0, "G4_Si", 0.05},
};

TEST(EnergyBalance, HoldsPerEventToOnePartInABillion) {
  for (const BalanceCase& c : kBalance) {
    g4test::CoutCapture quiet(false);
    g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, c.slab, c.slabHalf), new g4test::EmList,
                      new g4test::Gun(c.particle, c.energy * MeV, {0, 0, -500}, {0.05, 0, 1}));
    G4double deposited = 0, leaving = 0;
    h.steps->hook = [&](const G4Step* s) {
      deposited += s->GetTotalEnergyDeposit();
      if (s->GetPostStepPoint()->GetStepStatus() == fWorldBoundary) {
        leaving += s->GetPostStepPoint()->GetKineticEnergy();
        if (s->GetTrack()->GetDefinition() == G4Positron::Positron()) leaving += 2 * electron_mass_c2;
      }
    };
    const G4double input = c.energy * MeV + (std::string(c.particle) == "e+" ? 2 * electron_mass_c2 : 0.0);
    int events = 0;
    h.events->begin = [&](const G4Event*) {
      deposited = leaving = 0;
      g4standin::ResetEscapedEnergy();
    };
    h.events->end = [&](const G4Event*) {
      ++events;
      const G4double out = deposited + leaving + g4standin::EscapedEnergy();
      EXPECT_NEAR(out / input, 1.0, 1e-9) << c.particle << " " << c.energy << " MeV on " << c.slab;
    };
    h.rm->BeamOn(200);
    EXPECT_EQ(events, 200);
  }
}

// Highland's projected width for an electron over a path in silicon, with
// the Particle Data Group's radiation length (9.370 cm).
G4double SiliconHighland(G4double energy, G4double path) {
  const G4double p = std::sqrt(energy * (energy + 2 * electron_mass_c2));
  const G4double beta = p / (energy + electron_mass_c2);
  const G4double t = path / (9.370 * cm);
  return 13.6 * MeV / (beta * p) * std::sqrt(t) * (1 + 0.038 * std::log(t / (beta * beta)));
}

// Collects the direction of each primary leaving "Slab" on its far side
// for the last time (a deflection at the end of a step onto the face may
// turn one back in).
void CollectExits(g4test::Harness& h, std::vector<G4ThreeVector>& exits) {
  auto last = std::make_shared<std::optional<G4ThreeVector>>();
  h.steps->hook = [last](const G4Step* s) {
    const G4StepPoint* post = s->GetPostStepPoint();
    if (s->GetTrack()->GetTrackID() == 1 && s->GetPreStepPoint()->GetPhysicalVolume()->GetName() == "Slab" &&
        post->GetStepStatus() == fGeomBoundary && post->GetPosition().z() > 0)
      *last = post->GetMomentumDirection();
  };
  h.events->end = [last, &exits](const G4Event*) {
    if (*last) exits.push_back(**last);
    last->reset();
  };
}

// Highland's theta0 is the width of a Gaussian fitted to the central 98 % of
// the projected angles (V. L. Highland, Nucl. Instrum. Methods 129 (1975)
// 497; G. R. Lynch and O. I. Dahl, Nucl. Instrum. Methods B58 (1991) 6): the
// single-scattering tail beyond it is no part of it. The RMS of the central
// 98 % of a Gaussian is 0.93459 of its width.
G4double CentralWidth(const std::vector<G4ThreeVector>& exits) {
  std::vector<G4double> angles;
  angles.reserve(exits.size());
  for (const G4ThreeVector& d : exits) angles.push_back(std::atan2(d.x(), d.z()));
  std::sort(angles.begin(), angles.end());
  const std::size_t cut = angles.size() / 100;
  G4double sum2 = 0;
  for (std::size_t i = cut; i + cut < angles.size(); ++i) sum2 += angles[i] * angles[i];
  return std::sqrt(sum2 / static_cast<G4double>(angles.size() - 2 * cut)) / 0.93459;
}

// The projected exit angle after a thin silicon foil: its central width is
// Highland's for the foil thickness, with the radiation length of silicon
// from the Particle Data Group (9.370 cm); no deflection with scattering
// switched off.
TEST(MultipleScattering, ExitAngleHasHighlandsWidth) {
  const G4double half = 0.05 * mm;
  const G4double energy = 10 * MeV;
  const G4double highland = SiliconHighland(energy, 2 * half);
  for (const bool on : {true, false}) {
    g4test::CoutCapture quiet(false);
    g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", half), new g4test::EmList,
                      new g4test::Gun("e-", energy, {0, 0, -500}, {0, 0, 1}));
    G4UImanager::GetUIpointer()->ApplyCommand(on ? "/g4standin/msc true" : "/g4standin/msc false");
    std::vector<G4ThreeVector> exits;
    CollectExits(h, exits);
    h.rm->BeamOn(20000);
    G4UImanager::GetUIpointer()->ApplyCommand("/g4standin/msc true");
    ASSERT_EQ(exits.size(), 20000u);
    if (on)
      EXPECT_NEAR(CentralWidth(exits) / highland, 1.0, 0.03);
    else
      for (const G4ThreeVector& d : exits) ASSERT_EQ(d.z(), 1.0);
  }
}

// A step limit for electrons in "Slab", as a user's limiter process gives it.
class ElectronStepLimit : public G4VDiscreteProcess {
 public:
  explicit ElectronStepLimit(G4double limit) : G4VDiscreteProcess("testStepLimit", fGeneral), limit_(limit) {}
  G4double PostStepGetPhysicalInteractionLength(const G4Track& track, G4double, G4ForceCondition* condition) override {
    *condition = NotForced;
    const G4VPhysicalVolume* volume = track.GetVolume();
    return volume && volume->GetName() == "Slab" ? limit_ : DBL_MAX;
  }
  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step&) override {
    aParticleChange.Initialize(track);
    return &aParticleChange;
  }

 protected:
  G4double GetMeanFreePath(const G4Track&, G4double, G4ForceCondition*) override { return limit_; }

 private:
  G4double limit_;
};

class LimitedEmList : public g4test::EmList {
 public:
  explicit LimitedEmList(G4double limit) : limit_(limit) {}
  void ConstructProcess() override {
    g4test::EmList::ConstructProcess();
    G4Electron::Electron()->GetProcessManager()->AddDiscreteProcess(new ElectronStepLimit(limit_));
  }

 private:
  G4double limit_;
};

// The exit directions of n electrons normally through a silicon foil with
// their steps there limited.
std::vector<G4ThreeVector> ThroughSiliconFoil(G4double energy, G4double thickness, G4double limit, int n) {
  g4test::CoutCapture quiet(false);
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", 0.5 * thickness), new LimitedEmList(limit),
                    new g4test::Gun("e-", energy, {0, 0, -500}, {0, 0, 1}));
  std::vector<G4ThreeVector> exits;
  CollectExits(h, exits);
  h.rm->BeamOn(n);
  return exits;
}

// Highland's width (Particle Data Group, Review of Particle Physics, "Passage
// of particles through matter", eq. 34.15; X0 of silicon 9.370 cm) for the
// whole 100 um foil, whatever the steps it is crossed in: each step deflects
// by the increment theta0^2(s + ds) - theta0^2(s) over the path s so far,
// and the single scatterings beyond the central part come at a rate that
// does not depend on the steps.
TEST(MultipleScattering, ExitAngleKeepsHighlandsWidthForAnyStepLimit) {
  const G4double half = 0.05 * mm;
  const G4double energy = 10 * MeV;
  const G4double highland = SiliconHighland(energy, 2 * half);
  for (const G4double limit : {5 * um, 10 * um, 20 * um, 50 * um, 100 * um}) {
    SCOPED_TRACE(limit / um);
    const std::vector<G4ThreeVector> exits = ThroughSiliconFoil(energy, 2 * half, limit, 10000);
    ASSERT_GT(exits.size(), 9900u);
    const G4double ratio = CentralWidth(exits) / highland;
    std::printf("step limit %g um: central width %.4f of Highland's\n", limit / um, ratio);
    EXPECT_NEAR(ratio, 1.0, 0.03);
  }
}

// Beyond ten widths the exit angles are single scatterings: the fraction
// leaving the 100 um silicon foil at 10 MeV through more than 0.32 rad is
// the Rutherford cross section on nucleus and electrons, Z (Z + 1), over the
// foil (screening is negligible there), 2.4e-3, whatever the steps. 25,000
// electrons: about 60 of them, four Poisson deviations 52 %.
TEST(MultipleScattering, LargeAngleTailIsSingleRutherfordScatteringForAnyStepLimit) {
  const G4double half = 0.05 * mm;
  const G4double energy = 10 * MeV;
  const G4double angle = 0.32;
  const G4double u = 1 - std::cos(angle);
  const G4double p = std::sqrt(energy * (energy + 2 * electron_mass_c2));
  const G4double beta = p / (energy + electron_mass_c2);
  const G4double atoms = G4NistManager::Instance()->FindOrBuildMaterial("G4_Si")->GetTotNbOfAtomsPerVolume();
  const G4double perElectron = twopi * classic_electr_radius * classic_electr_radius * atoms * 14 * 15 *
                               std::pow(electron_mass_c2 / (beta * p), 2) * (1 / u - 0.5) * 2 * half;
  const int n = 25000;
  const G4double expected = perElectron * n;
  for (const G4double limit : {10 * um, 100 * um}) {
    SCOPED_TRACE(limit / um);
    const std::vector<G4ThreeVector> exits = ThroughSiliconFoil(energy, 2 * half, limit, n);
    const auto wide = std::count_if(exits.begin(), exits.end(), [u](const G4ThreeVector& d) { return 1 - d.z() > u; });
    std::printf("step limit %g um: %ld beyond %.2f rad, expected %.1f\n", limit / um, static_cast<long>(wide), angle,
                expected);
    EXPECT_NEAR(static_cast<G4double>(wide), expected, 4 * std::sqrt(expected));
  }
}

// 1 MeV photons through 5 cm of silicon: the uncollided fraction follows
// exp(-mu x) within four standard deviations, and mu agrees with the NIST
// XCOM attenuation coefficient (0.06361 cm2/g) within 3 %.
TEST(Photons, TransmissionFollowsExponentialAttenuation) {
  const G4double half = 25 * mm;
  g4test::CoutCapture quiet(false);
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", half), new g4test::EmList,
                    new g4test::Gun("gamma", 1 * MeV, {0, 0, -500}, {0, 0, 1}));
  const G4Material* si = G4NistManager::Instance()->FindOrBuildMaterial("G4_Si");
  G4double mu = 0;
  G4ProcessVector* list = G4Gamma::Gamma()->GetProcessManager()->GetProcessList();
  for (std::size_t i = 0; i < list->entries(); ++i)
    if (auto* em = dynamic_cast<G4VEmProcess*>((*list)[static_cast<G4int>(i)]))
      mu += em->CrossSectionPerVolume(1 * MeV, si);
  EXPECT_NEAR(mu / si->GetDensity() / (cm2 / g) / 0.06361, 1.0, 0.03);

  int through = 0;
  h.steps->hook = [&](const G4Step* s) {
    const G4StepPoint* post = s->GetPostStepPoint();
    if (s->GetTrack()->GetTrackID() == 1 && post->GetStepStatus() == fGeomBoundary &&
        std::fabs(post->GetPosition().z() - half) < 1e-6 && post->GetKineticEnergy() == 1 * MeV)
      ++through;
  };
  const int n = 20000;
  h.rm->BeamOn(n);
  const G4double expected = std::exp(-mu * 2 * half);
  EXPECT_NEAR(static_cast<double>(through) / n, expected, 4 * std::sqrt(expected * (1 - expected) / n));
}

TEST(Stopping, MaterialWithoutStoppingDataFailsAtInitialisation) {
  auto* nist = G4NistManager::Instance();
  auto* kovar = new G4Material("Kovar", 8.36 * g / cm3, 2);
  kovar->AddElement(nist->FindOrBuildElement("Fe"), 0.83);
  kovar->AddElement(nist->FindOrBuildElement("Co"), 0.17);
  auto* worldLv = new G4LogicalVolume(new G4Box("World", 1 * m, 1 * m, 1 * m), kovar, "World");
  g4test::ThrowingHandler throwing;
  auto* rm = new G4RunManager;
  rm->SetUserInitialization(
      new g4test::FixedWorld(new G4PVPlacement(nullptr, {}, worldLv, "World", nullptr, false, 0)));
  rm->SetUserInitialization(new g4test::EmList);
  g4test::CoutCapture quiet(false);
  std::streambuf* err = G4cerr.rdbuf(nullptr);
  try {
    G4UImanager::GetUIpointer()->ApplyCommand("/run/initialize");
    ADD_FAILURE() << "/run/initialize accepted a material without stopping data";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("Kovar"), std::string::npos) << what;
    EXPECT_NE(what.find("Z = 27"), std::string::npos) << what;
  }
  G4cerr.rdbuf(err);
  delete rm;
  g4test::CleanGeometry();
}

}  // namespace
