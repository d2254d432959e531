// Pair production: an electron and a positron share the kinetic energy (uniformly drawn split) along the photon
// direction.
#pragma once

#include "G4VEmProcess.hh"

class G4GammaConversion : public G4VEmProcess {
 public:
  explicit G4GammaConversion(const G4String& processName = "conv", G4ProcessType type = fElectromagnetic);
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;

 protected:
  G4double ComputeCrossSectionPerVolume(G4double energy, const G4Material* material) const override;
  G4bool HasCrossSection() const override { return true; }
};
