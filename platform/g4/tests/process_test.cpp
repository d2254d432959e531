// Physics-list machinery: the helper's orderings, decay, de-excitation,
// the electromagnetic parameters, the constructor registry and factories,
// the modular list, and every physics constructor that the transport's
// physics list can choose, built and run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "FTFP_BERT.hh"
#include "FTFP_BERT_HP.hh"
#include "G4ComptonScattering.hh"
#include "G4CoulombScattering.hh"
#include "G4Decay.hh"
#include "G4EmLivermorePhysics.hh"
#include "G4EmLowEPPhysics.hh"
#include "G4EmParameters.hh"
#include "G4EmPenelopePhysics.hh"
#include "G4EmStandardPhysicsGS.hh"
#include "G4EmStandardPhysicsSS.hh"
#include "G4EmStandardPhysicsWVI.hh"
#include "G4EmStandardPhysics_option1.hh"
#include "G4EmStandardPhysics_option2.hh"
#include "G4EmStandardPhysics_option3.hh"
#include "G4EmStandardPhysics_option4.hh"
#include "G4HadronElasticPhysics.hh"
#include "G4IonCoulombScatteringModel.hh"
#include "G4IonParametrisedLossModel.hh"
#include "G4KleinNishinaModel.hh"
#include "G4LossTableManager.hh"
#include "G4PhysicalConstants.hh"
#include "G4PhysicsConstructorFactory.hh"
#include "G4PhysicsListHelper.hh"
#include "G4ProcessManager.hh"
#include "G4StateManager.hh"
#include "G4UAtomicDeexcitation.hh"
#include "G4eBremsstrahlung.hh"
#include "G4eCoulombScatteringModel.hh"
#include "G4eIonisation.hh"
#include "G4eMultipleScattering.hh"
#include "G4eSingleCoulombScatteringModel.hh"
#include "G4eplusAnnihilation.hh"
#include "G4ionIonisation.hh"
#include "ModelSet.hh"
#include "TestPhysics.h"

namespace {

// A list whose processes come from a test's function.
class ScriptedList : public G4VModularPhysicsList {
 public:
  explicit ScriptedList(std::function<void()> construct) : construct_(std::move(construct)) { SetVerboseLevel(0); }
  void ConstructParticle() override { g4test::ConstructAllParticles(); }
  void ConstructProcess() override {
    AddTransportation();
    construct_();
  }

 private:
  std::function<void()> construct_;
};

class UndefinedProcess : public G4VDiscreteProcess {
 public:
  UndefinedProcess(G4ProcessType type, G4int subType) : G4VDiscreteProcess("Scripted", type) {
    SetProcessSubType(subType);
  }

 protected:
  G4double GetMeanFreePath(const G4Track&, G4double, G4ForceCondition*) override { return DBL_MAX; }
};

struct Ordering {
  int atRest, along, post;
};

TEST(PhysicsListHelper, OrdersProcessesByTypeAndSubType) {
  struct Row {
    const char* what;
    const char* particle;
    std::function<G4VProcess*()> make;
    bool registered;
    Ordering ordering;
  };
  const Row rows[] = {
      {"msc", "e-", [] { return new G4eMultipleScattering; }, true, {-1, 1, -1}},
      {"ionisation", "e-", [] { return new G4eIonisation; }, true, {-1, 2, 2}},
      {"bremsstrahlung", "e-", [] { return new G4eBremsstrahlung; }, true, {-1, -1, 3}},
      {"annihilation", "e+", [] { return new G4eplusAnnihilation; }, true, {5, -1, 5}},
      {"compton", "gamma", [] { return new G4ComptonScattering; }, true, {-1, -1, 1000}},
      {"Coulomb", "proton", [] { return new G4CoulombScattering; }, true, {-1, -1, 1000}},
      {"decay", "neutron", [] { return new G4Decay; }, true, {1000, -1, 1000}},
      {"electromagnetic sub-type 1",
       "proton",
       [] { return new UndefinedProcess(fElectromagnetic, 1); },
       true,
       {-1, -1, 1000}},
      {"not defined", "proton", [] { return new UndefinedProcess(fNotDefined, -1); }, true, {-1, -1, 1000}},
      {"unknown sub-type", "proton", [] { return new UndefinedProcess(fElectromagnetic, 77); }, false, {}},
  };
  for (const Row& row : rows) {
    G4VProcess* process = row.make();
    G4bool registered = false;
    G4ParticleDefinition* particle = nullptr;
    {
      g4test::CoutCapture quiet(false);
      std::streambuf* err = G4cerr.rdbuf(nullptr);
      g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m), new ScriptedList([&] {
                          particle = G4ParticleTable::GetParticleTable()->FindParticle(row.particle);
                          registered = G4PhysicsListHelper::GetPhysicsListHelper()->RegisterProcess(process, particle);
                        }),
                        new g4test::Gun("geantino", 1 * MeV, {}, {0, 0, 1}));
      G4cerr.rdbuf(err);
      EXPECT_EQ(registered, row.registered) << row.what;
      G4ProcessManager* pm = particle->GetProcessManager();
      if (row.registered) {
        EXPECT_EQ(pm->GetProcessOrdering(process, idxAtRest), row.ordering.atRest) << row.what;
        EXPECT_EQ(pm->GetProcessOrdering(process, idxAlongStep), row.ordering.along) << row.what;
        EXPECT_EQ(pm->GetProcessOrdering(process, idxPostStep), row.ordering.post) << row.what;
      }
    }
    if (!row.registered) delete process;
  }
}

TEST(Decay, AppliesToParticlesWithALifetimeAndNeverActs) {
  g4test::CoutCapture quiet(false);
  g4test::ConstructAllParticles();
  G4Decay decay;
  G4ParticleTable* table = G4ParticleTable::GetParticleTable();
  for (auto [name, applicable] : {std::pair{"neutron", true}, std::pair{"pi+", true}, std::pair{"mu-", true},
                                  std::pair{"proton", false}, std::pair{"e-", false}, std::pair{"gamma", false}})
    EXPECT_EQ(decay.IsApplicable(*table->FindParticle(name)), applicable) << name;
}

TEST(AtomDeexcitation, FreshObjectTakesItsSettingsAndTheManagerOwnsIt) {
  g4test::CoutCapture quiet(false);
  auto* de = new G4UAtomicDeexcitation;
  EXPECT_FALSE(de->IsFluoActive());
  de->SetFluo(true);
  de->SetAuger(false);
  de->SetPIXE(false);
  EXPECT_TRUE(de->IsFluoActive());
  EXPECT_FALSE(de->IsAugerActive());
  EXPECT_FALSE(de->IsPIXEActive());
  G4LossTableManager::Instance()->SetAtomDeexcitation(de);
  EXPECT_EQ(G4LossTableManager::Instance()->AtomDeexcitation(), de);
  // A replacement deletes the earlier object (the sanitizer build checks it).
  G4LossTableManager::Instance()->SetAtomDeexcitation(new G4UAtomicDeexcitation);
  EXPECT_NE(G4LossTableManager::Instance()->AtomDeexcitation(), nullptr);
}

TEST(EmParameters, ResetToDefaultsAndIgnoreChangesDuringEvents) {
  G4EmParameters* p = G4EmParameters::Instance();
  p->SetMinEnergy(10 * eV);
  p->SetMaxEnergy(10 * TeV);
  p->SetNumberOfBinsPerDecade(10);
  p->SetMscStepLimitType(fUseSafetyPlus);
  p->SetMscRangeFactor(0.02);
  EXPECT_DOUBLE_EQ(p->MinKinEnergy(), 10 * eV);
  EXPECT_DOUBLE_EQ(p->MaxKinEnergy(), 10 * TeV);
  EXPECT_EQ(p->NumberOfBinsPerDecade(), 10);
  EXPECT_EQ(p->MscStepLimitType(), fUseSafetyPlus);
  EXPECT_DOUBLE_EQ(p->MscRangeFactor(), 0.02);
  {
    // A fraction outside (0, 1) is refused with a warning.
    std::streambuf* err = G4cerr.rdbuf(nullptr);
    for (const G4double bad : {0.0, 1.0, -0.5}) p->SetMscRangeFactor(bad);
    G4cerr.rdbuf(err);
    EXPECT_DOUBLE_EQ(p->MscRangeFactor(), 0.02);
  }
  // The model set's tables start at the formulas' 1 keV, not below.
  EXPECT_DOUBLE_EQ(g4standin::TableMinEnergy(), 1 * keV);
  G4StateManager* sm = G4StateManager::GetStateManager();
  const G4ApplicationState before = sm->GetCurrentState();
  sm->SetNewState(G4State_EventProc);
  p->SetMinEnergy(1 * keV);
  EXPECT_DOUBLE_EQ(p->MinKinEnergy(), 10 * eV);
  sm->SetNewState(before);
  p->SetDefaults();
  EXPECT_DOUBLE_EQ(p->MinKinEnergy(), 0.1 * keV);
  EXPECT_EQ(p->NumberOfBinsPerDecade(), 7);
  EXPECT_DOUBLE_EQ(p->MscRangeFactor(), 0.04);
}

class FactoryMade : public G4VPhysicsConstructor {
 public:
  FactoryMade() : G4VPhysicsConstructor("FactoryMade") {}
  void ConstructParticle() override {}
  void ConstructProcess() override {}
};
G4_DECLARE_PHYSCONSTR_FACTORY(FactoryMade);

TEST(PhysicsConstructorRegistry, MakesRegisteredConstructorsByName) {
  G4PhysicsConstructorRegistry* r = G4PhysicsConstructorRegistry::Instance();
  EXPECT_TRUE(r->IsKnownPhysicsConstructor("FactoryMade"));
  std::unique_ptr<G4VPhysicsConstructor> made(r->GetPhysicsConstructor("FactoryMade"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetPhysicsName(), "FactoryMade");
  // While it exists the registry hands out that one.
  EXPECT_EQ(r->GetPhysicsConstructor("FactoryMade"), made.get());
  std::streambuf* err = G4cerr.rdbuf(nullptr);
  EXPECT_EQ(r->GetPhysicsConstructor("NoSuchPhysics"), nullptr);
  G4cerr.rdbuf(err);
}

TEST(ModularPhysicsList, KeepsOneConstructorPerTypeAndReplaces) {
  g4test::CoutCapture quiet(false);
  std::streambuf* err = G4cerr.rdbuf(nullptr);
  G4VModularPhysicsList list;
  list.RegisterPhysics(new G4EmStandardPhysics(0));
  auto* second = new G4EmStandardPhysics_option4(0);
  list.RegisterPhysics(second);  // refused: the electromagnetic place is taken
  EXPECT_EQ(list.GetPhysicsWithType(2)->GetPhysicsName(), "G4EmStandard");
  list.ReplacePhysics(second);
  EXPECT_EQ(list.GetPhysicsWithType(2)->GetPhysicsName(), "G4EmStandard_opt4");
  EXPECT_EQ(list.GetPhysics(1), nullptr);
  G4cerr.rdbuf(err);
}

struct ConstructorCase {
  const char* logName;
  std::function<G4VUserPhysicsList*()> make;
};

G4VUserPhysicsList* With(G4VPhysicsConstructor* c) {
  auto* list = new G4VModularPhysicsList;
  list->RegisterPhysics(c);
  return list;
}

// The constructors the transport's physics list can choose, as it makes
// them: each builds, registers the standard processes and says once that
// it maps onto the bundled model set.
TEST(PhysicsConstructors, EachBuildsRegistersItsProcessesAndSaysSo) {
  const ConstructorCase cases[] = {
      {"G4EmStandardPhysicsGS", [] { return With(new G4EmStandardPhysicsGS(1, "")); }},
      {"G4EmStandardPhysicsSS", [] { return With(new G4EmStandardPhysicsSS(1)); }},
      {"G4EmStandardPhysicsWVI", [] { return With(new G4EmStandardPhysicsWVI(1)); }},
      {"G4EmStandardPhysics", [] { return With(new G4EmStandardPhysics(1, "")); }},
      {"G4EmStandardPhysics_option1", [] { return With(new G4EmStandardPhysics_option1(1, "")); }},
      {"G4EmStandardPhysics_option2", [] { return With(new G4EmStandardPhysics_option2(1, "")); }},
      {"G4EmStandardPhysics_option3", [] { return With(new G4EmStandardPhysics_option3(1, "")); }},
      {"G4EmStandardPhysics_option4", [] { return With(new G4EmStandardPhysics_option4(1, "")); }},
      {"G4EmPenelopePhysics", [] { return With(new G4EmPenelopePhysics(1, "")); }},
      {"G4EmLowEPPhysics", [] { return With(new G4EmLowEPPhysics(1, "")); }},
      {"G4EmLivermorePhysics", [] { return With(new G4EmLivermorePhysics(1, "G4EmLivermore")); }},
      {"FTFP_BERT", [] { return new FTFP_BERT(1); }},
      {"FTFP_BERT_HP", [] { return new FTFP_BERT_HP(1); }},
  };
  const std::pair<const char*, const char*> expected[] = {
      {"gamma", "phot"},   {"gamma", "compt"},   {"gamma", "conv"},         {"e-", "msc"},
      {"e-", "eIoni"},     {"e-", "eBrem"},      {"e+", "annihil"},         {"mu-", "muIoni"},
      {"proton", "hIoni"}, {"alpha", "ionIoni"}, {"GenericIon", "ionIoni"}, {"deuteron", "hIoni"},
  };
  for (const ConstructorCase& c : cases) {
    g4standin::ResetLogOnce();
    std::string log;
    {
      g4test::CoutCapture capture;
      g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", 1 * mm), c.make(),
                        new g4test::Gun("e-", 1 * MeV, {0, 0, -500}, {0, 0, 1}));
      for (auto [particle, process] : expected)
        EXPECT_NE(G4ParticleTable::GetParticleTable()->FindParticle(particle)->GetProcessManager()->GetProcess(process),
                  nullptr)
            << c.logName << ": " << particle << " " << process;
      EXPECT_EQ(
          G4ParticleTable::GetParticleTable()->FindParticle("neutron")->GetProcessManager()->GetProcessListLength(), 1)
          << c.logName << ": neutrons are only transported";
      h.rm->BeamOn(5);
      log = capture.Text();
    }
    EXPECT_NE(log.find(std::string(c.logName) + ": bundled simplified physics\n"), std::string::npos) << log;
    EXPECT_NE(log.find("eIoni: bundled simplified physics\n"), std::string::npos) << c.logName;
    EXPECT_NE(log.find("bundled simplified physics: no delta rays"), std::string::npos) << c.logName;
  }
}

// A constructor assembled the way the transport's own ones are: processes
// with step functions and models, registered through the helper or added
// with explicit orderings, de-excitation handed to the table manager.
class HandBuilt : public G4VPhysicsConstructor {
 public:
  HandBuilt() : G4VPhysicsConstructor("HandBuilt") {
    G4EmParameters* p = G4EmParameters::Instance();
    p->SetDefaults();
    p->SetMinEnergy(10 * eV);
    p->SetMaxEnergy(10 * TeV);
    p->SetNumberOfBinsPerDecade(10);
    p->SetMscStepLimitType(fUseSafetyPlus);
    SetPhysicsType(2);
  }
  void ConstructParticle() override {}
  void ConstructProcess() override {
    G4PhysicsListHelper* ph = G4PhysicsListHelper::GetPhysicsListHelper();
    auto* it = GetParticleIterator();
    it->reset();
    while ((*it)()) {
      G4ParticleDefinition* particle = it->value();
      const G4String& name = particle->GetParticleName();
      if (name == "gamma") {
        auto* compt = new G4ComptonScattering("compt", fElectromagnetic);
        compt->SetEmModel(new G4KleinNishinaModel("KleinNishina"));
        ph->RegisterProcess(compt, particle);
      } else if (name == "e-") {
        ph->RegisterProcess(new G4eMultipleScattering("msc"), particle);
        auto* ioni = new G4eIonisation("eIoni");
        ioni->SetStepFunction(0.1, 0.1 * mm);
        ph->RegisterProcess(ioni, particle);
      } else if (name == "e+") {
        G4ProcessManager* pm = particle->GetProcessManager();
        pm->AddProcess(new G4eIonisation("eIoni"), -1, 1, 1);
        pm->AddProcess(new G4eBremsstrahlung("eBrem"), -1, 2, 2);
        pm->AddProcess(new G4eplusAnnihilation("annihil"), 0, -1, 3);
        auto* model = new G4eSingleCoulombScatteringModel("eSingleCoulombScat");
        model->SetPolarAngleLimit(0.0);
        auto* coulomb = new G4CoulombScattering("CoulombScat");
        coulomb->AddEmModel(0, model);
        pm->AddProcess(coulomb, -1, -1, 1000);
      } else if (name == "GenericIon") {
        auto* ioni = new G4ionIonisation("ionIoni");
        ioni->SetEmModel(new G4IonParametrisedLossModel(nullptr, "ParamICRU73"));
        ioni->SetStepFunction(0.1, 0.001 * mm);
        ph->RegisterProcess(ioni, particle);
      } else if (name == "alpha") {
        G4ProcessManager* pm = particle->GetProcessManager();
        pm->AddProcess(new G4ionIonisation("ionIoni"), -1, 1, 1);
        auto* coulomb = new G4CoulombScattering("CoulombScat");
        coulomb->AddEmModel(0, new G4IonCoulombScatteringModel("IonCoulombScattering"));
        coulomb->SetBuildTableFlag(false);
        pm->AddProcess(coulomb, -1, -1, 1000);
      }
    }
    auto* de = new G4UAtomicDeexcitation;
    de->SetFluo(true);
    de->SetAuger(false);
    de->SetPIXE(false);
    G4LossTableManager::Instance()->SetAtomDeexcitation(de);
    auto* unattached = new G4eCoulombScatteringModel(true);
    unattached->SetActivationLowEnergyLimit(500 * MeV);
    EXPECT_DOUBLE_EQ(unattached->LowEnergyActivationLimit(), 500 * MeV);
    delete unattached;
  }
};

TEST(PhysicsConstructors, HandBuiltSetsWorkAsRegisteredAndPositronsAnnihilate) {
  g4test::CoutCapture quiet(false);
  auto* list = new G4VModularPhysicsList;
  list->RegisterPhysics(new HandBuilt);
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", 10 * mm), list,
                    new g4test::Gun("e+", 1 * MeV, {0, 0, -500}, {0, 0, 1}));
  // Straight positrons stop inside the slab, all of them.
  g4standin::SetMultipleScattering(false);
  auto* ioni = dynamic_cast<G4VEnergyLossProcess*>(
      G4ParticleTable::GetParticleTable()->FindParticle("e-")->GetProcessManager()->GetProcess("eIoni"));
  ASSERT_NE(ioni, nullptr);
  EXPECT_DOUBLE_EQ(ioni->GetDRoverRange(), 0.1);
  EXPECT_DOUBLE_EQ(ioni->GetFinalRange(), 0.1 * mm);
  G4ProcessManager* pm = G4ParticleTable::GetParticleTable()->FindParticle("e+")->GetProcessManager();
  EXPECT_EQ(pm->GetProcessOrdering(pm->GetProcess("annihil"), idxAtRest), 0);
  int photons = 0;
  h.steps->hook = [&](const G4Step* s) {
    if (s->GetTrack()->GetDefinition()->GetParticleName() == "gamma" && s->GetTrack()->GetCurrentStepNumber() == 1) {
      ++photons;
      EXPECT_DOUBLE_EQ(s->GetPreStepPoint()->GetKineticEnergy(), electron_mass_c2);
    }
  };
  h.rm->BeamOn(10);
  EXPECT_EQ(photons, 20);
  g4standin::SetMultipleScattering(true);
  G4EmParameters::Instance()->SetDefaults();
}

}  // namespace
