// Single Coulomb scattering of hadrons. A shell of the bundled model set.
#pragma once

#include "G4VEmModel.hh"

class G4hCoulombScatteringModel : public G4VEmModel {
 public:
  explicit G4hCoulombScatteringModel(G4bool combined = true);
};
