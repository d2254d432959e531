// The screened nuclear recoil process and its collision stages: table-mode
// deposits against NIEL x density x length with the energy lowered, the
// applicable particles, the mean free path and its per-track cache, and in
// collision mode in silicon the recoil energy against the elastic-collision
// kinematics of the stage's angles, the Rutherford limit of an unscreened
// potential, the nuclear-overlap rejection, the cut-off stop and an
// unbracketed apsis.
#include <gtest/gtest.h>

#include <cmath>

#include "G4BaryonConstructor.hh"
#include "G4BosonConstructor.hh"
#include "G4Gamma.hh"
#include "G4IonConstructor.hh"
#include "G4LeptonConstructor.hh"
#include "G4MesonConstructor.hh"
#include "G4MaterialCutsCouple.hh"
#include "G4NistManager.hh"
#include "G4ParticleChange.hh"
#include "G4ParticleTable.hh"
#include "G4Positron.hh"
#include "G4Proton.hh"
#include "G4SystemOfUnits.hh"
#include "Randomize.hh"
#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "transport/RunNotes.h"
#include "transport/NielTables.h"
#include "transport/ScreenedCoulombCrossSection.h"
#include "transport/ScreenedNuclearRecoil.h"
#include "transport/tests/SyntheticStep.h"

namespace {

using transporttest::SyntheticStep;

// Every particle family, as the physics list makes them.
struct Particles : ::testing::Environment {
  void SetUp() override {
    G4BosonConstructor::ConstructParticle();
    G4LeptonConstructor::ConstructParticle();
    G4MesonConstructor::ConstructParticle();
    G4BaryonConstructor::ConstructParticle();
    G4IonConstructor::ConstructParticle();
  }
};
const auto* const kParticles = ::testing::AddGlobalTestEnvironment(new Particles);

G4Material* Nist(const char* name) { return G4NistManager::Instance()->FindOrBuildMaterial(name); }

G4ScreenedNuclearRecoil MakeRecoil() { return {"ScreenedElastic", "zbl", true, 100 * eV, 10 * eV}; }

// A step in `material` with its couple, the track at the pre-step point.
struct MaterialStep : SyntheticStep {
  G4MaterialCutsCouple couple;
  MaterialStep(G4Material* m, const G4ParticleDefinition* p, double ke, double lengthMm)
      : SyntheticStep({0, 0, 0}, {0, 0, lengthMm}, m, 0.0, 0.0, p, ke), couple(m) {
    step.GetPreStepPoint()->SetMaterialCutsCouple(&couple);
    track.SetMomentumDirection({0, 0, 1});
    track.SetTrackID(1);
  }
};

TEST(ScreenedRecoilTable, DepositIsNielTimesDensityTimesLengthAndLowersTheEnergy) {
  kIonizingSwitch = true;
  G4ScreenedNuclearRecoil recoil = MakeRecoil();
  struct Case {
    const char* material;
    const G4ParticleDefinition* particle;
    double ke, lengthMm;
  } cases[] = {
      {"G4_Si", G4Proton::Definition(), 10.0, 0.5},
      {"G4_Al", G4Proton::Definition(), 10.0, 0.5},
      {"G4_Si", G4Electron::Definition(), 2.0, 1.0},
      {"G4_Si", G4Proton::Definition(), 10.0, 0.0},
      {"G4_Si", G4Positron::Definition(), 1.0, 1.0},  // no table
  };
  for (const Case& c : cases) {
    MaterialStep s(Nist(c.material), c.particle, c.ke, c.lengthMm);
    auto* change = static_cast<G4ParticleChange*>(recoil.PostStepDoIt(s.track, s.step));
    const double rho = Nist(c.material)->GetDensity() / (g / cm3);
    const double expected = NielTables::dEValue(c.particle->GetParticleName(), c.ke) * rho * (c.lengthMm / 10) / 1000;
    EXPECT_DOUBLE_EQ(change->GetNonIonizingEnergyDeposit(), expected) << c.material << " " << c.ke;
    EXPECT_DOUBLE_EQ(change->GetLocalEnergyDeposit(), expected) << c.material;
    EXPECT_DOUBLE_EQ(change->GetEnergy(), c.ke - expected) << c.material;
    EXPECT_EQ(change->GetNumberOfSecondaries(), 0);
  }
}

TEST(ScreenedRecoil, ApplicableParticles) {
  G4ScreenedNuclearRecoil recoil = MakeRecoil();
  G4ParticleTable* table = G4ParticleTable::GetParticleTable();
  struct Case {
    const char* name;
    bool applicable;
  } cases[] = {{"e-", true},    {"proton", true}, {"neutron", true},   {"gamma", true},  {"mu-", true},
               {"mu+", true},   {"pi+", true},    {"pi-", true},       {"alpha", true},  {"GenericIon", true},
               {"e+", false},   {"kaon+", false}, {"anti_proton", false}};
  for (const Case& c : cases) {
    const G4ParticleDefinition* p = table->FindParticle(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(recoil.IsApplicable(*p), c.applicable) << c.name;
  }
}

TEST(ScreenedRecoil, MeanFreePathAndItsPerTrackCache) {
  G4ScreenedNuclearRecoil recoil = MakeRecoil();
  recoil.SetMaxEnergyForScattering(500 * MeV);
  G4ForceCondition condition = Forced;
  MaterialStep electron(Nist("G4_Si"), G4Electron::Definition(), 1.0, 0.1);
  EXPECT_DOUBLE_EQ(recoil.GetMeanFreePath(electron.track, 0, &condition), 791.174);
  EXPECT_EQ(condition, Forced);  // untouched

  MaterialStep proton(Nist("G4_Si"), G4Proton::Definition(), 2.0, 0.1);
  const double first = recoil.GetMeanFreePath(proton.track, 0, &condition);
  EXPECT_EQ(condition, NotForced);
  EXPECT_GT(first, 0.0);
  proton.track.SetKineticEnergy(0.5);
  EXPECT_EQ(recoil.GetMeanFreePath(proton.track, 0, &condition), first);  // same track: cached
  recoil.StartTracking(&proton.track);  // a new event's track 1
  EXPECT_NE(recoil.GetMeanFreePath(proton.track, 0, &condition), first);

  MaterialStep fast(Nist("G4_Si"), G4Gamma::Definition(), 504 * MeV, 0.1);
  recoil.StartTracking(&fast.track);
  EXPECT_EQ(recoil.GetMeanFreePath(fast.track, 0, &condition), DBL_MAX);  // above 500 MeV x 1.007
  MaterialStep slow(Nist("G4_Si"), G4Proton::Definition(), 50 * eV, 0.1);
  recoil.StartTracking(&slow.track);
  EXPECT_EQ(recoil.GetMeanFreePath(slow.track, 0, &condition), 1 * nm);
  EXPECT_EQ(condition, Forced);
}

constexpr double kAmuC2 = 931.494028;

TEST(ScreenedRecoilCollision, RecoilEnergyFollowsTheElasticKinematicsOfTheAngles) {
  kIonizingSwitch = false;
  G4ScreenedNuclearRecoil recoil = MakeRecoil();
  recoil.EnableRecoils(false);  // recoils deposit: the deposit sums are checked too
  CLHEP::HepRandom::getTheEngine()->setSeed(34, 4);
  const double ke = 1.0;  // MeV
  int collisions = 0;
  for (int i = 0; i < 200; ++i) {
    MaterialStep s(Nist("G4_Si"), G4Proton::Definition(), ke, 0.1);
    recoil.StartTracking(&s.track);
    G4ForceCondition condition;
    recoil.PostStepGetPhysicalInteractionLength(s.track, 0, &condition);
    auto* change = static_cast<G4ParticleChange*>(recoil.PostStepDoIt(s.track, s.step));
    const G4ScreenedCollisionRecord& r = recoil.GetCurrentCollision();
    if (!recoil.GetValidCollision()) continue;
    ++collisions;
    const double a1g = (G4Proton::Definition()->GetPDGMass() / kAmuC2) * (1 + ke / G4Proton::Definition()->GetPDGMass());
    const double A = r.amu2;
    EXPECT_TRUE(A > 27.9 && A < 30.0) << A;  // a silicon isotope
    const double expected = 4 * ke * a1g * A / ((a1g + A) * (a1g + A)) * r.cosZeta * r.cosZeta;
    EXPECT_NEAR(r.recoilEnergy, expected, 1e-12 * ke);
    // The recoil angle is half the complement of the centre-of-mass one.
    EXPECT_NEAR(std::atan2(r.sinZeta, r.cosZeta), 0.5 * (CLHEP::pi - std::atan2(r.sinTheta, r.cosTheta)), 1e-9);
    EXPECT_NEAR(change->GetEnergy() + r.recoilEnergy, ke, 1e-12);
    EXPECT_NEAR(change->GetLocalEnergyDeposit(), r.recoilEnergy, 1e-12);
    EXPECT_LE(change->GetNonIonizingEnergyDeposit(), change->GetLocalEnergyDeposit());
    EXPECT_EQ(change->GetNumberOfSecondaries(), 0);
  }
  EXPECT_GT(collisions, 100);
  kIonizingSwitch = true;
}

TEST(ScreenedRecoilCollision, SlowProjectileStopsAndDepositsItsEnergy) {
  kIonizingSwitch = false;
  G4ScreenedNuclearRecoil recoil = MakeRecoil();
  MaterialStep s(Nist("G4_Si"), G4Proton::Definition(), 50 * eV, 0.1);
  auto* change = static_cast<G4ParticleChange*>(recoil.PostStepDoIt(s.track, s.step));
  EXPECT_EQ(change->GetEnergy(), 0.0);
  EXPECT_NEAR(change->GetLocalEnergyDeposit(), 50 * eV, 1e-18);
  EXPECT_GT(change->GetNonIonizingEnergyDeposit(), 0.0);
  EXPECT_FALSE(recoil.GetValidCollision());
  kIonizingSwitch = true;
}

// Screening functions over a domain far too short for any apsis.
class TruncatedScreening : public G4NativeScreenedCoulombCrossSection {
 public:
  void LoadData(G4String key, G4int z1, G4double a1, G4double cutoff) override {
    G4NativeScreenedCoulombCrossSection::LoadData(key, z1, a1, cutoff);
    for (auto& [Z, screen] : screeningData) {
      auto* one = new c2_linear_p<double>(0.0, 1.0, 0.0);
      one->set_domain(1e-16, 1e-14);
      screen.screeningFunction.set_function(one);
    }
  }
  G4ScreenedCoulombCrossSection* create() override { return new TruncatedScreening(*this); }
};

TEST(ScreenedRecoilCollision, UnbracketedApsisDropsTheCollisionAndIsCountedOnce) {
  kIonizingSwitch = false;
  coretest::CapturedLog log;
  G4ScreenedNuclearRecoil recoil = MakeRecoil();
  TruncatedScreening prototype;
  recoil.SetExternalCrossSectionHandler(&prototype);
  kTransportRunNotes = TransportRunNotes();
  int dropped = 0;
  for (int i = 0; i < 20; ++i) {
    MaterialStep s(Nist("G4_Si"), G4Proton::Definition(), 1.0, 0.1);
    recoil.StartTracking(&s.track);
    G4ForceCondition condition;
    recoil.PostStepGetPhysicalInteractionLength(s.track, 0, &condition);
    auto* change = static_cast<G4ParticleChange*>(recoil.PostStepDoIt(s.track, s.step));
    EXPECT_EQ(change->GetEnergy(), 1.0);
    EXPECT_EQ(*change->GetMomentumDirection(), G4ThreeVector(0, 0, 1));
    EXPECT_EQ(change->GetLocalEnergyDeposit(), 0.0);
    EXPECT_EQ(change->GetNumberOfSecondaries(), 0);
    dropped += recoil.GetValidCollision() ? 0 : 1;
  }
  EXPECT_GT(kTransportRunNotes.failedRootFinds, 0u);
  const std::string note = "Screened Coulomb Root Finder Error: the collision is dropped";
  EXPECT_EQ(log.str().find(note), log.str().rfind(note)) << log.str();
  EXPECT_EQ(dropped, 20);
  kTransportRunNotes = TransportRunNotes();
  kIonizingSwitch = true;
}

// An unscreened potential (phi = 1) over the stage's own function objects.
struct Unscreened {
  c2_linear_p<double>* one = new c2_linear_p<double>(0.0, 1.0, 0.0);
  G4ScreeningTables screen;
  explicit Unscreened(double au) {
    one->set_domain(1e-6 * au, 1e6 * au);
    screen.au = au;
    screen.z1 = 1;
    screen.screeningFunction.set_function(one);
  }
};

// The classical kinematics of a proton on a silicon nucleus.
struct ProtonOnSilicon {
  G4ScreenedNuclearRecoil recoil = MakeRecoil();
  G4ScreenedCoulombClassicalKinematics stage;
  ProtonOnSilicon() {
    recoil.GetCurrentCollision().amu1 = 1.007;
    recoil.GetCurrentCollision().amu2 = 27.98;
  }
  bool Compute(const G4ScreeningTables* screen, double eps, double beta) {
    return stage.DoScreeningComputation(&recoil, screen, eps, beta);
  }
};

TEST(ScreenedRecoilStages, UnscreenedPotentialGivesRutherfordAngles) {
  ProtonOnSilicon k;
  Unscreened u(1e-8);
  struct Case {
    double eps, beta;
  } cases[] = {{0.5, 2.0}, {2.0, 1.0}, {10.0, 0.3}, {100.0, 0.05}};
  for (const Case& c : cases) {
    ASSERT_TRUE(k.Compute(&u.screen, c.eps, c.beta)) << c.eps;
    const G4ScreenedCollisionRecord& r = k.recoil.GetCurrentCollision();
    const double theta = std::atan2(r.sinTheta, r.cosTheta);
    EXPECT_NEAR(std::tan(theta / 2) * 2 * c.eps * c.beta, 1.0, 2e-3) << "eps " << c.eps << " beta " << c.beta;
  }
}

TEST(ScreenedRecoilStages, NuclearOverlapEndsTheCollision) {
  ProtonOnSilicon k;
  // Rutherford apsis (1/(2 eps) + ...) au: about 1 fm with au = 1e-11 mm.
  Unscreened tiny(1e-11);
  EXPECT_FALSE(k.Compute(&tiny.screen, 100.0, 1e-3));
  Unscreened wide(1e-8);
  EXPECT_TRUE(k.Compute(&wide.screen, 100.0, 1e-3));
}

TEST(ScreenedRecoilStages, UnbracketedApsisThrows) {
  ProtonOnSilicon k;
  Unscreened u(1e-8);
  // A target distance beyond the bracket (10 x0 au) has no root.
  u.one->set_domain(1e-14, 2e-8);
  try {
    k.Compute(&u.screen, 0.01, 50.0);
    ADD_FAILURE() << "no exception";
  } catch (const c2_exception& e) {
    EXPECT_STREQ(e.what(), "Failed root find");
  }
}

}  // namespace
