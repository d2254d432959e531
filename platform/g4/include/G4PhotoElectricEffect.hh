// Photoelectric absorption: the photon stops and an electron of its energy starts along its direction.
#pragma once

#include "G4VEmProcess.hh"

class G4PhotoElectricEffect : public G4VEmProcess {
 public:
  explicit G4PhotoElectricEffect(const G4String& processName = "phot", G4ProcessType type = fElectromagnetic);
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;

 protected:
  G4double ComputeCrossSectionPerVolume(G4double energy, const G4Material* material) const override;
  G4bool HasCrossSection() const override { return true; }
};
