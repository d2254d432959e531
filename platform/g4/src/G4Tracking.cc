// Tracks, steps, particle changes, processes, process managers, the
// transportation process, the physics-list base and trajectories.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>

#include "FieldPropagator.hh"
#include "G4DynamicParticle.hh"
#include "G4FieldManager.hh"
#include "G4LogicalVolume.hh"
#include "G4ParticleChangeForTransport.hh"
#include "G4PhysicalConstants.hh"
#include "G4ProcessManager.hh"
#include "G4ProcessVector.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "G4TouchableHistory.hh"
#include "G4Trajectory.hh"
#include "G4Transportation.hh"
#include "G4TransportationManager.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VProcess.hh"
#include "G4VUserPhysicsList.hh"
#include "ModelSet.hh"
#include "Randomize.hh"

// --------------------------------------------------------- dynamic particle

G4DynamicParticle::G4DynamicParticle(const G4ParticleDefinition* def, const G4ThreeVector& dir, G4double ekin)
    : theMomentumDirection(dir), theParticleDefinition(def), theKineticEnergy(ekin),
      theDynamicalMass(def ? def->GetPDGMass() : 0.), theDynamicalCharge(def ? def->GetPDGCharge() : 0.) {}

G4DynamicParticle::G4DynamicParticle(const G4ParticleDefinition* def, const G4ThreeVector& momentum)
    : G4DynamicParticle(def, momentum.mag2() > 0 ? momentum.unit() : G4ThreeVector(0, 0, 1), 0.) {
  SetMomentum(momentum);
}

void G4DynamicParticle::SetDefinition(const G4ParticleDefinition* def) {
  theParticleDefinition = def;
  theDynamicalMass = def ? def->GetPDGMass() : 0.;
  theDynamicalCharge = def ? def->GetPDGCharge() : 0.;
}

void G4DynamicParticle::SetMomentum(const G4ThreeVector& momentum) {
  const G4double p2 = momentum.mag2();
  if (p2 <= 0) {
    theKineticEnergy = 0;
    return;
  }
  theMomentumDirection = momentum.unit();
  theKineticEnergy = std::sqrt(p2 + theDynamicalMass * theDynamicalMass) - theDynamicalMass;
}

G4double G4DynamicParticle::GetTotalMomentum() const {
  return std::sqrt(theKineticEnergy * (theKineticEnergy + 2 * theDynamicalMass));
}

G4double G4DynamicParticle::GetBeta() const {
  if (theDynamicalMass <= 0) return 1.0;
  const G4double e = GetTotalEnergy();
  return e > 0 ? GetTotalMomentum() / e : 0.0;
}

// -------------------------------------------------------------------- track

G4Track::G4Track(G4DynamicParticle* apValueDynamicParticle, G4double aValueTime, const G4ThreeVector& aValuePosition)
    : fPosition(aValuePosition), fGlobalTime(aValueTime), fpDynamicParticle(apValueDynamicParticle) {
  if (!fpDynamicParticle) fpDynamicParticle = new G4DynamicParticle;
}

G4Track::~G4Track() { delete fpDynamicParticle; }

namespace {
G4VPhysicalVolume* VolumeOf(const G4TouchableHandle& h) { return h() ? h->GetVolume() : nullptr; }
G4LogicalVolume* LogicalOf(const G4TouchableHandle& h) {
  G4VPhysicalVolume* pv = VolumeOf(h);
  return pv ? pv->GetLogicalVolume() : nullptr;
}
}  // namespace

G4VPhysicalVolume* G4Track::GetVolume() const { return VolumeOf(fpTouchable); }
G4VPhysicalVolume* G4Track::GetNextVolume() const { return VolumeOf(fpNextTouchable); }
G4Material* G4Track::GetMaterial() const {
  G4LogicalVolume* lv = LogicalOf(fpTouchable);
  return lv ? lv->GetMaterial() : nullptr;
}
G4Material* G4Track::GetNextMaterial() const {
  G4LogicalVolume* lv = LogicalOf(fpNextTouchable);
  return lv ? lv->GetMaterial() : nullptr;
}
const G4MaterialCutsCouple* G4Track::GetMaterialCutsCouple() const {
  G4LogicalVolume* lv = LogicalOf(fpTouchable);
  return lv ? lv->GetMaterialCutsCouple() : nullptr;
}
const G4MaterialCutsCouple* G4Track::GetNextMaterialCutsCouple() const {
  G4LogicalVolume* lv = LogicalOf(fpNextTouchable);
  return lv ? lv->GetMaterialCutsCouple() : nullptr;
}

G4double G4Track::GetVelocity() const {
  const G4double mass = fpDynamicParticle->GetMass();
  if (mass <= 0) return c_light;
  const G4double ekin = fpDynamicParticle->GetKineticEnergy();
  if (ekin <= 0) return 0.;
  // v = c pc / E: one division, as this runs at least once a step.
  return c_light * std::sqrt(ekin * (ekin + 2.0 * mass)) / (ekin + mass);
}

// --------------------------------------------------------------- step point

G4ThreeVector G4StepPoint::GetMomentum() const {
  return fMomentumDirection * std::sqrt(fKineticEnergy * (fKineticEnergy + 2 * fMass));
}

G4double G4StepPoint::GetBeta() const { return fVelocity / c_light; }

G4VPhysicalVolume* G4StepPoint::GetPhysicalVolume() const { return VolumeOf(fpTouchable); }

// --------------------------------------------------------------------- step

G4Step::G4Step() : fpPreStepPoint(new G4StepPoint), fpPostStepPoint(new G4StepPoint) {}

G4Step::~G4Step() {
  delete fpPreStepPoint;
  delete fpPostStepPoint;
}

void G4Step::InitializeStep(G4Track* aValue) {
  fpTrack = aValue;
  fpTrack->SetStepLength(0.);
  fStepLength = 0.;
  fTotalEnergyDeposit = 0.;
  fNonIonizingEnergyDeposit = 0.;
  nSecondaryByLastStep = 0;
  const G4DynamicParticle* dp = fpTrack->GetDynamicParticle();
  G4StepPoint* pre = fpPreStepPoint;
  pre->SetPosition(fpTrack->GetPosition());
  pre->SetGlobalTime(fpTrack->GetGlobalTime());
  pre->SetLocalTime(fpTrack->GetLocalTime());
  pre->SetProperTime(fpTrack->GetProperTime());
  pre->SetMomentumDirection(dp->GetMomentumDirection());
  pre->SetKineticEnergy(dp->GetKineticEnergy());
  pre->SetTouchableHandle(fpTrack->GetTouchableHandle());
  G4LogicalVolume* lv = LogicalOf(fpTrack->GetTouchableHandle());
  pre->SetMaterial(lv ? lv->GetMaterial() : nullptr);
  pre->SetMaterialCutsCouple(lv ? lv->GetMaterialCutsCouple() : nullptr);
  pre->SetSensitiveDetector(lv ? lv->GetSensitiveDetector() : nullptr);
  pre->SetPolarization(dp->GetPolarization());
  pre->SetSafety(0.);
  pre->SetStepStatus(fUndefined);
  pre->SetProcessDefinedStep(nullptr);
  pre->SetMass(dp->GetMass());
  pre->SetCharge(dp->GetCharge());
  pre->SetWeight(fpTrack->GetWeight());
  pre->SetVelocity(fpTrack->GetVelocity());
  *fpPostStepPoint = *fpPreStepPoint;
}

void G4Step::UpdateTrack() {
  G4StepPoint* post = fpPostStepPoint;
  fpTrack->SetPosition(post->GetPosition());
  fpTrack->SetGlobalTime(post->GetGlobalTime());
  fpTrack->SetLocalTime(post->GetLocalTime());
  fpTrack->SetProperTime(post->GetProperTime());
  auto* dp = const_cast<G4DynamicParticle*>(fpTrack->GetDynamicParticle());
  dp->SetMomentumDirection(post->GetMomentumDirection());
  dp->SetKineticEnergy(post->GetKineticEnergy());
  dp->SetPolarization(post->GetPolarization());
  dp->SetMass(post->GetMass());
  dp->SetCharge(post->GetCharge());
  fpTrack->SetStepLength(fStepLength);
  fpTrack->SetNextTouchableHandle(post->GetTouchableHandle());
  fpTrack->SetWeight(post->GetWeight());
  if (post->GetKineticEnergy() != fVelocityEnergy || post->GetMass() != fVelocityMass) {
    fVelocityEnergy = post->GetKineticEnergy();
    fVelocityMass = post->GetMass();
    fVelocity = fpTrack->GetVelocity();
  }
  post->SetVelocity(fVelocity);
}

void G4Step::CopyPostToPreStepPoint() {
  *fpPreStepPoint = *fpPostStepPoint;
  fpPostStepPoint->SetStepStatus(fUndefined);
}

const std::vector<const G4Track*>* G4Step::GetSecondaryInCurrentStep() const {
  fSecondaryInCurrentStep.clear();
  if (fSecondary) {
    const std::size_t n = fSecondary->size();
    for (std::size_t i = n - std::min(n, nSecondaryByLastStep); i < n; ++i)
      fSecondaryInCurrentStep.push_back((*fSecondary)[i]);
  }
  return &fSecondaryInCurrentStep;
}

// ---------------------------------------------------------- particle change

G4VParticleChange::G4VParticleChange() : theListOfSecondaries(new G4TrackFastVector) {}

G4VParticleChange::~G4VParticleChange() {
  for (auto* t : *theListOfSecondaries) delete t;
  delete theListOfSecondaries;
}

G4VParticleChange::G4VParticleChange(const G4VParticleChange& r)
    : theCurrentTrack(r.theCurrentTrack), theListOfSecondaries(new G4TrackFastVector),
      theStatusChange(r.theStatusChange), theSteppingControlFlag(r.theSteppingControlFlag),
      theLocalEnergyDeposit(r.theLocalEnergyDeposit), theNonIonizingEnergyDeposit(r.theNonIonizingEnergyDeposit),
      theTrueStepLength(r.theTrueStepLength), theParentWeight(r.theParentWeight),
      theParentGlobalTime(r.theParentGlobalTime), verboseLevel(r.verboseLevel),
      theFirstStepInVolume(r.theFirstStepInVolume), theLastStepInVolume(r.theLastStepInVolume),
      isParentWeightProposed(r.isParentWeightProposed), fSetSecondaryWeightByProcess(r.fSetSecondaryWeightByProcess),
      debugFlag(r.debugFlag) {}

G4VParticleChange& G4VParticleChange::operator=(const G4VParticleChange& r) {
  if (this == &r) return *this;
  for (auto* t : *theListOfSecondaries) delete t;
  theListOfSecondaries->clear();
  theNumberOfSecondaries = 0;
  theCurrentTrack = r.theCurrentTrack;
  theStatusChange = r.theStatusChange;
  theSteppingControlFlag = r.theSteppingControlFlag;
  theLocalEnergyDeposit = r.theLocalEnergyDeposit;
  theNonIonizingEnergyDeposit = r.theNonIonizingEnergyDeposit;
  theTrueStepLength = r.theTrueStepLength;
  theParentWeight = r.theParentWeight;
  theParentGlobalTime = r.theParentGlobalTime;
  verboseLevel = r.verboseLevel;
  theFirstStepInVolume = r.theFirstStepInVolume;
  theLastStepInVolume = r.theLastStepInVolume;
  isParentWeightProposed = r.isParentWeightProposed;
  fSetSecondaryWeightByProcess = r.fSetSecondaryWeightByProcess;
  debugFlag = r.debugFlag;
  return *this;
}

void G4VParticleChange::Initialize(const G4Track& track) {
  theCurrentTrack = &track;
  InitializeStatusChange(track);
  InitializeLocalEnergyDeposit();
  InitializeSteppingControl();
  InitializeTrueStepLength(track);
  InitializeSecondaries();
  InitializeParentWeight(track);
  InitializeParentGlobalTime(track);
  InitializeStepInVolumeFlags(track);
}

void G4VParticleChange::InitializeTrueStepLength(const G4Track& track) { theTrueStepLength = track.GetStepLength(); }
void G4VParticleChange::InitializeLocalEnergyDeposit() {
  theLocalEnergyDeposit = 0.;
  theNonIonizingEnergyDeposit = 0.;
}
void G4VParticleChange::InitializeSteppingControl() { theSteppingControlFlag = NormalCondition; }
void G4VParticleChange::InitializeStatusChange(const G4Track& track) { theStatusChange = track.GetTrackStatus(); }
void G4VParticleChange::InitializeParentWeight(const G4Track& track) {
  theParentWeight = track.GetWeight();
  isParentWeightProposed = false;
}
void G4VParticleChange::InitializeParentGlobalTime(const G4Track& track) { theParentGlobalTime = track.GetGlobalTime(); }
void G4VParticleChange::InitializeStepInVolumeFlags(const G4Track& track) {
  const G4Step* step = track.GetStep();
  theFirstStepInVolume = step ? step->IsFirstStepInVolume() : false;
  theLastStepInVolume = step ? step->IsLastStepInVolume() : false;
}
void G4VParticleChange::InitializeSecondaries() {
  if (!theListOfSecondaries->empty()) {
    if (verboseLevel > 0)
      G4cout << "G4VParticleChange::Initialize() Warning  theListOfSecondaries is not empty; "
             << "the secondaries left are deleted." << G4endl;
    for (auto* t : *theListOfSecondaries) delete t;
    theListOfSecondaries->clear();
  }
  theNumberOfSecondaries = 0;
}

void G4VParticleChange::SetNumberOfSecondaries(G4int totSecondaries) {
  InitializeSecondaries();
  theSizeOftheListOfSecondaries = totSecondaries;
  theListOfSecondaries->reserve(std::max(0, totSecondaries));
}

void G4VParticleChange::AddSecondary(G4Track* aTrack) {
  if (debugFlag) CheckIt(*aTrack);
  if (!fSetSecondaryWeightByProcess) aTrack->SetWeight(theParentWeight);
  theListOfSecondaries->push_back(aTrack);
  ++theNumberOfSecondaries;
}

G4Step* G4VParticleChange::UpdateStepInfo(G4Step* step) {
  step->AddTotalEnergyDeposit(theLocalEnergyDeposit);
  step->AddNonIonizingEnergyDeposit(theNonIonizingEnergyDeposit);
  step->SetControlFlag(theSteppingControlFlag);
  if (theFirstStepInVolume) step->SetFirstStepFlag();
  else step->ClearFirstStepFlag();
  if (theLastStepInVolume) step->SetLastStepFlag();
  else step->ClearLastStepFlag();
  return step;
}

G4Step* G4VParticleChange::UpdateStepForAtRest(G4Step* step) {
  if (isParentWeightProposed) step->GetPostStepPoint()->SetWeight(theParentWeight);
  return UpdateStepInfo(step);
}
G4Step* G4VParticleChange::UpdateStepForAlongStep(G4Step* step) {
  if (isParentWeightProposed) step->GetPostStepPoint()->SetWeight(theParentWeight);
  return UpdateStepInfo(step);
}
G4Step* G4VParticleChange::UpdateStepForPostStep(G4Step* step) {
  if (isParentWeightProposed) step->GetPostStepPoint()->SetWeight(theParentWeight);
  return UpdateStepInfo(step);
}

void G4VParticleChange::DumpInfo() const {
  G4cout << "      -----------------------------------------------\n"
         << "        G4ParticleChange Information\n"
         << "        # of secondaries  : " << theNumberOfSecondaries << "\n"
         << "        Energy Deposit (MeV): " << theLocalEnergyDeposit / MeV << "\n"
         << "        Non-ionizing Energy Deposit (MeV): " << theNonIonizingEnergyDeposit / MeV << "\n"
         << "        Track Status      : " << theStatusChange << "\n"
         << "        True Path Length (mm): " << theTrueStepLength / mm << "\n"
         << "        Stepping Control  : " << theSteppingControlFlag << G4endl;
}

void G4ParticleChange::Initialize(const G4Track& track) {
  G4VParticleChange::Initialize(track);
  const G4DynamicParticle* dp = track.GetDynamicParticle();
  theEnergyChange = dp->GetKineticEnergy();
  // Computed only when asked for: every process initialises, few read it.
  isVelocityChanged = false;
  theMomentumDirectionChange = dp->GetMomentumDirection();
  thePolarizationChange = dp->GetPolarization();
  theProperTimeChange = dp->GetProperTime();
  theMassChange = dp->GetMass();
  theChargeChange = dp->GetCharge();
  thePositionChange = track.GetPosition();
  theGlobalTime0 = track.GetGlobalTime();
  theLocalTime0 = track.GetLocalTime();
  theTimeChange = theLocalTime0;
}

G4double G4ParticleChange::GetVelocity() const {
  if (isVelocityChanged || !theCurrentTrack) return theVelocityChange;
  return theCurrentTrack->GetVelocity();
}

G4Step* G4ParticleChange::UpdateStepForAlongStep(G4Step* step) {
  // Along-step changes add up over the along-step processes: apply them as
  // differences from the pre-step state.
  G4StepPoint* pre = step->GetPreStepPoint();
  G4StepPoint* post = step->GetPostStepPoint();
  const G4double energy = post->GetKineticEnergy() + (theEnergyChange - pre->GetKineticEnergy());
  if (energy > 0) {
    if (theMomentumDirectionChange != pre->GetMomentumDirection()) {
      const G4ThreeVector direction =
          post->GetMomentumDirection() + (theMomentumDirectionChange - pre->GetMomentumDirection());
      if (direction.mag2() > 0) post->SetMomentumDirection(direction.unit());
    }
    post->SetKineticEnergy(energy);
  } else {
    post->SetKineticEnergy(0.);
  }
  post->AddPosition(thePositionChange - pre->GetPosition());
  post->AddGlobalTime(theTimeChange - theLocalTime0);
  post->AddLocalTime(theTimeChange - theLocalTime0);
  post->AddProperTime(theProperTimeChange - pre->GetProperTime());
  post->SetMass(theMassChange);
  post->SetCharge(theChargeChange);
  post->SetPolarization(thePolarizationChange);
  return G4VParticleChange::UpdateStepForAlongStep(step);
}

G4Step* G4ParticleChange::UpdateStepForPostStep(G4Step* step) {
  G4StepPoint* post = step->GetPostStepPoint();
  post->SetMomentumDirection(theMomentumDirectionChange);
  post->SetKineticEnergy(theEnergyChange);
  post->SetPolarization(thePolarizationChange);
  post->SetPosition(thePositionChange);
  post->AddGlobalTime(theTimeChange - theLocalTime0);
  post->SetLocalTime(theTimeChange);
  post->SetProperTime(theProperTimeChange);
  post->SetMass(theMassChange);
  post->SetCharge(theChargeChange);
  return G4VParticleChange::UpdateStepForPostStep(step);
}

G4Step* G4ParticleChange::UpdateStepForAtRest(G4Step* step) { return UpdateStepForPostStep(step); }

void G4ParticleChange::AddSecondary(G4DynamicParticle* aSecondary, G4bool IsGoodForTracking) {
  AddSecondary(aSecondary, theCurrentTrack ? theCurrentTrack->GetPosition() : G4ThreeVector(), IsGoodForTracking);
}

void G4ParticleChange::AddSecondary(G4DynamicParticle* aSecondary, G4ThreeVector position, G4bool IsGoodForTracking) {
  auto* track = new G4Track(aSecondary, GetGlobalTime(), position);
  if (IsGoodForTracking) track->SetGoodForTrackingFlag();
  if (theCurrentTrack) track->SetTouchableHandle(theCurrentTrack->GetTouchableHandle());
  G4VParticleChange::AddSecondary(track);
}

void G4ParticleChange::DumpInfo() const {
  G4VParticleChange::DumpInfo();
  G4cout << "        Mass (GeV)   : " << theMassChange / GeV << "\n        Charge (eplus)   : " << theChargeChange / eplus
         << "\n        Position - x (mm)   : " << thePositionChange.x() / mm
         << "\n        Position - y (mm)   : " << thePositionChange.y() / mm
         << "\n        Position - z (mm)   : " << thePositionChange.z() / mm
         << "\n        Momentum Direct - x : " << theMomentumDirectionChange.x()
         << "\n        Momentum Direct - y : " << theMomentumDirectionChange.y()
         << "\n        Momentum Direct - z : " << theMomentumDirectionChange.z()
         << "\n        Kinetic Energy (MeV): " << theEnergyChange / MeV << G4endl;
}

void G4ParticleChangeForTransport::Initialize(const G4Track& track) {
  G4ParticleChange::Initialize(track);
  fTouchableHandle = track.GetTouchableHandle();
  theMaterialChange = nullptr;
  theMaterialCutsCoupleChange = nullptr;
  theSensitiveDetectorChange = nullptr;
}

G4Step* G4ParticleChangeForTransport::UpdateStepForAlongStep(G4Step* step) {
  return G4ParticleChange::UpdateStepForAlongStep(step);
}

G4Step* G4ParticleChangeForTransport::UpdateStepForPostStep(G4Step* step) {
  G4StepPoint* post = step->GetPostStepPoint();
  post->SetTouchableHandle(fTouchableHandle);
  post->SetMaterial(theMaterialChange);
  post->SetMaterialCutsCouple(theMaterialCutsCoupleChange);
  post->SetSensitiveDetector(theSensitiveDetectorChange);
  return G4VParticleChange::UpdateStepForPostStep(step);
}

G4Step* G4ParticleChangeForTransport::UpdateStepForAtRest(G4Step* step) { return UpdateStepForPostStep(step); }

// ------------------------------------------------------------------ process

G4VProcess::G4VProcess(const G4String& aName, G4ProcessType aType) : theProcessName(aName), theProcessType(aType) {
  pParticleChange = &aParticleChange;
}

G4VProcess::G4VProcess(const G4VProcess& right)
    : theProcessName(right.theProcessName), theProcessType(right.theProcessType),
      theProcessSubType(right.theProcessSubType), verboseLevel(right.verboseLevel) {
  pParticleChange = &aParticleChange;
}

G4VProcess::~G4VProcess() = default;

void G4VProcess::StartTracking(G4Track*) {
  currentInteractionLength = -1.0;
  theNumberOfInteractionLengthLeft = -1.0;
  theInitialNumberOfInteractionLength = -1.0;
}

void G4VProcess::EndTracking() {}

void G4VProcess::ResetNumberOfInteractionLengthLeft() {
  theNumberOfInteractionLengthLeft = -std::log(G4UniformRand());
  theInitialNumberOfInteractionLength = theNumberOfInteractionLengthLeft;
}

void G4VProcess::SubtractNumberOfInteractionLengthLeft(G4double prevStepSize) {
  if (currentInteractionLength > 0.0) {
    theNumberOfInteractionLengthLeft -= prevStepSize / currentInteractionLength;
    if (theNumberOfInteractionLengthLeft < 0.) theNumberOfInteractionLengthLeft = 0.;
  }
}

const G4String& G4VProcess::GetProcessTypeName(G4ProcessType aType) {
  static const G4String names[] = {"NotDefined", "Transportation", "Electromagnetic", "Optical",  "Hadronic",
                                   "Photolepton_hadron", "Decay", "General", "Parameterisation", "UserDefined",
                                   "Parallel", "Phonon", "UCN"};
  static const G4String unknown = "------";
  const int i = static_cast<int>(aType);
  return i >= 0 && i < 13 ? names[i] : unknown;
}

void G4VProcess::ProcessDescription(std::ostream& outfile) const {
  outfile << "This process has not yet been described\n";
}

void G4VProcess::DumpInfo() const {
  G4cout << "Process Name " << theProcessName << "\nProcess Type " << GetProcessTypeName(theProcessType)
         << "\nSubType      " << theProcessSubType << G4endl;
}

// ----------------------------------------------------------- process vector

G4int G4ProcessVector::index(G4VProcess* aProcess) const {
  auto it = std::find(pProcVector.begin(), pProcVector.end(), aProcess);
  return it == pProcVector.end() ? -1 : static_cast<G4int>(it - pProcVector.begin());
}

G4bool G4ProcessVector::insertAt(G4int i, G4VProcess* aProcess) {
  if (i < 0 || i > static_cast<G4int>(pProcVector.size())) return false;
  pProcVector.insert(pProcVector.begin() + i, aProcess);
  return true;
}

G4VProcess* G4ProcessVector::removeAt(G4int i) {
  if (i < 0 || i >= static_cast<G4int>(pProcVector.size())) return nullptr;
  G4VProcess* p = pProcVector[i];
  pProcVector.erase(pProcVector.begin() + i);
  return p;
}

G4VProcess* G4ProcessVector::removeLast() {
  if (pProcVector.empty()) return nullptr;
  G4VProcess* p = pProcVector.back();
  pProcVector.pop_back();
  return p;
}

// ---------------------------------------------------------- process manager

G4ProcessManager::G4ProcessManager(const G4ParticleDefinition* aParticleType) : theParticleType(aParticleType) {}

G4ProcessManager::~G4ProcessManager() = default;

G4ProcessManager::Entry* G4ProcessManager::Find(G4VProcess* aProcess) {
  for (auto& e : entries)
    if (e.process == aProcess) return &e;
  return nullptr;
}

G4int G4ProcessManager::AddProcess(G4VProcess* aProcess, G4int ordAtRestDoIt, G4int ordAlongSteptDoIt,
                                   G4int ordPostStepDoIt) {
  if (Find(aProcess)) {
    G4ExceptionDescription ed;
    ed << "The process " << aProcess->GetProcessName() << " is already registered for "
       << (theParticleType ? theParticleType->GetParticleName() : G4String("?"));
    G4Exception("G4ProcessManager::AddProcess()", "ProcMan102", JustWarning, ed);
    return -1;
  }
  entries.push_back({aProcess, {ordAtRestDoIt, ordAlongSteptDoIt, ordPostStepDoIt}, addedCounter++});
  theProcessList.insert(aProcess);
  aProcess->SetProcessManager(this);
  Rebuild();
  return static_cast<G4int>(theProcessList.entries());
}

void G4ProcessManager::SetProcessOrdering(G4VProcess* aProcess, G4ProcessVectorDoItIndex idDoIt, G4int ordDoIt) {
  Entry* e = Find(aProcess);
  if (!e || idDoIt < idxAtRest || idDoIt > idxPostStep) return;
  e->ordering[idDoIt] = ordDoIt;
  e->added = addedCounter++;
  Rebuild();
}

void G4ProcessManager::SetProcessOrderingToFirst(G4VProcess* aProcess, G4ProcessVectorDoItIndex idDoIt) {
  SetProcessOrdering(aProcess, idDoIt, 0);
  if (Entry* e = Find(aProcess)) e->added = -addedCounter++;
  Rebuild();
}

void G4ProcessManager::SetProcessOrderingToSecond(G4VProcess* aProcess, G4ProcessVectorDoItIndex idDoIt) {
  SetProcessOrdering(aProcess, idDoIt, 1);
}

void G4ProcessManager::SetProcessOrderingToLast(G4VProcess* aProcess, G4ProcessVectorDoItIndex idDoIt) {
  SetProcessOrdering(aProcess, idDoIt, ordLast);
}

G4int G4ProcessManager::GetProcessOrdering(G4VProcess* aProcess, G4ProcessVectorDoItIndex idDoIt) {
  Entry* e = Find(aProcess);
  return (e && idDoIt >= idxAtRest && idDoIt <= idxPostStep) ? e->ordering[idDoIt] : -1;
}

G4VProcess* G4ProcessManager::RemoveProcess(G4VProcess* aProcess) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.process == aProcess; });
  if (it == entries.end()) return nullptr;
  entries.erase(it);
  theProcessList.removeAt(theProcessList.index(aProcess));
  Rebuild();
  return aProcess;
}

void G4ProcessManager::Rebuild() {
  for (int k = 0; k < 3; ++k) {
    std::vector<const Entry*> active;
    for (const auto& e : entries)
      if (e.ordering[k] >= 0) active.push_back(&e);
    std::stable_sort(active.begin(), active.end(), [k](const Entry* a, const Entry* b) {
      if (a->ordering[k] != b->ordering[k]) return a->ordering[k] < b->ordering[k];
      return a->added < b->added;
    });
    theDoItVector[k].clear();
    theGPILVector[k].clear();
    for (const Entry* e : active) theDoItVector[k].insert(e->process);
    for (auto it = active.rbegin(); it != active.rend(); ++it) theGPILVector[k].insert((*it)->process);
  }
}

G4VProcess* G4ProcessManager::GetProcess(const G4String& aName) const {
  for (std::size_t i = 0; i < theProcessList.entries(); ++i)
    if (theProcessList[static_cast<G4int>(i)]->GetProcessName() == aName) return theProcessList[static_cast<G4int>(i)];
  return nullptr;
}

G4ProcessVector* G4ProcessManager::GetProcessVector(G4ProcessVectorDoItIndex idx, G4ProcessVectorTypeIndex typ) const {
  if (idx < idxAtRest || idx > idxPostStep) return nullptr;
  return const_cast<G4ProcessVector*>(typ == typeGPIL ? &theGPILVector[idx] : &theDoItVector[idx]);
}

void G4ProcessManager::StartTracking(G4Track* aTrack) {
  for (std::size_t i = 0; i < theProcessList.entries(); ++i) theProcessList[static_cast<G4int>(i)]->StartTracking(aTrack);
}

void G4ProcessManager::EndTracking() {
  for (std::size_t i = 0; i < theProcessList.entries(); ++i) theProcessList[static_cast<G4int>(i)]->EndTracking();
}

void G4ProcessManager::DumpInfo() {
  G4cout << "G4ProcessManager: particle[" << (theParticleType ? theParticleType->GetParticleName() : G4String("?"))
         << "]\n";
  for (const auto& e : entries)
    G4cout << "[" << e.process->GetProcessName() << "] ordering AtRest " << e.ordering[0] << " AlongStep "
           << e.ordering[1] << " PostStep " << e.ordering[2] << "\n";
  G4cout << G4endl;
}

// ----------------------------------------------------------- transportation

namespace {
// The longest curved step, and the steps a looping track may take.
constexpr G4double kLargestAcceptableStep = 1000.0 * m;
constexpr G4int kLoopingStepsBeforeKill = 10;
}  // namespace

G4Transportation::G4Transportation(G4int verbosity, const G4String& aName)
    : G4VProcess(aName, fTransportation),
      fLinearNavigator(G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()) {
  SetProcessSubType(91);
  SetVerboseLevel(verbosity);
  pParticleChange = &fParticleChange;
}

void G4Transportation::StartTracking(G4Track* aTrack) {
  G4VProcess::StartTracking(aTrack);
  fLoopingSteps = 0;
  fPreviousSafety = 0.0;
  fPreviousSftOrigin = G4ThreeVector();
}

G4double G4Transportation::AlongStepGetPhysicalInteractionLength(const G4Track& track, G4double,
                                                                 G4double currentMinimumStep, G4double& currentSafety,
                                                                 G4GPILSelection* selection) {
  *selection = CandidateForSelection;
  const G4ThreeVector start = track.GetPosition();
  const G4ThreeVector dir = track.GetMomentumDirection();
  fFieldStep = false;
  G4FieldManager* fieldManager = G4TransportationManager::GetTransportationManager()->GetFieldManager();
  const G4double charge = track.GetDynamicParticle()->GetCharge();
  if (charge != 0.0 && fieldManager && fieldManager->GetDetectorField()) {
    g4standin::FieldStep r;
    const G4double maxLength = std::min(currentMinimumStep, kLargestAcceptableStep);
    if (g4standin::PropagateInField(*fieldManager, *fLinearNavigator, start, dir, track.GetKineticEnergy(),
                                    track.GetDynamicParticle()->GetMass(), charge / eplus, track.GetGlobalTime(),
                                    maxLength, r)) {
      fFieldStep = true;
      fTransportEndPosition = r.position;
      fTransportEndDirection = r.direction;
      fTransportEndKineticEnergy = r.kineticEnergy;
      fFieldDeltaTime = r.elapsedTime;
      fGeometryLimitedStep = r.boundary;
      fLooping = r.looping;
      fPreviousSafety = 0.0;
      currentSafety = r.safety;
      fParticleChange.ProposeTrueStepLength(r.length);
      return r.length;
    }
  }
  const G4double shift2 = (start - fPreviousSftOrigin).mag2();
  currentSafety = shift2 >= fPreviousSafety * fPreviousSafety ? 0.0 : fPreviousSafety - std::sqrt(shift2);
  G4double geometryStepLength;
  if (currentMinimumStep <= currentSafety && currentMinimumStep > 0) {
    geometryStepLength = currentMinimumStep;
    fGeometryLimitedStep = false;
  } else {
    G4double newSafety = 0.0;
    const G4double linearStepLength = fLinearNavigator->ComputeStep(start, dir, currentMinimumStep, newSafety);
    fPreviousSftOrigin = start;
    fPreviousSafety = newSafety;
    currentSafety = newSafety;
    fGeometryLimitedStep = linearStepLength <= currentMinimumStep;
    geometryStepLength = fGeometryLimitedStep ? linearStepLength : currentMinimumStep;
  }
  fTransportEndPosition = start + geometryStepLength * dir;
  fParticleChange.ProposeTrueStepLength(geometryStepLength);
  return geometryStepLength;
}

G4VParticleChange* G4Transportation::AlongStepDoIt(const G4Track& track, const G4Step& step) {
  fParticleChange.Initialize(track);
  fParticleChange.ProposePosition(fTransportEndPosition);
  if (fFieldStep) {
    fParticleChange.ProposeMomentumDirection(fTransportEndDirection);
    fParticleChange.ProposeEnergy(fTransportEndKineticEnergy);
    fParticleChange.ProposeLocalTime(track.GetLocalTime() + fFieldDeltaTime);
    const G4double mass = track.GetDynamicParticle()->GetMass();
    if (mass > 0) {
      // Proper time from the mean of the Lorentz factors at the step's ends.
      const G4double gammaMean = 1.0 + 0.5 * (track.GetKineticEnergy() + fTransportEndKineticEnergy) / mass;
      fParticleChange.ProposeProperTime(track.GetProperTime() + fFieldDeltaTime / gammaMean);
    }
    fLoopingSteps = fLooping ? fLoopingSteps + 1 : 0;
    if (fLoopingSteps >= kLoopingStepsBeforeKill) {
      G4ExceptionDescription ed;
      ed << "Track " << track.GetTrackID() << " (" << track.GetDefinition()->GetParticleName() << ", "
         << fTransportEndKineticEnergy / MeV << " MeV) loops in the field without reaching a boundary: "
         << "it is killed and its energy escapes.";
      G4Exception("G4Transportation::AlongStepDoIt()", "Transport0003", JustWarning, ed);
      g4standin::AddEscapedEnergy(fTransportEndKineticEnergy);
      fParticleChange.ProposeEnergy(0.0);
      fParticleChange.ProposeTrackStatus(fStopAndKill);
      fLoopingSteps = 0;
    }
    return &fParticleChange;
  }
  const G4double velocity = step.GetPreStepPoint()->GetVelocity();
  const G4double stepLength = step.GetStepLength();
  if (velocity > 0) {
    const G4double deltaTime = stepLength / velocity;
    fParticleChange.ProposeLocalTime(track.GetLocalTime() + deltaTime);
    const G4double mass = track.GetDynamicParticle()->GetMass();
    if (mass > 0) fParticleChange.ProposeProperTime(track.GetProperTime() + deltaTime * mass / track.GetTotalEnergy());
  }
  return &fParticleChange;
}

G4double G4Transportation::PostStepGetPhysicalInteractionLength(const G4Track&, G4double,
                                                                G4ForceCondition* pForceCond) {
  *pForceCond = Forced;
  return DBL_MAX;
}

G4VParticleChange* G4Transportation::PostStepDoIt(const G4Track& track, const G4Step&) {
  // The post-step update of this change writes only the touchable, material
  // and step flags: the kinematic proposals need no reset.
  fParticleChange.G4VParticleChange::Initialize(track);
  fParticleChange.SetTouchableHandle(track.GetTouchableHandle());
  fParticleChange.SetMaterialInTouchable(nullptr);
  fParticleChange.SetMaterialCutsCoupleInTouchable(nullptr);
  fParticleChange.SetSensitiveDetectorInTouchable(nullptr);
  G4VPhysicalVolume* next = nullptr;
  if (fGeometryLimitedStep) {
    fLinearNavigator->SetGeometricallyLimitedStep();
    next = fLinearNavigator->LocateGlobalPointAndSetup(track.GetPosition(), &track.GetMomentumDirection(), true,
                                                       false);
    fParticleChange.SetTouchableHandle(G4TouchableHandle(next ? fLinearNavigator->CreateTouchableHistory() : nullptr));
    fParticleChange.ProposeLastStepInVolume(true);
  } else {
    fLinearNavigator->LocateGlobalPointWithinVolume(track.GetPosition());
    next = track.GetVolume();
    fParticleChange.ProposeLastStepInVolume(false);
  }
  if (!next) {
    fParticleChange.ProposeTrackStatus(fStopAndKill);
    return &fParticleChange;
  }
  G4LogicalVolume* lv = next->GetLogicalVolume();
  fParticleChange.SetMaterialInTouchable(lv->GetMaterial());
  fParticleChange.SetMaterialCutsCoupleInTouchable(lv->GetMaterialCutsCouple());
  fParticleChange.SetSensitiveDetectorInTouchable(lv->GetSensitiveDetector());
  return &fParticleChange;
}

// ------------------------------------------------------ physics-list base

G4VUserPhysicsList::G4VUserPhysicsList()
    : theParticleTable(G4ParticleTable::GetParticleTable()), defaultCutValue(0.7 * mm) {}

G4VUserPhysicsList::~G4VUserPhysicsList() {
  if (!fProcessManagersMade) return;
  // The processes of this list, each once, then the process managers.
  std::set<G4VProcess*> processes;
  auto* it = GetParticleIterator();
  it->reset();
  while ((*it)()) {
    G4ParticleDefinition* particle = it->value();
    G4ProcessManager* pm = particle->GetProcessManager();
    if (!pm) continue;
    G4ProcessVector* list = pm->GetProcessList();
    for (std::size_t i = 0; i < list->entries(); ++i) processes.insert((*list)[static_cast<G4int>(i)]);
    delete pm;
    particle->SetProcessManager(nullptr);
  }
  for (G4VProcess* p : processes) delete p;
}

void G4VUserPhysicsList::InitializeProcessManager() {
  auto* it = GetParticleIterator();
  it->reset();
  while ((*it)()) {
    G4ParticleDefinition* particle = it->value();
    if (!particle->GetProcessManager()) particle->SetProcessManager(new G4ProcessManager(particle));
  }
  // The ions of the ion table share GenericIon's processes.
  if (G4ParticleDefinition* generic = theParticleTable->GetGenericIon()) {
    it->reset(false);
    while ((*it)())
      if (it->value()->IsGeneralIon()) it->value()->SetProcessManager(generic->GetProcessManager());
  }
  fProcessManagersMade = true;
}

void G4VUserPhysicsList::Construct() {
  InitializeProcessManager();
  ConstructProcess();
}

void G4VUserPhysicsList::AddTransportation() {
  auto* transport = new G4Transportation(verboseLevel);
  auto* it = GetParticleIterator();
  it->reset();
  while ((*it)()) {
    G4ProcessManager* pm = it->value()->GetProcessManager();
    if (!pm) continue;
    pm->AddProcess(transport);
    pm->SetProcessOrderingToFirst(transport, idxAlongStep);
    pm->SetProcessOrderingToFirst(transport, idxPostStep);
  }
}

void G4VUserPhysicsList::SetCuts() {
  if (verboseLevel > 1) G4cout << "G4VUserPhysicsList::SetCuts: default cut " << defaultCutValue / mm << " mm" << G4endl;
}

void G4VUserPhysicsList::SetDefaultCutValue(G4double value) {
  if (value < 0.0) {
    G4Exception("G4VUserPhysicsList::SetDefaultCutValue()", "Run0005", JustWarning, "A negative cut is ignored.");
    return;
  }
  defaultCutValue = value;
}

void G4VUserPhysicsList::BuildPhysicsTable() {
  auto* it = GetParticleIterator();
  it->reset();
  while ((*it)()) {
    G4ParticleDefinition* particle = it->value();
    G4ProcessManager* pm = particle->GetProcessManager();
    if (!pm) continue;
    G4ProcessVector* list = pm->GetProcessList();
    for (std::size_t i = 0; i < list->entries(); ++i) {
      (*list)[static_cast<G4int>(i)]->PreparePhysicsTable(*particle);
      (*list)[static_cast<G4int>(i)]->BuildPhysicsTable(*particle);
    }
  }
}

void G4VUserPhysicsList::DumpList() const {
  auto* it = GetParticleIterator();
  it->reset();
  G4int n = 0;
  while ((*it)()) G4cout << it->value()->GetParticleName() << (++n % 4 == 0 ? "\n" : ", ");
  G4cout << G4endl;
}

// -------------------------------------------------------------- trajectory

G4Trajectory::G4Trajectory(const G4Track* aTrack)
    : fTrackID(aTrack->GetTrackID()), fParentID(aTrack->GetParentID()),
      PDGEncoding(aTrack->GetDefinition()->GetPDGEncoding()), PDGCharge(aTrack->GetDefinition()->GetPDGCharge()),
      ParticleName(aTrack->GetDefinition()->GetParticleName()), initialMomentum(aTrack->GetMomentum()) {
  positionRecord.push_back(std::make_unique<G4TrajectoryPoint>(aTrack->GetPosition()));
}

void G4Trajectory::AppendStep(const G4Step* aStep) {
  positionRecord.push_back(std::make_unique<G4TrajectoryPoint>(aStep->GetPostStepPoint()->GetPosition()));
}
