#include "transport/StepMax.h"

#include "G4ParticleDefinition.hh"
#include "G4UIcmdWithADoubleAndUnit.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VTouchable.hh"

StepMax::StepMax(const G4String& processName)
    : G4VDiscreteProcess(processName, fNotDefined), messenger(new StepMaxMessenger(this)) {}

StepMax::~StepMax() { delete messenger; }

G4bool StepMax::IsApplicable(const G4ParticleDefinition& particle) { return particle.GetPDGCharge() != 0.0; }

G4double StepMax::PostStepGetPhysicalInteractionLength(const G4Track& track, G4double, G4ForceCondition* condition) {
  *condition = NotForced;
  if (!(maxStep > 0.0)) return DBL_MAX;
  const G4VTouchable* touchable = track.GetTouchable();
  const G4VPhysicalVolume* volume = touchable ? touchable->GetVolume() : nullptr;
  if (!volume) return DBL_MAX;
  return volume->GetName() == "Absorber" ? maxStep : DBL_MAX;
}

G4VParticleChange* StepMax::PostStepDoIt(const G4Track& track, const G4Step&) {
  aParticleChange.Initialize(track);
  return &aParticleChange;
}

StepMaxMessenger::StepMaxMessenger(StepMax* stepMax)
    : fStepMax(stepMax), fStepMaxCmd(new G4UIcmdWithADoubleAndUnit("/testem/stepMax", this)) {
  fStepMaxCmd->SetGuidance("Set max allowed step length");
  fStepMaxCmd->SetParameterName("mxStep", false, false);
  fStepMaxCmd->SetRange("mxStep>0.");
  fStepMaxCmd->SetUnitCategory("Length");
}

StepMaxMessenger::~StepMaxMessenger() { delete fStepMaxCmd; }

void StepMaxMessenger::SetNewValue(G4UIcommand* command, G4String value) {
  if (command == fStepMaxCmd) fStepMax->SetMaxStep(G4UIcmdWithADoubleAndUnit::GetNewDoubleValue(value.c_str()));
}
