#include "transport/PhysListEm.h"

#include "G4ComptonScattering.hh"
#include "G4CoulombScattering.hh"
#include "G4EmParameters.hh"
#include "G4GammaConversion.hh"
#include "G4IonCoulombScatteringModel.hh"
#include "G4IonParametrisedLossModel.hh"
#include "G4KleinNishinaModel.hh"
#include "G4LossTableManager.hh"
#include "G4MscStepLimitType.hh"
#include "G4MuBremsstrahlung.hh"
#include "G4MuIonisation.hh"
#include "G4MuMultipleScattering.hh"
#include "G4MuPairProduction.hh"
#include "G4NuclearStopping.hh"
#include "G4ParticleDefinition.hh"
#include "G4PhotoElectricEffect.hh"
#include "G4PhysicsListHelper.hh"
#include "G4ProcessManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4UAtomicDeexcitation.hh"
#include "G4eBremsstrahlung.hh"
#include "G4eIonisation.hh"
#include "G4eMultipleScattering.hh"
#include "G4eSingleCoulombScatteringModel.hh"
#include "G4eplusAnnihilation.hh"
#include "G4hBremsstrahlung.hh"
#include "G4hCoulombScatteringModel.hh"
#include "G4hIonisation.hh"
#include "G4hMultipleScattering.hh"
#include "G4hPairProduction.hh"
#include "G4ionIonisation.hh"

namespace {

// The electromagnetic builder type of the toolkit's standard constructors.
constexpr G4int kEmBuilderType = 2;

bool GenericCharged(const G4ParticleDefinition& p) {
  return !p.IsShortLived() && p.GetPDGCharge() != 0.0 && p.GetParticleName() != "chargedgeantino";
}

template <class Process>
Process* Stepped(Process* p, G4double ratio, G4double finalRange) {
  p->SetStepFunction(ratio, finalRange);
  return p;
}

}  // namespace

PhysListEmStandard::PhysListEmStandard(const G4String& name) : G4VPhysicsConstructor(name) {
  G4EmParameters* p = G4EmParameters::Instance();
  p->SetDefaults();
  p->SetMinEnergy(10 * eV);
  p->SetMaxEnergy(10 * TeV);
  p->SetNumberOfBinsPerDecade(10);
  p->SetMscStepLimitType(fUseSafetyPlus);
  SetPhysicsType(kEmBuilderType);
}

void PhysListEmStandard::ConstructProcess() {
  G4PhysicsListHelper* ph = G4PhysicsListHelper::GetPhysicsListHelper();
  auto* particles = GetParticleIterator();
  particles->reset();
  while ((*particles)()) {
    G4ParticleDefinition* particle = particles->value();
    const G4String& name = particle->GetParticleName();
    const auto add = [&](G4VProcess* process) { ph->RegisterProcess(process, particle); };
    if (name == "gamma") {
      add(new G4PhotoElectricEffect("phot", fElectromagnetic));
      auto* compton = new G4ComptonScattering("compt", fElectromagnetic);
      compton->SetEmModel(new G4KleinNishinaModel("KleinNishina"));
      add(compton);
      add(new G4GammaConversion("conv", fElectromagnetic));
    } else if (name == "e-" || name == "e+") {
      add(new G4eMultipleScattering("msc"));
      add(Stepped(new G4eIonisation("eIoni"), 0.1, 0.1 * mm));
      add(new G4eBremsstrahlung("eBrem"));
      if (name == "e+") add(new G4eplusAnnihilation("annihil"));
    } else if (name == "mu+" || name == "mu-") {
      add(new G4MuMultipleScattering("muMsc"));
      add(Stepped(new G4MuIonisation("muIoni"), 0.1, 0.05 * mm));
      add(new G4MuBremsstrahlung("muBrems"));
      add(new G4MuPairProduction("muPairProd"));
    } else if (name == "pi+" || name == "pi-" || name == "proton") {
      add(new G4hMultipleScattering("msc"));
      add(Stepped(new G4hIonisation("hIoni"), 0.1, 0.02 * mm));
      add(new G4hBremsstrahlung("hBrems"));
      add(new G4hPairProduction("hPairProd"));
    } else if (name == "alpha" || name == "He3" || name == "GenericIon") {
      add(new G4hMultipleScattering("msc"));
      auto* ion = new G4ionIonisation("ionIoni");
      if (name == "GenericIon") ion->SetEmModel(new G4IonParametrisedLossModel(nullptr, "ParamICRU73"));
      add(Stepped(ion, 0.1, 0.001 * mm));
      add(new G4NuclearStopping("nuclearStopping"));
    } else if (GenericCharged(*particle)) {
      add(new G4hMultipleScattering("msc"));
      add(new G4hIonisation("hIoni"));
    }
  }
  auto* deexcitation = new G4UAtomicDeexcitation;
  deexcitation->SetFluo(true);
  deexcitation->SetAuger(false);
  deexcitation->SetPIXE(false);
  G4LossTableManager::Instance()->SetAtomDeexcitation(deexcitation);
}

PhysListEmStandardSSM::PhysListEmStandardSSM(const G4String& name) : G4VPhysicsConstructor(name) {}

namespace {

// Single scattering over all angles.
G4CoulombScattering* SingleScattering(G4VEmModel* model) {
  auto* scattering = new G4CoulombScattering("CoulombScat");
  if (model) {
    model->SetPolarAngleLimit(0.0);
    scattering->AddEmModel(0, model);
  }
  return scattering;
}

}  // namespace

void PhysListEmStandardSSM::ConstructProcess() {
  auto* particles = GetParticleIterator();
  particles->reset();
  while ((*particles)()) {
    G4ParticleDefinition* particle = particles->value();
    G4ProcessManager* pm = particle->GetProcessManager();
    if (!pm) continue;
    const G4String& name = particle->GetParticleName();
    const auto scatter = [&](G4VEmModel* model) { pm->AddProcess(SingleScattering(model), -1, -1, 1000); };
    if (name == "gamma") {
      pm->AddProcess(new G4PhotoElectricEffect("phot", fElectromagnetic), -1, -1, 1000);
      pm->AddProcess(new G4ComptonScattering("compt", fElectromagnetic), -1, -1, 1000);
      pm->AddProcess(new G4GammaConversion("conv", fElectromagnetic), -1, -1, 1000);
    } else if (name == "e-" || name == "e+") {
      pm->AddProcess(new G4eIonisation("eIoni"), -1, 1, 1);
      pm->AddProcess(new G4eBremsstrahlung("eBrem"), -1, 2, 2);
      if (name == "e+") pm->AddProcess(new G4eplusAnnihilation("annihil"), 0, -1, 3);
      scatter(new G4eSingleCoulombScatteringModel("eSingleCoulombScat"));
    } else if (name == "mu+" || name == "mu-") {
      pm->AddProcess(new G4MuIonisation("muIoni"), -1, 1, 1);
      pm->AddProcess(new G4MuBremsstrahlung("muBrems"), -1, 2, 2);
      pm->AddProcess(new G4MuPairProduction("muPairProd"), -1, 3, 3);
      scatter(new G4hCoulombScatteringModel(true));
    } else if (name == "alpha" || name == "He3" || name == "GenericIon") {
      pm->AddProcess(new G4ionIonisation("ionIoni"), -1, 1, 1);
      auto* scattering = new G4CoulombScattering("CoulombScat");
      scattering->AddEmModel(0, new G4IonCoulombScatteringModel("IonCoulombScattering"));
      scattering->SetBuildTableFlag(false);
      pm->AddProcess(scattering, -1, -1, 1000);
    } else if (GenericCharged(*particle)) {
      pm->AddProcess(new G4hIonisation("hIoni"), -1, 1, 1);
      scatter(nullptr);
    }
  }
}
