// Compton scattering (Klein-Nishina): an electron of the transferred energy starts along the photon direction; the
// scattered photon leaves untracked.
#pragma once

#include "G4VEmProcess.hh"

class G4ComptonScattering : public G4VEmProcess {
 public:
  explicit G4ComptonScattering(const G4String& processName = "compt", G4ProcessType type = fElectromagnetic);
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;

 protected:
  G4double ComputeCrossSectionPerVolume(G4double energy, const G4Material* material) const override;
  G4bool HasCrossSection() const override { return true; }
};
