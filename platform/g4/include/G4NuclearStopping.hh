// Nuclear stopping: an along-step process without effect in the bundled
// model set (non-ionising loss comes from the application's own processes).
#pragma once

#include "G4ParticleChangeForLoss.hh"
#include "G4VEmProcess.hh"

class G4NuclearStopping : public G4VEmProcess {
 public:
  explicit G4NuclearStopping(const G4String& processName = "nuclearStopping");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
  G4double AlongStepGetPhysicalInteractionLength(const G4Track&, G4double, G4double, G4double&,
                                                 G4GPILSelection* selection) override;
  G4VParticleChange* AlongStepDoIt(const G4Track& track, const G4Step& step) override;

 private:
  G4ParticleChangeForLoss fLossChange;
};
