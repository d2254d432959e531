// Ionisation of charged hadrons: Bethe formula with the low-energy proton fit at the same velocity.
#pragma once

#include "G4VEnergyLossProcess.hh"

class G4hIonisation : public G4VEnergyLossProcess {
 public:
  explicit G4hIonisation(const G4String& name = "hIoni");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
};
