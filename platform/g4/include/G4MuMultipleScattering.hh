// Multiple scattering of muons.
#pragma once

#include "G4VMultipleScattering.hh"

class G4MuMultipleScattering : public G4VMultipleScattering {
 public:
  explicit G4MuMultipleScattering(const G4String& processName = "muMsc");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
};
