// A process that acts at rest (after the mean life) and after steps (after
// the mean free path).
#pragma once

#include "G4VProcess.hh"

class G4VRestDiscreteProcess : public G4VProcess {
 public:
  G4VRestDiscreteProcess(const G4String& aName, G4ProcessType aType = fNotDefined);
  G4VRestDiscreteProcess(G4VRestDiscreteProcess& right);
  ~G4VRestDiscreteProcess() override;
  G4VRestDiscreteProcess& operator=(const G4VRestDiscreteProcess&) = delete;

  G4double PostStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                G4ForceCondition* condition) override;
  G4VParticleChange* PostStepDoIt(const G4Track&, const G4Step&) override;
  G4double AtRestGetPhysicalInteractionLength(const G4Track& track, G4ForceCondition* condition) override;
  G4VParticleChange* AtRestDoIt(const G4Track&, const G4Step&) override;
  G4double AlongStepGetPhysicalInteractionLength(const G4Track&, G4double, G4double, G4double&,
                                                 G4GPILSelection*) override {
    return -1.0;
  }
  G4VParticleChange* AlongStepDoIt(const G4Track&, const G4Step&) override { return nullptr; }

 protected:
  virtual G4double GetMeanFreePath(const G4Track& aTrack, G4double previousStepSize, G4ForceCondition* condition) = 0;
  virtual G4double GetMeanLifeTime(const G4Track& aTrack, G4ForceCondition* condition) = 0;
};
