// Single Coulomb scattering of electrons. A shell of the bundled model set.
#pragma once

#include "G4VEmModel.hh"

class G4eCoulombScatteringModel : public G4VEmModel {
 public:
  explicit G4eCoulombScatteringModel(G4bool combined = true);
};
