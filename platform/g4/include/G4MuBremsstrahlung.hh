// Bremsstrahlung of muons: not modelled (no effect).
#pragma once

#include "G4VEnergyLossProcess.hh"

class G4MuBremsstrahlung : public G4VEnergyLossProcess {
 public:
  explicit G4MuBremsstrahlung(const G4String& processName = "muBrems");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;

 protected:
  G4bool IsContinuousLoss() const override { return false; }
};
