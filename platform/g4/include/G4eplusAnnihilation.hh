// Positron annihilation at rest into two photons of 0.511 MeV, back to back in a random direction; no annihilation in
// flight.
#pragma once

#include "G4VEmProcess.hh"

class G4eplusAnnihilation : public G4VEmProcess {
 public:
  explicit G4eplusAnnihilation(const G4String& name = "annihil");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
  G4double AtRestGetPhysicalInteractionLength(const G4Track& track, G4ForceCondition* condition) override;
  G4VParticleChange* AtRestDoIt(const G4Track& track, const G4Step& step) override;
};
