// The physics list's name table and banners, the processes it attaches (read
// back from the process managers after a run manager's initialisation), the
// electromagnetic constructors' global parameters, and the step limiter's
// cap and command.
#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>
#include <string>

#include "G4Box.hh"
#include "G4EmLivermorePhysics.hh"
#include "G4EmLowEPPhysics.hh"
#include "G4EmParameters.hh"
#include "G4EmPenelopePhysics.hh"
#include "G4EmStandardPhysics_option4.hh"
#include "G4LogicalVolume.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4ParticleTable.hh"
#include "G4ProcessManager.hh"
#include "G4ProcessVector.hh"
#include "G4RunManager.hh"
#include "G4StateManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4TouchableHistory.hh"
#include "G4Track.hh"
#include "G4UImanager.hh"
#include "G4UIcommandStatus.hh"
#include "G4VUserDetectorConstruction.hh"
#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "transport/PhysListEm.h"
#include "transport/PhysicsList.h"
#include "transport/ScreenedNuclearRecoil.h"
#include "transport/StepMax.h"
#include "transport/TransportExceptionHandler.h"

namespace {

using Log = coretest::CapturedLog;

TEST(PhysicsListNames, TableOfConstructors) {
  Log log;
  kBERT_NIEL = false;
  PhysicsList list;
  EXPECT_EQ(list.EmName(), "emlowenergy");
  EXPECT_NE(dynamic_cast<const G4EmLowEPPhysics*>(list.EmConstructor()), nullptr);
  EXPECT_NE(log.str().find("PhysicsList::AddPhysicsList: <emlowenergy>"), std::string::npos);
  struct Case {
    const char* name;
    const char* emName;  // afterwards
    bool replaced;       // a new electromagnetic constructor
    bool undefined;
  } cases[] = {
      {"local", "local", true, false},
      {"local", "local", false, false},
      {"standardSSM", "standardSSM", true, false},
      {"emstandard_opt4", "emstandard_opt4", true, false},
      {"empenelope", "empenelope", true, false},
      {"had_elastic", "empenelope", false, false},
      {"had_elastic", "empenelope", false, true},
      {"empenelope", "empenelope", false, false},
      {"EMPENELOPE", "empenelope", false, true},
      {"FTFP_BERT", "empenelope", false, true},
      {"emlivermore", "emlivermore", true, false},
  };
  for (const Case& c : cases) {
    log.Clear();
    const G4VPhysicsConstructor* before = list.EmConstructor();
    list.AddPhysicsList(c.name);
    EXPECT_EQ(list.EmName(), c.emName) << c.name;
    EXPECT_EQ(before != list.EmConstructor(), c.replaced) << c.name;
    EXPECT_EQ(log.str().find(" is not defined") != std::string::npos, c.undefined) << c.name << ": " << log.str();
  }
  EXPECT_NE(list.ElasticConstructor(), nullptr);
  EXPECT_NE(dynamic_cast<const G4EmLivermorePhysics*>(list.EmConstructor()), nullptr);
}

TEST(PhysicsListNames, NonIonisingModeAlwaysTakesTheOwnStandardSet) {
  Log log;
  kBERT_NIEL = true;
  {
    PhysicsList list;
    EXPECT_EQ(list.EmName(), "FTFP_BERT_NIEL");
    EXPECT_NE(dynamic_cast<const PhysListEmStandard*>(list.EmConstructor()), nullptr);
    const G4VPhysicsConstructor* first = list.EmConstructor();
    log.Clear();
    G4EmParameters::Instance()->SetMinEnergy(1 * keV);
    list.AddPhysicsList("emlivermore");
    const std::string stars(29, '*');
    EXPECT_EQ(log.str(), "\n" + stars + "\nAdding physics FTFP_BERT_NIEL\n" + stars + "\n\n");
    EXPECT_NE(dynamic_cast<const PhysListEmStandard*>(list.EmConstructor()), nullptr);
    EXPECT_NE(list.EmConstructor(), first);
    // A fresh standard set resets the global parameters.
    EXPECT_DOUBLE_EQ(G4EmParameters::Instance()->MinKinEnergy(), 10 * eV);
  }
  kBERT_NIEL = false;
}

// Fatal toolkit exceptions: thrown to the caller outside a run, kept as the
// transport's failure (the first one) and the run aborted inside one;
// warnings pass.
TEST(TransportExceptions, FatalOutsideARunThrowsInsideOneIsKept) {
  tarrow::RunStatus failure;
  G4StateManager* state = G4StateManager::GetStateManager();
  G4VExceptionHandler* old = state->GetExceptionHandler();
  TransportExceptionHandler handler(&failure);
  state->SetExceptionHandler(&handler);
  G4Exception("Test", "Warn01", JustWarning, "only a warning");
  EXPECT_TRUE(failure.ok());
  EXPECT_THROW(G4Exception("Test", "Fatal01", FatalException, "first"), std::runtime_error);
  EXPECT_NE(failure.message().find("Fatal01"), std::string::npos) << failure.message();
  const G4ApplicationState before = state->GetCurrentState();
  if (state->SetNewState(G4State_Idle) && state->SetNewState(G4State_GeomClosed)) {
    EXPECT_NO_THROW(G4Exception("Test", "Fatal02", FatalException, "second"));
    EXPECT_EQ(failure.message().find("Fatal02"), std::string::npos) << "the first failure is kept";
    state->SetNewState(G4State_Idle);
  }
  state->SetNewState(before);
  state->SetExceptionHandler(old);
}

TEST(EmConstructors, StandardSetResetsTheGlobalParameters) {
  G4EmParameters* p = G4EmParameters::Instance();
  p->SetNumberOfBinsPerDecade(3);
  p->SetMaxEnergy(1 * GeV);
  PhysListEmStandard standard("local");
  EXPECT_DOUBLE_EQ(p->MinKinEnergy(), 1e-5 * MeV);
  EXPECT_DOUBLE_EQ(p->MaxKinEnergy(), 1e7 * MeV);
  EXPECT_EQ(p->NumberOfBinsPerDecade(), 10);
  EXPECT_EQ(p->MscStepLimitType(), fUseSafetyPlus);
  EXPECT_EQ(standard.GetPhysicsType(), 2);
}

class AbsorberWorld : public G4VUserDetectorConstruction {
 public:
  G4VPhysicalVolume* Construct() override {
    G4Material* si = G4NistManager::Instance()->FindOrBuildMaterial("G4_Si");
    auto* lv = new G4LogicalVolume(new G4Box("World", 1 * m, 1 * m, 1 * m), si, "World");
    return new G4PVPlacement(nullptr, {}, lv, "World", nullptr, false, 0);
  }
};

// A run manager over the list, initialised (the processes built).
G4RunManager* Initialised(PhysicsList* list) {
  auto* rm = new G4RunManager;
  rm->SetUserInitialization(new AbsorberWorld);
  rm->SetUserInitialization(list);
  rm->Initialize();
  return rm;
}

bool Has(G4ParticleDefinition* p, const char* process, int postStepOrdering = 0) {
  G4ProcessManager* pm = p->GetProcessManager();
  G4ProcessVector* list = pm->GetProcessList();
  for (std::size_t i = 0; i < list->entries(); ++i) {
    G4VProcess* q = (*list)[i];
    if (q->GetProcessName() != process) continue;
    return postStepOrdering == 0 || pm->GetProcessOrdering(q, idxPostStep) == postStepOrdering;
  }
  return false;
}

TEST(PhysicsListProcesses, DecayAndStepLimiterAttachedAndLaterChoicesRefused) {
  Log log;
  kBERT_NIEL = false;
  auto* list = new PhysicsList;
  list->AddPhysicsList("local");
  G4RunManager* rm = Initialised(list);
  G4ParticleTable* table = G4ParticleTable::GetParticleTable();
  struct Case {
    const char* particle;
    bool stepMax, decay;
    const char* em;  // one of its electromagnetic processes, or null
  } cases[] = {
      {"e-", true, false, "eIoni"},        {"e+", true, false, "annihil"},     {"proton", true, false, "hBrems"},
      {"mu-", true, true, "muIoni"},       {"pi+", true, true, "hPairProd"},   {"gamma", false, false, "compt"},
      {"neutron", false, true, nullptr},   {"anti_proton", true, false, "hIoni"},
      {"chargedgeantino", true, false, nullptr},
  };
  for (const Case& c : cases) {
    G4ParticleDefinition* p = table->FindParticle(c.particle);
    ASSERT_NE(p, nullptr) << c.particle;
    EXPECT_EQ(Has(p, "UserStepMax", 1000), c.stepMax) << c.particle;
    EXPECT_EQ(Has(p, "Decay", 1000), c.decay) << c.particle;
    if (c.em) {
      EXPECT_TRUE(Has(p, c.em)) << c.particle << " " << c.em;
    }
  }
  EXPECT_FALSE(Has(table->FindParticle("chargedgeantino"), "hIoni"));
  EXPECT_FALSE(Has(table->FindParticle("neutron"), "msc"));

  // The processes exist: a new choice changes nothing and says so.
  log.Clear();
  EXPECT_EQ(G4UImanager::GetUIpointer()->ApplyCommand("/testem/phys/addPhysics emlivermore"), fCommandSucceeded);
  EXPECT_EQ(list->EmName(), "local");
  EXPECT_NE(log.str().find("emlivermore ignored: physics already built"), std::string::npos) << log.str();

  // The limiter's command exists from the initialisation on.
  EXPECT_EQ(G4UImanager::GetUIpointer()->ApplyCommand("/testem/stepMax 0 mm"), fParameterOutOfRange);
  EXPECT_EQ(G4UImanager::GetUIpointer()->ApplyCommand("/testem/stepMax 25 um"), fCommandSucceeded);
  delete rm;
}

TEST(PhysicsListProcesses, NonIonisingModeAttachesOneScreenedNuclearRecoil) {
  Log log;
  kBERT_NIEL = true;
  G4RunManager* rm = Initialised(new PhysicsList);
  kBERT_NIEL = false;
  G4ParticleTable* table = G4ParticleTable::GetParticleTable();
  const G4VProcess* shared = nullptr;
  for (const char* name : {"e-", "proton", "neutron", "gamma", "mu+", "pi-", "alpha", "GenericIon"}) {
    G4ParticleDefinition* p = table->FindParticle(name);
    ASSERT_NE(p, nullptr) << name;
    const G4VProcess* recoil = p->GetProcessManager()->GetProcess("ScreenedElastic");
    ASSERT_NE(recoil, nullptr) << name;
    if (!shared) shared = recoil;
    EXPECT_EQ(recoil, shared) << name;
  }
  EXPECT_DOUBLE_EQ(dynamic_cast<const G4ScreenedNuclearRecoil*>(shared)->GetMaxEnergyForScattering(), 500 * MeV);
  for (const char* name : {"e+", "kaon+", "anti_proton"})
    EXPECT_EQ(table->FindParticle(name)->GetProcessManager()->GetProcess("ScreenedElastic"), nullptr) << name;
  delete rm;
}

int Ordering(const char* particle, const char* process, G4ProcessVectorDoItIndex index) {
  G4ProcessManager* pm = G4ParticleTable::GetParticleTable()->FindParticle(particle)->GetProcessManager();
  G4VProcess* p = pm->GetProcess(process);
  return p ? pm->GetProcessOrdering(p, index) : -100;
}

TEST(EmConstructors, SingleScatteringVariantFixesItsOrderings) {
  Log log;
  kBERT_NIEL = false;
  auto* list = new PhysicsList;
  list->AddPhysicsList("standardSSM");
  G4RunManager* rm = Initialised(list);
  struct Case {
    const char* particle;
    const char* process;
    int atRest, along, post;  // -100: absent
  } cases[] = {
      {"e-", "eIoni", -1, 1, 1},          {"e-", "eBrem", -1, 2, 2},         {"e-", "CoulombScat", -1, -1, 1000},
      {"e-", "msc", -100, -100, -100},    {"e+", "annihil", 0, -1, 3},       {"mu-", "muPairProd", -1, 3, 3},
      {"proton", "hIoni", -1, 1, 1},      {"proton", "hBrems", -100, -100, -100}, {"alpha", "ionIoni", -1, 1, 1},
      {"alpha", "CoulombScat", -1, -1, 1000}, {"gamma", "compt", -1, -1, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ordering(c.particle, c.process, idxAtRest), c.atRest) << c.particle << " " << c.process;
    EXPECT_EQ(Ordering(c.particle, c.process, idxAlongStep), c.along) << c.particle << " " << c.process;
    EXPECT_EQ(Ordering(c.particle, c.process, idxPostStep), c.post) << c.particle << " " << c.process;
  }
  delete rm;
}

TEST(StepLimiter, CapsOnlyInsideTheAbsorber) {
  G4Material* si = G4NistManager::Instance()->FindOrBuildMaterial("G4_Si");
  auto* lv = new G4LogicalVolume(new G4Box("B", 1 * mm, 1 * mm, 1 * mm), si, "B");
  StepMax limiter;
  EXPECT_TRUE(limiter.IsApplicable(*G4ParticleTable::GetParticleTable()->FindParticle("e-")));
  EXPECT_FALSE(limiter.IsApplicable(*G4ParticleTable::GetParticleTable()->FindParticle("gamma")));
  struct Case {
    const char* volume;
    double cap;
    double expected;
  } cases[] = {
      {"Absorber", 0.1 * mm, 0.1 * mm}, {"absorber", 0.1 * mm, DBL_MAX}, {"Absorber2", 0.1 * mm, DBL_MAX},
      {"Absorber", DBL_MAX, DBL_MAX},    {"Absorber", 0.0, DBL_MAX},      {"Absorber", -1.0, DBL_MAX},
  };
  for (const Case& c : cases) {
    auto* pv = new G4PVPlacement(nullptr, {}, lv, c.volume, nullptr, false, 0);
    const G4TouchableHistory::Level level{pv, G4AffineTransform()};
    G4Track track(new G4DynamicParticle(G4ParticleTable::GetParticleTable()->FindParticle("e-"), {0, 0, 1}, 1.0), 0,
                  {});
    track.SetTouchableHandle(G4TouchableHandle(new G4TouchableHistory(&level, 1)));
    limiter.SetMaxStep(c.cap);
    G4ForceCondition condition = Forced;
    EXPECT_EQ(limiter.PostStepGetPhysicalInteractionLength(track, 0.0, &condition), c.expected) << c.volume << " " << c.cap;
    EXPECT_EQ(condition, NotForced);
  }
  G4Track lost(new G4DynamicParticle(G4ParticleTable::GetParticleTable()->FindParticle("e-"), {0, 0, 1}, 1.0), 0, {});
  G4ForceCondition condition;
  limiter.SetMaxStep(1 * mm);
  EXPECT_EQ(limiter.PostStepGetPhysicalInteractionLength(lost, 0.0, &condition), DBL_MAX);
}

}  // namespace
