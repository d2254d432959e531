// Ionisation of electrons and positrons: collision stopping of ICRU Report 37.
#pragma once

#include "G4VEnergyLossProcess.hh"

class G4eIonisation : public G4VEnergyLossProcess {
 public:
  explicit G4eIonisation(const G4String& name = "eIoni");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
};
