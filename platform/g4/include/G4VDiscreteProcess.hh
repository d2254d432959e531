// A process that acts only after a step: its step proposal is the number
// of interaction lengths left times the mean free path.
#pragma once

#include "G4VProcess.hh"

class G4Material;

class G4VDiscreteProcess : public G4VProcess {
 public:
  G4VDiscreteProcess(const G4String& aName, G4ProcessType aType = fNotDefined);
  G4VDiscreteProcess(G4VDiscreteProcess& right);
  ~G4VDiscreteProcess() override;
  G4VDiscreteProcess& operator=(const G4VDiscreteProcess&) = delete;

  G4double PostStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                G4ForceCondition* condition) override;
  G4VParticleChange* PostStepDoIt(const G4Track&, const G4Step&) override;

  G4double AlongStepGetPhysicalInteractionLength(const G4Track&, G4double, G4double, G4double&,
                                                 G4GPILSelection*) override {
    return -1.0;
  }
  G4double AtRestGetPhysicalInteractionLength(const G4Track&, G4ForceCondition*) override { return -1.0; }
  G4VParticleChange* AtRestDoIt(const G4Track&, const G4Step&) override { return nullptr; }
  G4VParticleChange* AlongStepDoIt(const G4Track&, const G4Step&) override { return nullptr; }

  virtual G4double MinPrimaryEnergy(const G4ParticleDefinition*, const G4Material*) { return 0.0; }

 protected:
  virtual G4double GetMeanFreePath(const G4Track& aTrack, G4double previousStepSize, G4ForceCondition* condition) = 0;
};
