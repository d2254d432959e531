// Multiple scattering of hadrons and ions.
#pragma once

#include "G4VMultipleScattering.hh"

class G4hMultipleScattering : public G4VMultipleScattering {
 public:
  explicit G4hMultipleScattering(const G4String& processName = "msc");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;
};
