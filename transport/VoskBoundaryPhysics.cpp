#include "transport/VoskBoundaryPhysics.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <stdexcept>

#include "G4AntiNeutrinoE.hh"
#include "G4AntiNeutrinoMu.hh"
#include "G4AntiNeutrinoTau.hh"
#include "G4EventManager.hh"
#include "G4GeometryTolerance.hh"
#include "G4LogicalVolume.hh"
#include "G4Navigator.hh"
#include "G4NeutrinoE.hh"
#include "G4NeutrinoMu.hh"
#include "G4NeutrinoTau.hh"
#include "G4OpticalPhoton.hh"
#include "G4PathFinder.hh"
#include "G4PhysicsConstructorFactory.hh"
#include "G4ProcessManager.hh"
#include "G4Step.hh"
#include "G4Track.hh"
#include "G4TrackingManager.hh"
#include "G4TransportationManager.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"
#include "G4VTrajectory.hh"
#include "G4ios.hh"

G4_DECLARE_PHYSCONSTR_FACTORY(VoskBoundaryPhysics);

int CrossedFace(const G4ThreeVector& normal, const G4ThreeVector& position, const G4ThreeVector& lower,
                const G4ThreeVector& upper) {
  const double tol = CLHEP::Hep3Vector::getTolerance();
  const G4ThreeVector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a) {
    if (!normal.isParallel(axes[a], tol)) continue;
    // The nearer face, not a machine-epsilon match with the minus face: a
    // point a rounding error inside the minus face is still on it.
    const bool minus = std::abs(position[a] - lower[a]) <= std::abs(position[a] - upper[a]);
    return (minus ? 1 : 2) << (2 * a);
  }
  return 0;
}

void VoskBoundaryParticleChange::InitializeForPostStep(const G4Track& track) {
  Initialize(track);
  fLower = fUpper = G4ThreeVector();
  fCrossed = 0;
  fDirection = track.GetMomentumDirection();
  fPosition = track.GetPosition();
  fTrack = &track;
}

G4Step* VoskBoundaryParticleChange::UpdateStepForPostStep(G4Step* step) {
  G4StepPoint* post = step->GetPostStepPoint();
  post->SetMomentumDirection(fDirection);
  post->SetPosition(fPosition);
  if (isParentWeightProposed) post->SetWeight(theParentWeight);
  step->AddTotalEnergyDeposit(theLocalEnergyDeposit);
  step->AddNonIonizingEnergyDeposit(theNonIonizingEnergyDeposit);
  return step;
}

void VoskBoundaryParticleChange::DumpInfo() const {
  G4VParticleChange::DumpInfo();
  G4cout << "        Boundary Code: " << std::setw(20) << fCrossed << G4endl;
  G4cout << "        Momentum Direction: " << std::setw(20) << fDirection << G4endl;
  G4cout << "        Position: " << std::setw(20) << fPosition << G4endl;
}

void VoskBoundaryParticleChange::TransformMomentum(int, double x, double y, double z) { fDirection.set(x, y, z); }
void VoskBoundaryParticleChange::TransformPosition(int, double x, double y, double z) { fPosition.set(x, y, z); }

void VoskReflectiveBoundaryChange::TransformMomentum(int planes, double x, double y, double z) {
  switch (planes & fCrossed) {
    case 1:
    case 2: x = -x; break;
    case 4:
    case 8: y = -y; break;
    case 16:
    case 32: z = -z; break;
    default: break;
  }
  fDirection.set(x, y, z);
}

void VoskPeriodicBoundaryChange::TransformPosition(int planes, double x, double y, double z) {
  switch (planes & fCrossed) {
    case 1: x = fUpper.x(); break;
    case 2: x = fLower.x(); break;
    case 4: y = fUpper.y(); break;
    case 8: y = fLower.y(); break;
    case 16: z = fUpper.z(); break;
    case 32: z = fLower.z(); break;
    default: break;
  }
  fPosition.set(x, y, z);
}

VoskBoundaryProcess::VoskBoundaryProcess(VoskBoundaryParticleChange* change, const G4String& name, int planes,
                                         G4ProcessType type)
    : G4VDiscreteProcess(name, type), fChange(change), fPlanes(planes) {
  pParticleChange = change;
}

VoskBoundaryProcess::~VoskBoundaryProcess() { delete fChange; }

G4bool VoskBoundaryProcess::IsApplicable(const G4ParticleDefinition& p) {
  return &p != G4AntiNeutrinoE::Definition() && &p != G4NeutrinoE::Definition() &&
         &p != G4AntiNeutrinoMu::Definition() && &p != G4NeutrinoMu::Definition() &&
         &p != G4AntiNeutrinoTau::Definition() && &p != G4NeutrinoTau::Definition() &&
         &p != G4OpticalPhoton::Definition();
}

G4double VoskBoundaryProcess::GetMeanFreePath(const G4Track&, G4double, G4ForceCondition* condition) {
  *condition = Forced;
  return DBL_MAX;
}

G4VParticleChange* VoskBoundaryProcess::PostStepDoIt(const G4Track& track, const G4Step& step) {
  fChange->InitializeForPostStep(track);
  const G4StepPoint* post = step.GetPostStepPoint();
  const G4ThreeVector position = post->GetPosition();
  const G4VPhysicalVolume* volume = post->GetPhysicalVolume();
  const G4LogicalVolume* logical = volume != nullptr ? volume->GetLogicalVolume() : nullptr;
  G4Navigator* navigator = G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking();
  const bool leaving = logical != nullptr && logical->GetNoDaughters() > 0 &&
                       logical->GetDaughter(0)->GetLogicalVolume()->GetName() == "CELL_V" &&
                       post->GetStepStatus() == fGeomBoundary && navigator->ExitedMotherVolume();
  if (!leaving) return G4VDiscreteProcess::PostStepDoIt(track, step);
  if (G4GeometryTolerance::GetInstance()->GetSurfaceTolerance() >= step.GetStepLength())
    return G4VDiscreteProcess::PostStepDoIt(track, step);

  G4bool valid = false;
  G4ThreeVector normal = navigator->GetGlobalExitNormal(position, &valid);
  if (!valid) {
    G4ExceptionDescription d;
    d << "VoskBoundaryProcess::PostStepDoIt " << "-- navigator return invalid normal" << G4endl;
    G4Exception("VoskBoundaryProcess::PostStepDoIt", "BOUND", EventMustBeAborted, d, "Invalid surface normal");
  }
  if (!(track.GetMomentumDirection().dot(normal) > 0.0)) normal = -normal;

  const G4VPhysicalVolume* cell = logical->GetDaughter(0);
  G4ThreeVector lower, upper;
  cell->GetLogicalVolume()->GetSolid()->BoundingLimits(lower, upper);
  lower += cell->GetTranslation();
  upper += cell->GetTranslation();
  fChange->SetBounds(lower, upper);
  fChange->ProposeBoundary(CrossedFace(normal, position, lower, upper));
  fChange->ProposeMomentumDirection(track.GetMomentumDirection());
  fChange->ProposePosition(position);

  const G4ThreeVector& newPosition = fChange->GetProposedPosition();
  const G4ThreeVector& newDirection = fChange->GetProposedMomentumDirection();
  G4PathFinder::GetInstance()->ReLocate(newPosition);
  G4PathFinder::GetInstance()->ComputeSafety(newPosition);
  navigator->SetGeometricallyLimitedStep();
  navigator->LocateGlobalPointAndSetup(newPosition, &newDirection, false, false);
  navigator->ComputeSafety(newPosition, DBL_MAX, true);
  if (G4VTrajectory* trajectory = G4EventManager::GetEventManager()->GetTrackingManager()->GimmeTrajectory())
    trajectory->AppendStep(&step);
  return fChange;
}

void VoskBoundaryPhysics::ConstructParticleChange() {
  if (fType == kBoundaryReflecting) {
    fChange = new VoskReflectiveBoundaryChange(fPlanes);
  } else if (fType == kBoundaryPeriodic) {
    fChange = new VoskPeriodicBoundaryChange(fPlanes);
  } else {
    G4cout << "ERROR: Requested boundary change is not implemented." << G4endl;
    throw std::logic_error("Boundary change not implemented.");
  }
}

void VoskBoundaryPhysics::ConstructProcess() {
  ConstructParticleChange();
  fProcess = std::make_unique<VoskBoundaryProcess>(fChange, "BOUND_PROCESS", fPlanes, fNotDefined);
  VoskBoundaryProcess* process = fProcess.get();
  auto* particles = GetParticleIterator();
  particles->reset();
  while ((*particles)()) {
    G4ParticleDefinition* particle = particles->value();
    G4ProcessManager* manager = particle->GetProcessManager();
    if (manager == nullptr) {
      G4Exception("VoskBoundaryPhysics::ConstructProcess()", "", FatalException,
                  ("Particle " + particle->GetParticleName() + "without a Process Manager").c_str());
      return;
    }
    if (process->IsApplicable(*particle)) {
      manager->AddProcess(process, -1, -1, 1000);
      manager->SetProcessOrderingToLast(process, idxPostStep);
    }
  }
}
