// Process bases (discrete, continuous-discrete, rest-discrete), the
// particle changes of energy loss, scattering and discrete interactions,
// the physics-list helper, constructors and their registry, the modular
// list, decay, the electromagnetic parameters and atomic de-excitation.
#include <algorithm>
#include <cmath>
#include <iomanip>

#include "G4Decay.hh"
#include "G4DynamicParticle.hh"
#include "G4EmParameters.hh"
#include "G4EmProcessSubType.hh"
#include "G4LossTableManager.hh"
#include "G4ParticleChangeForGamma.hh"
#include "G4ParticleChangeForLoss.hh"
#include "G4ParticleChangeForMSC.hh"
#include "G4PhysicsConstructorFactory.hh"
#include "G4PhysicsConstructorRegistry.hh"
#include "G4PhysicsListHelper.hh"
#include "G4ProcessManager.hh"
#include "G4StateManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4UAtomicDeexcitation.hh"
#include "G4VContinuousDiscreteProcess.hh"
#include "G4VDiscreteProcess.hh"
#include "G4VModularPhysicsList.hh"
#include "G4VPhysicsConstructor.hh"
#include "G4VRestDiscreteProcess.hh"
#include "ModelSet.hh"

// ------------------------------------------------------------ process bases

G4VDiscreteProcess::G4VDiscreteProcess(const G4String& aName, G4ProcessType aType) : G4VProcess(aName, aType) {
  // A purely discrete process acts at the end of a step, so the at-rest and along-step stages are
  // switched off.
  enableAtRestDoIt = false;
  enableAlongStepDoIt = false;
}
G4VDiscreteProcess::G4VDiscreteProcess(G4VDiscreteProcess& right) : G4VProcess(right) {}
G4VDiscreteProcess::~G4VDiscreteProcess() = default;

G4double G4VDiscreteProcess::PostStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                                  G4ForceCondition* condition) {
  // The previous step is settled first, while currentInteractionLength still holds the mean free
  // path that step was proposed with. The GetMeanFreePath call below overwrites it, so the two
  // must not be swapped.
  UpdateInteractionLengthLeft(previousStepSize);
  *condition = NotForced;
  // The condition is preset to NotForced before this call, so a derived class can replace it from
  // inside GetMeanFreePath and its choice survives.
  currentInteractionLength = GetMeanFreePath(track, previousStepSize, condition);
  return InteractionLengthStep();
}

G4VParticleChange* G4VDiscreteProcess::PostStepDoIt(const G4Track&, const G4Step&) {
  // The interaction has used up the sampled number of interaction lengths. An override that
  // neither clears it nor calls this base method would carry the spent value into the next step.
  ClearNumberOfInteractionLengthLeft();
  return pParticleChange;
}

G4VContinuousDiscreteProcess::G4VContinuousDiscreteProcess(const G4String& aName, G4ProcessType aType)
    : G4VProcess(aName, aType) {
  // Only the at-rest stage is switched off; the along-step and post-step flags keep the values the
  // base class gave them.
  enableAtRestDoIt = false;
}
// The selection flag lives in this class, not in G4VProcess, so it has to be copied explicitly.
G4VContinuousDiscreteProcess::G4VContinuousDiscreteProcess(G4VContinuousDiscreteProcess& right)
    : G4VProcess(right), valueGPILSelection(right.valueGPILSelection) {}
G4VContinuousDiscreteProcess::~G4VContinuousDiscreteProcess() = default;

G4double G4VContinuousDiscreteProcess::PostStepGetPhysicalInteractionLength(const G4Track& track,
                                                                            G4double previousStepSize,
                                                                            G4ForceCondition* condition) {
  // Same order as in the discrete process: settle the step just made, then replace the mean free
  // path.
  UpdateInteractionLengthLeft(previousStepSize);
  *condition = NotForced;
  currentInteractionLength = GetMeanFreePath(track, previousStepSize, condition);
  return InteractionLengthStep();
}

G4VParticleChange* G4VContinuousDiscreteProcess::PostStepDoIt(const G4Track&, const G4Step&) {
  ClearNumberOfInteractionLengthLeft();
  return pParticleChange;
}

G4double G4VContinuousDiscreteProcess::AlongStepGetPhysicalInteractionLength(const G4Track& track,
                                                                             G4double previousStepSize,
                                                                             G4double currentMinimumStep,
                                                                             G4double& currentSafety,
                                                                             G4GPILSelection* selection) {
  // The derived class supplies the limit. The selection flag is read only after this call, so an
  // override may change valueGPILSelection while it works out the limit and the caller sees the
  // new value.
  const G4double steplength = GetContinuousStepLimit(track, previousStepSize, currentMinimumStep, currentSafety);
  *selection = valueGPILSelection;
  return steplength;
}

G4VRestDiscreteProcess::G4VRestDiscreteProcess(const G4String& aName, G4ProcessType aType) : G4VProcess(aName, aType) {
  // Such a process acts on stopped particles and at the end of a step, never along it.
  enableAlongStepDoIt = false;
}
G4VRestDiscreteProcess::G4VRestDiscreteProcess(G4VRestDiscreteProcess& right) : G4VProcess(right) {}
G4VRestDiscreteProcess::~G4VRestDiscreteProcess() = default;

G4double G4VRestDiscreteProcess::PostStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                                      G4ForceCondition* condition) {
  UpdateInteractionLengthLeft(previousStepSize);
  *condition = NotForced;
  currentInteractionLength = GetMeanFreePath(track, previousStepSize, condition);
  return InteractionLengthStep();
}

G4VParticleChange* G4VRestDiscreteProcess::PostStepDoIt(const G4Track&, const G4Step&) {
  ClearNumberOfInteractionLengthLeft();
  return pParticleChange;
}

G4double G4VRestDiscreteProcess::AtRestGetPhysicalInteractionLength(const G4Track& track, G4ForceCondition* condition) {
  // At rest there is no previous step to subtract, so the count is started afresh rather than
  // updated.
  ResetNumberOfInteractionLengthLeft();
  *condition = NotForced;
  // The shared field holds a mean life here instead of a length, so the value returned below is a
  // time to be compared with those of other at-rest processes.
  currentInteractionLength = GetMeanLifeTime(track, condition);
  return InteractionLengthStep();
}

G4VParticleChange* G4VRestDiscreteProcess::AtRestDoIt(const G4Track&, const G4Step&) {
  ClearNumberOfInteractionLengthLeft();
  return pParticleChange;
}

// --------------------------------------------------------- particle changes

void G4ParticleChangeForLoss::InitializeForAlongStep(const G4Track& track) {
  // Everything left from the previous step is overwritten, because the same object serves step
  // after step. A field missed here would leak an old deposit or weight into the new step.
  theStatusChange = track.GetTrackStatus();
  theLocalEnergyDeposit = 0.0;
  theNonIonizingEnergyDeposit = 0.0;
  InitializeSecondaries();
  theParentWeight = track.GetWeight();
  isParentWeightProposed = false;
  theCurrentTrack = &track;
  // The starting energy is kept beside the proposal because the along-step update applies only
  // their difference. If no model proposes anything, the difference is zero and the step is left
  // as it was.
  preKinEnergy = track.GetKineticEnergy();
  proposedKinEnergy = preKinEnergy;
  currentCharge = track.GetDynamicParticle()->GetCharge();
}

void G4ParticleChangeForLoss::InitializeForPostStep(const G4Track& track) {
  // Shares the along-step reset and adds the direction, which only the post-step update writes
  // back.
  InitializeForAlongStep(track);
  proposedMomentumDirection = track.GetMomentumDirection();
}

G4Step* G4ParticleChangeForLoss::UpdateStepForAlongStep(G4Step* step) {
  // Applied as a difference: other along-step processes may have changed
  // the energy (the field's work) before.
  G4StepPoint* post = step->GetPostStepPoint();
  // With 10 MeV at the start, 9.8 MeV proposed and a field that has already raised the point to
  // 10.1 MeV, the result is 10.1 + (9.8 - 10) = 9.9 MeV. Assigning the proposal directly would
  // lose the 0.1 MeV from the field.
  const G4double energy = post->GetKineticEnergy() + (proposedKinEnergy - preKinEnergy);
  // Changes by several processes can add up to more than the particle has left: 0.1 MeV remaining
  // and a loss of 0.2 MeV give -0.1 MeV, which becomes zero.
  post->SetKineticEnergy(std::max(energy, 0.0));
  if (isParentWeightProposed) post->SetWeight(theParentWeight);
  step->AddTotalEnergyDeposit(theLocalEnergyDeposit);
  step->AddNonIonizingEnergyDeposit(theNonIonizingEnergyDeposit);
  return step;
}

G4Step* G4ParticleChangeForLoss::UpdateStepForPostStep(G4Step* step) {
  G4StepPoint* post = step->GetPostStepPoint();
  // After the step the proposal replaces the energy outright instead of being applied as a
  // difference, so InitializeForPostStep must have loaded the current track values first. Whatever
  // the interaction does not propose is then written back unchanged.
  post->SetKineticEnergy(proposedKinEnergy);
  post->SetMomentumDirection(proposedMomentumDirection);
  // The charge was read from the dynamic particle at initialisation, so without a proposal this
  // writes that same charge to the point.
  post->SetCharge(currentCharge);
  if (isParentWeightProposed) post->SetWeight(theParentWeight);
  step->AddTotalEnergyDeposit(theLocalEnergyDeposit);
  step->AddNonIonizingEnergyDeposit(theNonIonizingEnergyDeposit);
  return step;
}

// Unlike the other two changes this one does not reset the secondaries; its updates carry nothing
// but a direction.
void G4ParticleChangeForMSC::Initialize(const G4Track& track) {
  theStatusChange = track.GetTrackStatus();
  theLocalEnergyDeposit = 0.0;
  theNonIonizingEnergyDeposit = 0.0;
  theParentWeight = track.GetWeight();
  isParentWeightProposed = false;
  theCurrentTrack = &track;
  theMomentumDirection = track.GetMomentumDirection();
  thePosition = track.GetPosition();
}

G4Step* G4ParticleChangeForMSC::UpdateStepForAlongStep(G4Step* step) {
  // Energy, weight and deposits are left alone, so scattering does not disturb what the energy
  // loss process writes in the same step.
  step->GetPostStepPoint()->SetMomentumDirection(theMomentumDirection);
  return step;
}

G4Step* G4ParticleChangeForMSC::UpdateStepForPostStep(G4Step* step) {
  step->GetPostStepPoint()->SetMomentumDirection(theMomentumDirection);
  return step;
}

void G4ParticleChangeForGamma::InitializeForPostStep(const G4Track& track) {
  theStatusChange = track.GetTrackStatus();
  theLocalEnergyDeposit = 0.0;
  theNonIonizingEnergyDeposit = 0.0;
  // Clears the secondaries of the previous interaction before new ones are added through
  // AddSecondary.
  InitializeSecondaries();
  theParentWeight = track.GetWeight();
  isParentWeightProposed = false;
  theCurrentTrack = &track;
  proposedKinEnergy = track.GetKineticEnergy();
  proposedMomentumDirection = track.GetMomentumDirection();
}

void G4ParticleChangeForGamma::AddSecondary(G4DynamicParticle* aParticle) {
  // The secondary starts at the parent's present time and position. InitializeForPostStep must
  // have been called before, since theCurrentTrack is dereferenced without a check.
  auto* t = new G4Track(aParticle, theCurrentTrack->GetGlobalTime(), theCurrentTrack->GetPosition());
  // The secondary is born in the parent's volume, so it takes over the parent's touchable and has
  // its place in the geometry from the start.
  t->SetTouchableHandle(theCurrentTrack->GetTouchableHandle());
  G4VParticleChange::AddSecondary(t);
}

G4Step* G4ParticleChangeForGamma::UpdateStepForPostStep(G4Step* step) {
  G4StepPoint* post = step->GetPostStepPoint();
  // Energy and direction are absolute values, preloaded from the track, so an interaction that
  // proposes nothing leaves both as they were.
  post->SetKineticEnergy(proposedKinEnergy);
  post->SetMomentumDirection(proposedMomentumDirection);
  if (isParentWeightProposed) post->SetWeight(theParentWeight);
  step->AddTotalEnergyDeposit(theLocalEnergyDeposit);
  step->AddNonIonizingEnergyDeposit(theNonIonizingEnergyDeposit);
  return step;
}

// Nothing differs at rest: the same proposed energy, direction, weight and deposits are written to
// the step.
G4Step* G4ParticleChangeForGamma::UpdateStepForAtRest(G4Step* step) { return UpdateStepForPostStep(step); }

// ---------------------------------------------------------------- helper

G4PhysicsListHelper* G4PhysicsListHelper::GetPhysicsListHelper() {
  // Built on the first call and shared by all later callers, so there is one ordering table for
  // every particle.
  static G4PhysicsListHelper helper;
  return &helper;
}

// The three numbers are the places at rest, along the step and after it; -1 means the process
// takes no part in that stage, and lower numbers act earlier. Along a step, multiple scattering
// (1) thus comes before ionisation (2) and nuclear stopping (8). The last flag lets several
// processes of one kind share a particle without a warning.
G4PhysicsListHelper::G4PhysicsListHelper() {
  // {type name, type, sub-type, at rest, along step, post step, duplicable}
  table = {
      {"Transportation", fTransportation, 91, {-1, 0, 0}, false},
      {"CoupleTrans", fTransportation, 92, {-1, 0, 0}, false},
      {"CoulombScat", fElectromagnetic, fCoulombScattering, {-1, -1, 1000}, false},
      {"Ionisation", fElectromagnetic, fIonisation, {-1, 2, 2}, false},
      {"Brems", fElectromagnetic, fBremsstrahlung, {-1, -1, 3}, false},
      {"PairProdCharged", fElectromagnetic, fPairProdByCharged, {-1, -1, 4}, false},
      {"Annih", fElectromagnetic, fAnnihilation, {5, -1, 5}, false},
      {"AnnihToMuMu", fElectromagnetic, fAnnihilationToMuMu, {-1, -1, 6}, false},
      {"AnnihToHad", fElectromagnetic, fAnnihilationToHadrons, {-1, -1, 7}, false},
      {"NuclearStopp", fElectromagnetic, fNuclearStopping, {-1, 8, -1}, false},
      {"Msc", fElectromagnetic, fMultipleScattering, {-1, 1, -1}, false},
      {"Rayleigh", fElectromagnetic, fRayleigh, {-1, -1, 1000}, false},
      {"PhotoElectric", fElectromagnetic, fPhotoElectricEffect, {-1, -1, 1000}, false},
      {"Compton", fElectromagnetic, fComptonScattering, {-1, -1, 1000}, false},
      {"Conv", fElectromagnetic, fGammaConversion, {-1, -1, 1000}, false},
      {"ConvToMuMu", fElectromagnetic, fGammaConversionToMuMu, {-1, -1, 1000}, false},
      {"HadElastic", fHadronic, 111, {-1, -1, 1000}, false},
      {"Decay", fDecay, 201, {1000, -1, 1000}, false},
      {"StepLimiter", fGeneral, 401, {-1, -1, 1000}, true},
      {"UsrSepcCuts", fGeneral, 402, {-1, -1, 1000}, true},
      {"NeutronKiller", fGeneral, 403, {-1, -1, 1000}, true},
  };
}

// Type and sub-type must both match, and the first matching row wins. The result points into the
// table, and null tells the caller that the pair is unknown.
const G4PhysicsListHelper::OrderingParameter* G4PhysicsListHelper::GetOrdingParameter(G4int processType,
                                                                                      G4int subType) const {
  for (const OrderingParameter& p : table)
    if (p.processType == processType && p.processSubType == subType) return &p;
  return nullptr;
}

G4bool G4PhysicsListHelper::RegisterProcess(G4VProcess* process, G4ParticleDefinition* particle) {
  G4ProcessManager* pm = particle ? particle->GetProcessManager() : nullptr;
  // A null particle has already given a null manager, so this single test covers a missing
  // process, particle or manager. The message below must therefore check both pointers again
  // before it uses them.
  if (!process || !pm) {
    G4ExceptionDescription ed;
    ed << "No process manager for " << (particle ? particle->GetParticleName() : G4String("a null particle"))
       << ": the process " << (process ? process->GetProcessName() : G4String("(null)")) << " is not registered.";
    G4Exception("G4PhysicsListHelper::RegisterProcess()", "Run0104", JustWarning, ed);
    return false;
  }
  const G4int type = process->GetProcessType();
  const G4int subType = process->GetProcessSubType();
  const OrderingParameter* p = GetOrdingParameter(type, subType);
  // Processes of undefined type (user limiters and the like) act after the step.
  static const OrderingParameter notDefined{"NotDefined", fNotDefined, -1, {-1, -1, 1000}, true};
  // The fallback is only for processes of undefined type. One with a known type but an unlisted
  // sub-type still ends in the warning below and is not registered.
  if (!p && type == fNotDefined) p = &notDefined;
  if (!p) {
    G4ExceptionDescription ed;
    ed << "The process " << process->GetProcessName() << " (type " << type << ", sub-type " << subType
       << ") is not in the ordering table: not registered for " << particle->GetParticleName() << ".";
    G4Exception("G4PhysicsListHelper::RegisterProcess()", "Run0105", JustWarning, ed);
    return false;
  }
  // A duplicate is reported but not refused; the process is added after the loop all the same.
  if (!p->isDuplicable) {
    G4ProcessVector* list = pm->GetProcessList();
    for (std::size_t i = 0; i < list->entries(); ++i) {
      G4VProcess* other = (*list)[static_cast<G4int>(i)];
      // The same object met again does not count as a duplicate of itself. Only a different
      // process with equal type and sub-type triggers the warning, and the break limits it to one
      // message.
      if (other != process && other->GetProcessType() == type && other->GetProcessSubType() == subType) {
        G4ExceptionDescription ed;
        ed << "A process of type " << type << " and sub-type " << subType << " (" << other->GetProcessName()
           << ") is already registered for " << particle->GetParticleName() << "; " << process->GetProcessName()
           << " is added as well.";
        G4Exception("G4PhysicsListHelper::RegisterProcess()", "Run0111", JustWarning, ed);
        break;
      }
    }
  }
  return pm->AddProcess(process, p->ordering[0], p->ordering[1], p->ordering[2]) > 0;
}

void G4PhysicsListHelper::AddTransportation() {
  // Adds nothing itself. Transportation enters through the list's ConstructProcess, before any
  // constructor adds its processes.
  G4Exception("G4PhysicsListHelper::AddTransportation()", "Run0106", JustWarning,
              "Transportation is added by the physics list's AddTransportation.");
}

void G4PhysicsListHelper::DumpOrdingParameterTable(G4int subType) const {
  for (const OrderingParameter& p : table) {
    // A negative sub-type prints the whole table. Otherwise the filter looks at the sub-type
    // alone, whatever the process type.
    if (subType >= 0 && p.processSubType != subType) continue;
    G4cout << std::setw(18) << p.processTypeName << " type " << p.processType << " sub-type " << p.processSubType
           << " ordering " << p.ordering[0] << " " << p.ordering[1] << " " << p.ordering[2] << G4endl;
  }
}

// ---------------------------------------------------- constructors, registry

G4VPhysicsConstructor::G4VPhysicsConstructor(const G4String& name) : G4VPhysicsConstructor(name, 0) {}

G4VPhysicsConstructor::G4VPhysicsConstructor(const G4String& name, G4int physics_type)
    : namePhysics(name), typePhysics(physics_type), theParticleTable(G4ParticleTable::GetParticleTable()) {
  // The object is still under construction here, so the registry may only store and compare the
  // pointer; a virtual call on it would not reach the derived class yet.
  G4PhysicsConstructorRegistry::Instance()->Register(this);
}

// Keeps the registry free of pointers to destroyed constructors, whose names GetPhysicsConstructor
// would otherwise read.
G4VPhysicsConstructor::~G4VPhysicsConstructor() { G4PhysicsConstructorRegistry::Instance()->DeRegister(this); }

G4ParticleTable::G4PTblDicIterator* G4VPhysicsConstructor::GetParticleIterator() const {
  return theParticleTable->GetIterator();
}

G4bool G4VPhysicsConstructor::RegisterProcess(G4VProcess* process, G4ParticleDefinition* particle) {
  return G4PhysicsListHelper::GetPhysicsListHelper()->RegisterProcess(process, particle);
}

G4PhysicsConstructorRegistry* G4PhysicsConstructorRegistry::Instance() {
  // The first physics constructor to be created brings the registry into being, so no set-up order
  // is needed between them.
  static G4PhysicsConstructorRegistry registry;
  return &registry;
}

G4PhysicsConstructorRegistry::~G4PhysicsConstructorRegistry() = default;

void G4PhysicsConstructorRegistry::Register(G4VPhysicsConstructor* c) {
  // Null and repeated pointers are ignored, so each live constructor appears at most once.
  if (c && std::find(physConstr.begin(), physConstr.end(), c) == physConstr.end()) physConstr.push_back(c);
}

void G4PhysicsConstructorRegistry::DeRegister(G4VPhysicsConstructor* c) {
  // A pointer that is not in the vector, for example after Clean, simply leaves it unchanged.
  physConstr.erase(std::remove(physConstr.begin(), physConstr.end(), c), physConstr.end());
}

void G4PhysicsConstructorRegistry::AddFactory(G4String name, G4VBasePhysConstrFactory* factory) {
  // A second factory under the same name replaces the first. The registry stores the bare pointer
  // and deletes neither, so a factory must live as long as it can be looked up.
  factories[name] = factory;
}

G4VPhysicsConstructor* G4PhysicsConstructorRegistry::GetPhysicsConstructor(const G4String& name) {
  // Constructors that already exist are searched first, by physics name, and a match returns that
  // shared object. Only without one does a factory of that name create a new constructor, so the
  // caller may get either an existing or a fresh object.
  for (G4VPhysicsConstructor* c : physConstr)
    if (c->GetPhysicsName() == name) return c;
  auto it = factories.find(name);
  if (it != factories.end()) return it->second->Instantiate();
  G4ExceptionDescription ed;
  ed << "The physics constructor " << name << " is not known.";
  G4Exception("G4PhysicsConstructorRegistry::GetPhysicsConstructor()", "PhysicsList001", JustWarning, ed);
  return nullptr;
}

G4bool G4PhysicsConstructorRegistry::IsKnownPhysicsConstructor(const G4String& name) {
  // Asks the factories only. A live constructor without a factory is reported as unknown here,
  // although GetPhysicsConstructor would find it.
  return factories.count(name) > 0;
}

std::vector<G4String> G4PhysicsConstructorRegistry::AvailablePhysicsConstructors() const {
  std::vector<G4String> names;
  for (const auto& f : factories) names.push_back(f.first);
  return names;
}

void G4PhysicsConstructorRegistry::PrintAvailablePhysicsConstructors() const {
  G4cout << "Base G4VPhysicsConstructors in G4PhysicsConstructorRegistry are:" << G4endl;
  for (const auto& f : factories) G4cout << f.first << G4endl;
}

// Forgets the constructors without deleting them, as modular lists own theirs. The factories stay
// registered.
void G4PhysicsConstructorRegistry::Clean() { physConstr.clear(); }

// ---------------------------------------------------------- modular list

G4VModularPhysicsList::G4VModularPhysicsList() = default;

G4VModularPhysicsList::~G4VModularPhysicsList() {
  // The list owns its constructors. Each deletion also takes the constructor out of the global
  // registry through its base destructor.
  for (G4VPhysicsConstructor* c : physicsVector) delete c;
}

void G4VModularPhysicsList::ConstructParticle() {
  for (G4VPhysicsConstructor* c : physicsVector) c->ConstructParticle();
}

void G4VModularPhysicsList::ConstructProcess() {
  // Transportation goes in first, then the constructors add their processes in the order of
  // registration.
  AddTransportation();
  for (G4VPhysicsConstructor* c : physicsVector) c->ConstructProcess();
}

void G4VModularPhysicsList::RegisterPhysics(G4VPhysicsConstructor* physics) {
  const G4ApplicationState state = G4StateManager::GetStateManager()->GetCurrentState();
  // In any later state the call only warns. On this and the other early returns the list does not
  // keep the pointer, so its destructor will not delete that constructor.
  if (state != G4State_PreInit) {
    G4Exception("G4VModularPhysicsList::RegisterPhysics()", "Run0201", JustWarning,
                "Physics constructors are registered in the PreInit state only.");
    return;
  }
  if (!physics) return;
  const G4int type = physics->GetPhysicsType();
  for (G4VPhysicsConstructor* c : physicsVector) {
    // A place is taken by an equal name or by an equal positive type. Type 0, the default of the
    // one-argument constructor, is exempt, so any number of untyped constructors may stand side by
    // side if their names differ. An electromagnetic (2) and an elastic (3) constructor do not
    // clash.
    if (c->GetPhysicsName() == physics->GetPhysicsName() || (type > 0 && c->GetPhysicsType() == type)) {
      G4ExceptionDescription ed;
      ed << "The physics constructor " << physics->GetPhysicsName() << " (type " << type
         << ") is not registered: " << c->GetPhysicsName() << " holds that place.";
      G4Exception("G4VModularPhysicsList::RegisterPhysics()", "Run0202", JustWarning, ed);
      return;
    }
  }
  physicsVector.push_back(physics);
}

const G4VPhysicsConstructor* G4VModularPhysicsList::GetPhysics(G4int index) const {
  // Negative and too large indices give null rather than reading past the vector.
  return index >= 0 && index < static_cast<G4int>(physicsVector.size()) ? physicsVector[index] : nullptr;
}

const G4VPhysicsConstructor* G4VModularPhysicsList::GetPhysics(const G4String& name) const {
  for (G4VPhysicsConstructor* c : physicsVector)
    if (c->GetPhysicsName() == name) return c;
  return nullptr;
}

const G4VPhysicsConstructor* G4VModularPhysicsList::GetPhysicsWithType(G4int type) const {
  // Type 0 is matched here too, in contrast to registration, and then yields the first untyped
  // constructor.
  for (G4VPhysicsConstructor* c : physicsVector)
    if (c->GetPhysicsType() == type) return c;
  return nullptr;
}

void G4VModularPhysicsList::ReplacePhysics(G4VPhysicsConstructor* physics) {
  if (!physics) return;
  const G4int type = physics->GetPhysicsType();
  // The loop variable is a reference, so the assignment below changes the vector itself. The new
  // constructor takes over the old one's position and with it the order of construction.
  for (auto& c : physicsVector) {
    if (type > 0 && c->GetPhysicsType() == type) {
      delete c;
      c = physics;
      return;
    }
  }
  // Reached when no held constructor has the same positive type, and for each untyped one; the
  // constructor is then appended.
  physicsVector.push_back(physics);
}

void G4VModularPhysicsList::RemovePhysics(G4VPhysicsConstructor* physics) {
  // The constructor is taken out but not deleted, so from here on the caller is responsible for
  // it.
  physicsVector.erase(std::remove(physicsVector.begin(), physicsVector.end(), physics), physicsVector.end());
}

void G4VModularPhysicsList::RemovePhysics(const G4String& name) {
  physicsVector.erase(std::remove_if(physicsVector.begin(), physicsVector.end(),
                                     [&](G4VPhysicsConstructor* c) { return c->GetPhysicsName() == name; }),
                      physicsVector.end());
}

void G4VModularPhysicsList::SetVerboseLevel(G4int value) {
  verboseLevel = value;
  // Reaches only the constructors registered so far; those added later keep the level they were
  // created with.
  for (G4VPhysicsConstructor* c : physicsVector) c->SetVerboseLevel(value);
}

// ------------------------------------------------------------------ decay

G4Decay::G4Decay(const G4String& processName) : G4VRestDiscreteProcess(processName, fDecay) {
  // Together with the type fDecay this has to match the Decay row of the helper's ordering table,
  // or RegisterProcess would refuse the process.
  SetProcessSubType(201);
  g4standin::LogBundled(processName);
  g4standin::LogOnce("bundled simplified physics: no decays");
}

G4Decay::~G4Decay() = default;

G4bool G4Decay::IsApplicable(const G4ParticleDefinition& particle) {
  // Geant4 marks stable particles with a negative lifetime, so they are excluded, as are massless
  // ones.
  return particle.GetPDGLifeTime() >= 0.0 && particle.GetPDGMass() > 0.0;
}

G4double G4Decay::GetMeanFreePath(const G4Track&, G4double, G4ForceCondition* condition) {
  *condition = NotForced;
  // The largest double stands for an endless path, so decay in flight never shortens a step.
  return DBL_MAX;
}

G4double G4Decay::GetMeanLifeTime(const G4Track&, G4ForceCondition* condition) {
  *condition = NotForced;
  // The same holds at rest: with an endless mean life this process does not win against another
  // at-rest process.
  return DBL_MAX;
}

// ------------------------------------------------ electromagnetic parameters

G4EmParameters* G4EmParameters::Instance() {
  // All callers share this one set of parameters, so a change made anywhere holds for everybody.
  static G4EmParameters parameters;
  return &parameters;
}

G4bool G4EmParameters::IsLocked() const {
  const G4ApplicationState s = G4StateManager::GetStateManager()->GetCurrentState();
  // Changes are accepted in PreInit, Init and Idle. In other states, such as during event
  // processing, the setters return without a warning and the old value stays.
  return s != G4State_PreInit && s != G4State_Init && s != G4State_Idle;
}

void G4EmParameters::SetDefaults() {
  if (IsLocked()) return;
  // The fields are set directly rather than through the setters, whose range checks depend on the
  // limits currently held. From 0.1 keV to 100 TeV are 12 decades, which at 7 bins each makes 84
  // bins.
  minKinEnergy = 0.1 * keV;
  maxKinEnergy = 100.0 * TeV;
  nbinsPerDecade = 7;
  mscStepLimit = fUseSafety;
  mscRangeFactor = 0.04;
  verbose = 1;
  fluo = auger = pixe = false;
}

void G4EmParameters::SetMinEnergy(G4double val) {
  if (IsLocked()) return;
  // Both bounds are exclusive, and the upper one is the present maximum. To move the window
  // upwards, raise the maximum first: with a maximum of 1 GeV, a new minimum of 2 GeV is refused.
  if (val > 1.e-3 * eV && val < maxKinEnergy) {
    minKinEnergy = val;
  } else {
    G4ExceptionDescription ed;
    ed << "Value of MinKinEnergy is out of range: " << val / MeV << " MeV is ignored";
    G4Exception("G4EmParameters::SetMinEnergy", "em0044", JustWarning, ed);
  }
}

void G4EmParameters::SetMaxEnergy(G4double val) {
  if (IsLocked()) return;
  // The new maximum must exceed both the present minimum and 599.9 MeV. So 600 MeV passes with the
  // default minimum, while 500 MeV is refused although it lies far above 0.1 keV.
  if (val > std::max(minKinEnergy, 599.9 * MeV) && val < 1.e+7 * TeV) {
    maxKinEnergy = val;
  } else {
    G4ExceptionDescription ed;
    ed << "Value of MaxKinEnergy is out of range: " << val / GeV << " GeV is ignored";
    G4Exception("G4EmParameters::SetMaxEnergy", "em0044", JustWarning, ed);
  }
}

void G4EmParameters::SetNumberOfBinsPerDecade(G4int val) {
  if (IsLocked()) return;
  // Accepts 5 up to 999999; any other value leaves the old one in place with a warning.
  if (val >= 5 && val < 1000000)
    nbinsPerDecade = val;
  else
    G4Exception("G4EmParameters::SetNumberOfBinsPerDecade", "em0044", JustWarning, "Value is out of range.");
}

void G4EmParameters::SetMscStepLimitType(G4MscStepLimitType val) {
  if (!IsLocked()) mscStepLimit = val;
}
void G4EmParameters::SetMscRangeFactor(G4double val) {
  if (IsLocked()) return;
  // Both ends are excluded, so 0 and 1 are refused as well.
  if (val > 0.0 && val < 1.0)
    mscRangeFactor = val;
  else
    G4Exception("G4EmParameters::SetMscRangeFactor", "em0044", JustWarning, "Value is out of range.");
}
void G4EmParameters::SetVerbose(G4int val) {
  if (!IsLocked()) verbose = val;
}
void G4EmParameters::SetFluo(G4bool val) {
  if (!IsLocked()) fluo = val;
}
void G4EmParameters::SetAuger(G4bool val) {
  // The three de-excitation flags are independent here: Auger does not switch on fluorescence, as
  // it does in G4VAtomDeexcitation.
  if (!IsLocked()) auger = val;
}
void G4EmParameters::SetPixe(G4bool val) {
  if (!IsLocked()) pixe = val;
}

// ------------------------------------------------------- de-excitation

G4LossTableManager* G4LossTableManager::Instance() {
  static G4LossTableManager manager;
  return &manager;
}

// The manager owns the de-excitation object handed to SetAtomDeexcitation; deleting a null pointer
// when none was set has no effect.
G4LossTableManager::~G4LossTableManager() { delete atomDeexcitation; }

void G4LossTableManager::SetAtomDeexcitation(G4VAtomDeexcitation* p) {
  // Needed because the old object is deleted next: setting the same pointer again would otherwise
  // destroy the object and then store it.
  if (p == atomDeexcitation) return;
  // Any pointer to the former object that a caller still holds is invalid after this.
  delete atomDeexcitation;
  atomDeexcitation = p;
}

G4VAtomDeexcitation::G4VAtomDeexcitation(const G4String& modname) : name(modname) {}
G4VAtomDeexcitation::~G4VAtomDeexcitation() = default;

// Leaves the work to the derived class's InitialiseForNewRun, so that is the method to override.
void G4VAtomDeexcitation::InitialiseAtomicDeexcitation() { InitialiseForNewRun(); }

void G4VAtomDeexcitation::SetFluo(G4bool val) {
  if (!isActiveLocked) flagFluo = val;
}
void G4VAtomDeexcitation::SetAuger(G4bool val) {
  if (!isActiveLocked) {
    flagAuger = val;
    // Switching Auger on pulls fluorescence in, but not the reverse: after SetAuger(true) and
    // SetAuger(false), flagFluo is still true.
    if (val) flagFluo = true;
  }
}
void G4VAtomDeexcitation::SetPIXE(G4bool val) {
  // PIXE has a lock of its own, separate from the one that guards fluorescence and Auger.
  if (!isPIXELocked) {
    flagPIXE = val;
    if (val) flagFluo = true;
  }
}

G4UAtomicDeexcitation::G4UAtomicDeexcitation() : G4VAtomDeexcitation("UAtomDeexcitation") {
  g4standin::LogBundled("UAtomDeexcitation");
  g4standin::LogOnce("bundled simplified physics: no fluorescence, Auger electrons or PIXE");
}

G4UAtomicDeexcitation::~G4UAtomicDeexcitation() = default;

// With no de-excitation to simulate there is nothing to prepare, so InitialiseAtomicDeexcitation
// of the base class has no effect for this type.
void G4UAtomicDeexcitation::InitialiseForNewRun() {}
