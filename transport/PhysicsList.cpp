/*
 * Chooses the electromagnetic physics of a run and attaches the processes to the particles. The
 * constructor and the UI messenger both go through AddPhysicsList, which swaps the constructor
 * held in emConstructor. Geant4 calls ConstructParticle before ConstructProcess, and the latter
 * raises built, so a later request is turned away. The held constructors are run directly from
 * ConstructProcess and are not registered with the modular base class. Decay, step limit and
 * screened recoil are attached by walking the particle table, one process object serving many
 * particles.
 */
#include "transport/PhysicsList.h"

#include <ostream>

#include "G4BaryonConstructor.hh"
#include "G4BosonConstructor.hh"
#include "G4Decay.hh"
#include "G4EmLivermorePhysics.hh"
#include "G4EmLowEPPhysics.hh"
#include "G4EmPenelopePhysics.hh"
#include "G4EmStandardPhysics.hh"
#include "G4EmStandardPhysicsGS.hh"
#include "G4EmStandardPhysicsSS.hh"
#include "G4EmStandardPhysicsWVI.hh"
#include "G4EmStandardPhysics_option1.hh"
#include "G4EmStandardPhysics_option2.hh"
#include "G4EmStandardPhysics_option3.hh"
#include "G4EmStandardPhysics_option4.hh"
#include "G4HadronElasticPhysics.hh"
#include "G4IonConstructor.hh"
#include "G4LeptonConstructor.hh"
#include "G4LossTableManager.hh"
#include "G4MesonConstructor.hh"
#include "G4ParticleDefinition.hh"
#include "G4PhysicsListHelper.hh"
#include "G4ProcessManager.hh"
#include "G4ShortLivedConstructor.hh"
#include "G4SystemOfUnits.hh"
#include "G4UAtomicDeexcitation.hh"
#include "G4UIcmdWithAString.hh"
#include "G4UIdirectory.hh"
#include "core/Globals.h"
#include "transport/PhysListEm.h"
#include "transport/ScreenedNuclearRecoil.h"
#include "transport/StepMax.h"

namespace {

// Stands for both the recorded emName and the constructor's name. EmConstructorOf has no entry for
// it, so AddPhysicsList handles this mode before it consults the table.
constexpr const char* kNielName = "FTFP_BERT_NIEL";

// The electromagnetic constructor of a name of the table, or null.
G4VPhysicsConstructor* EmConstructorOf(const G4String& name) {
  // An object is created only for the matching name, because building a constructor has side
  // effects: PhysListEmStandard, for one, resets global electromagnetic parameters. The caller
  // takes ownership of the result.
  if (name == "local") return new PhysListEmStandard(name);
  if (name == "standardSSM") return new PhysListEmStandardSSM("standardSSM");
  if (name == "standardGS") return new G4EmStandardPhysicsGS(1, "");
  if (name == "emstandardSS") return new G4EmStandardPhysicsSS(1);
  if (name == "emstandardWVI") return new G4EmStandardPhysicsWVI(1);
  if (name == "emstandard_opt0") return new G4EmStandardPhysics(1, "");
  if (name == "emstandard_opt1") return new G4EmStandardPhysics_option1(1, "");
  if (name == "emstandard_opt2") return new G4EmStandardPhysics_option2(1, "");
  if (name == "emstandard_opt3") return new G4EmStandardPhysics_option3(1, "");
  if (name == "emstandard_opt4") return new G4EmStandardPhysics_option4(1, "");
  if (name == "empenelope") return new G4EmPenelopePhysics(1, "");
  if (name == "emlowenergy") return new G4EmLowEPPhysics(1, "");
  if (name == "emlivermore") return new G4EmLivermorePhysics(1, "G4EmLivermore");
  return nullptr;
}

}  // namespace

PhysicsList::PhysicsList() {
  // The messenger only stores the pointer here, so handing out this before construction has
  // finished does no harm.
  messenger = std::make_unique<PhysicsListMessenger>(this);
  // Set before AddPhysicsList below, which echoes the requested name only at level 0 or above.
  SetVerboseLevel(1);
  emName = "local";
  emConstructor = std::make_unique<PhysListEmStandard>(emName);
  G4LossTableManager::Instance();
  SetDefaultCutValue(kG4Cut);
  // Replaces the "local" set made above: emName is "local" at this point, so "emlowenergy" passes
  // the same-name test and a G4EmLowEPPhysics takes over. With kBERT_NIEL the set is a
  // PhysListEmStandard under the other name.
  AddPhysicsList(kBERT_NIEL ? kNielName : "emlowenergy");
}

// Defined here because the unique_ptr members need complete types in order to delete what they
// hold.
PhysicsList::~PhysicsList() = default;

void PhysicsList::AddPhysicsList(const G4String& name) {
  if (built) {
    *kGCout << name << " ignored: physics already built" << std::endl;
    return;
  }
  // In this mode the requested name is disregarded: any request made before the build ends in a
  // fresh PhysListEmStandard. The flag is read again in ConstructProcess, so it must not change
  // between the two.
  if (kBERT_NIEL) {
    const std::string stars(29, '*');
    *kGCout << '\n' << stars << "\nAdding physics " << kNielName << '\n' << stars << "\n\n";
    emName = kNielName;
    emConstructor = std::make_unique<PhysListEmStandard>(kNielName);
    return;
  }
  if (GetVerboseLevel() >= 0) *kGCout << "PhysicsList::AddPhysicsList: <" << name << ">" << std::endl;
  // Asking for the set already in place keeps the existing object instead of building it again.
  if (name == emName) return;
  // Elastic scattering is added beside the electromagnetic set, so emName and emConstructor stay
  // as they are.
  if (name == "had_elastic" && !elasticConstructor) {
    // The toolkit's constructor takes a fission switch second, left off.
    elasticConstructor = std::make_unique<G4HadronElasticPhysics>(1);
    return;
  }
  if (G4VPhysicsConstructor* em = EmConstructorOf(name)) {
    emName = name;
    // The new constructor already exists when reset deletes the old one, and an unknown name never
    // gets here, so emConstructor is not left null.
    emConstructor.reset(em);
    return;
  }
  *kGCout << "PhysicsList::AddPhysicsList: <" << name << ">" << " is not defined" << std::endl;
}

void PhysicsList::ConstructParticle() {
  G4BosonConstructor::ConstructParticle();
  G4LeptonConstructor::ConstructParticle();
  G4MesonConstructor::ConstructParticle();
  G4BaryonConstructor::ConstructParticle();
  G4IonConstructor::ConstructParticle();
  G4ShortLivedConstructor::ConstructParticle();
}

void PhysicsList::ConstructProcess() {
  // Raised before any process is made, so AddPhysicsList can no longer replace a constructor whose
  // processes are in use.
  built = true;
  AddTransportation();
  emConstructor->ConstructProcess();
  if (elasticConstructor) elasticConstructor->ConstructProcess();
  AddDecay();
  AddStepMax();
  if (kBERT_NIEL) AddScreenedNuclearRecoil();
}

void PhysicsList::AddScreenedNuclearRecoil() {
  // A single recoil object is registered for all the particles it accepts. Unlike ForLongLived,
  // this loop leaves the choice to IsApplicable alone and does not test for short-lived particles.
  auto* recoil = new G4ScreenedNuclearRecoil("ScreenedElastic", "zbl", true, 100 * eV, 10 * eV);
  recoil->SetMaxEnergyForScattering(500 * MeV);
  G4PhysicsListHelper* ph = G4PhysicsListHelper::GetPhysicsListHelper();
  auto* particles = GetParticleIterator();
  particles->reset();
  while ((*particles)()) {
    G4ParticleDefinition* particle = particles->value();
    if (recoil->IsApplicable(*particle)) ph->RegisterProcess(recoil, particle);
  }
  // The loss table manager is shared by the electromagnetic processes. This runs after
  // emConstructor has built its own, so the object set here is the one that stays.
  G4LossTableManager::Instance()->SetAtomDeexcitation(new G4UAtomicDeexcitation);
}

// Particles without a process manager are passed over, since attach receives it by reference. The
// template is defined in this source file, so it can be used only from here.
template <class Attach>
void PhysicsList::ForLongLived(G4VProcess& process, Attach attach) {
  auto* particles = GetParticleIterator();
  particles->reset();
  while ((*particles)()) {
    G4ParticleDefinition* particle = particles->value();
    G4ProcessManager* pm = particle->GetProcessManager();
    if (pm && process.IsApplicable(*particle) && !particle->IsShortLived()) attach(*pm);
  }
}

void PhysicsList::AddDecay() {
  auto* decay = new G4Decay("Decay");
  ForLongLived(*decay, [decay](G4ProcessManager& pm) {
    // Added with -1 in all three slots, which means inactive, then switched on for PostStep and
    // AtRest. AlongStep stays inactive: decay happens at a point or at rest, not continuously
    // along a step.
    pm.AddProcess(decay, -1, -1, -1);
    pm.SetProcessOrdering(decay, idxPostStep, 1000);
    pm.SetProcessOrdering(decay, idxAtRest, 1000);
  });
}

void PhysicsList::AddStepMax() {
  auto* stepMax = new StepMax("UserStepMax");
  // The three numbers are the AtRest, AlongStep and PostStep orderings, so the limiter acts only
  // as a PostStep process.
  ForLongLived(*stepMax, [stepMax](G4ProcessManager& pm) { pm.AddProcess(stepMax, -1, -1, 1000); });
}

PhysicsListMessenger::PhysicsListMessenger(PhysicsList* list)
    : fPhysicsList(list),
      fPhysDir(new G4UIdirectory("/testem/phys/", true)),
      fListCmd(new G4UIcmdWithAString("/testem/phys/addPhysics", this)) {
  fPhysDir->SetGuidance("physics list commands");
  fListCmd->SetGuidance("Add modula physics list.");
  fListCmd->SetParameterName("PList", false, false);
  // Idle also covers the time after initialisation; a request made then is accepted by the UI, and
  // AddPhysicsList reports it as ignored.
  fListCmd->AvailableForStates(G4State_PreInit, G4State_Idle);
  fListCmd->SetToBeBroadcasted(false);
}

PhysicsListMessenger::~PhysicsListMessenger() {
  delete fListCmd;
  delete fPhysDir;
}

void PhysicsListMessenger::SetNewValue(G4UIcommand* command, G4String value) {
  if (command == fListCmd) fPhysicsList->AddPhysicsList(value);
}
