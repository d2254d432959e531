// Bremsstrahlung of electrons and positrons: its energy loss is part of the ionisation tables (radiated energy leaves
// the material untracked).
#pragma once

#include "G4VEnergyLossProcess.hh"

class G4eBremsstrahlung : public G4VEnergyLossProcess {
 public:
  explicit G4eBremsstrahlung(const G4String& name = "eBrem");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;

 protected:
  G4bool IsContinuousLoss() const override { return false; }
};
