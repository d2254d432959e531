// The step limiter: caps the steps of charged particles inside the volume
// named "Absorber" at the length that "/testem/stepMax" sets (no cap until
// then).
#pragma once

#include <cfloat>

#include "G4UImessenger.hh"
#include "G4VDiscreteProcess.hh"

class G4UIcmdWithADoubleAndUnit;
class StepMaxMessenger;

class StepMax : public G4VDiscreteProcess {
 public:
  explicit StepMax(const G4String& processName = "UserStepMax");
  ~StepMax() override;

  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;
  G4double PostStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                G4ForceCondition* condition) override;
  // Charged particles.
  G4bool IsApplicable(const G4ParticleDefinition& particle) override;
  // Zero, negative or NaN: no cap.
  void SetMaxStep(G4double step) { maxStep = step; }
  G4double GetMaxStep() const { return maxStep; }

 protected:
  G4double GetMeanFreePath(const G4Track&, G4double, G4ForceCondition*) override { return 0.0; }

 private:
  G4double maxStep = DBL_MAX;
  StepMaxMessenger* messenger;
};

class StepMaxMessenger : public G4UImessenger {
 public:
  explicit StepMaxMessenger(StepMax* stepMax);
  ~StepMaxMessenger() override;
  void SetNewValue(G4UIcommand* command, G4String value) override;

 private:
  StepMax* fStepMax;
  G4UIcmdWithADoubleAndUnit* fStepMaxCmd;
};
