// Single Coulomb scattering of electrons without screening tables. A shell of the bundled model set.
#pragma once

#include "G4VEmModel.hh"

class G4eSingleCoulombScatteringModel : public G4VEmModel {
 public:
  explicit G4eSingleCoulombScatteringModel(const G4String& nam = "eSingleCoulombScat");
};
