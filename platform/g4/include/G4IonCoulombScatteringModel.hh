// Single Coulomb scattering of ions. A shell of the bundled model set.
#pragma once

#include "G4VEmModel.hh"

class G4IonCoulombScatteringModel : public G4VEmModel {
 public:
  explicit G4IonCoulombScatteringModel(const G4String& nam = "IonCoulombScattering");
};
