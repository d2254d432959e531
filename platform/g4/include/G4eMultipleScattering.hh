// Multiple scattering of electrons and positrons.
#pragma once

#include "G4VMultipleScattering.hh"

class G4eMultipleScattering : public G4VMultipleScattering {
 public:
  explicit G4eMultipleScattering(const G4String& processName = "msc");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
};
