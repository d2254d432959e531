// Ionisation of muons: Bethe formula with the low-energy proton fit at the same velocity.
#pragma once

#include "G4VEnergyLossProcess.hh"

class G4MuIonisation : public G4VEnergyLossProcess {
 public:
  explicit G4MuIonisation(const G4String& name = "muIoni");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
};
