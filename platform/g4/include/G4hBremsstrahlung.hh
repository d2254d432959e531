// Bremsstrahlung of hadrons: not modelled (no effect).
#pragma once

#include "G4VEnergyLossProcess.hh"

class G4hBremsstrahlung : public G4VEnergyLossProcess {
 public:
  explicit G4hBremsstrahlung(const G4String& processName = "hBrems");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;

 protected:
  G4bool IsContinuousLoss() const override { return false; }
};
