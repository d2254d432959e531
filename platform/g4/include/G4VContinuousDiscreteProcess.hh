// A process that acts along the step and after it: GetContinuousStepLimit
// proposes the along-step limit, GetMeanFreePath the post-step one.
#pragma once

#include "G4VProcess.hh"

class G4VContinuousDiscreteProcess : public G4VProcess {
 public:
  G4VContinuousDiscreteProcess(const G4String& aName, G4ProcessType aType = fNotDefined);
  G4VContinuousDiscreteProcess(G4VContinuousDiscreteProcess& right);
  ~G4VContinuousDiscreteProcess() override;
  G4VContinuousDiscreteProcess& operator=(const G4VContinuousDiscreteProcess&) = delete;

  G4double PostStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                G4ForceCondition* condition) override;
  G4VParticleChange* PostStepDoIt(const G4Track&, const G4Step&) override;
  G4double AlongStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                 G4double currentMinimumStep, G4double& currentSafety,
                                                 G4GPILSelection* selection) override;
  G4VParticleChange* AlongStepDoIt(const G4Track&, const G4Step&) override { return pParticleChange; }
  G4double AtRestGetPhysicalInteractionLength(const G4Track&, G4ForceCondition*) override { return -1.0; }
  G4VParticleChange* AtRestDoIt(const G4Track&, const G4Step&) override { return nullptr; }

 protected:
  virtual G4double GetMeanFreePath(const G4Track& aTrack, G4double previousStepSize, G4ForceCondition* condition) = 0;
  virtual G4double GetContinuousStepLimit(const G4Track& aTrack, G4double previousStepSize, G4double currentMinimumStep,
                                          G4double& currentSafety) = 0;
  void SetGPILSelection(G4GPILSelection selection) { valueGPILSelection = selection; }
  G4GPILSelection GetGPILSelection() const { return valueGPILSelection; }

 private:
  G4GPILSelection valueGPILSelection = CandidateForSelection;
};
