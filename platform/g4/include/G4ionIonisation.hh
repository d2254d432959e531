// Ionisation of ions: proton stopping at the same velocity times the squared effective charge.
#pragma once

#include "G4VEnergyLossProcess.hh"

class G4ionIonisation : public G4VEnergyLossProcess {
 public:
  explicit G4ionIonisation(const G4String& name = "ionIoni");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
};
