// Decay of unstable particles. The bundled layer makes no decays: the
// process never acts (said once on the log).
#pragma once

#include "G4VRestDiscreteProcess.hh"

class G4Decay : public G4VRestDiscreteProcess {
 public:
  explicit G4Decay(const G4String& processName = "Decay");
  ~G4Decay() override;
  // Particles with a positive mass and lifetime.
  G4bool IsApplicable(const G4ParticleDefinition& particle) override;

 protected:
  G4double GetMeanFreePath(const G4Track&, G4double, G4ForceCondition* condition) override;
  G4double GetMeanLifeTime(const G4Track&, G4ForceCondition* condition) override;
};
