// Coulomb scattering, carried out as the model set's Highland deflection over each step (the process acts after every
// step and never limits one).
#pragma once

#include "G4VEmProcess.hh"

class G4CoulombScattering : public G4VEmProcess {
 public:
  explicit G4CoulombScattering(const G4String& name = "CoulombScat");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;

 protected:
  G4double GetMeanFreePath(const G4Track& track, G4double previousStepSize, G4ForceCondition* condition) override;
};
