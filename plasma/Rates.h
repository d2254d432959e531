// Collision and reaction rates member of the root object (ReadNew::Rates).
#pragma once

#include <vector>

#include "linalg/ParVector.h"

namespace tarrow {

class Rates {
 public:
  // ---- read by the field solver's conductivity update ----
  bool scatteringOn = false;           // "durava.scattering.rates" is in use
  bool fluidScattering = false;        // some scattering rate has a fluid reactant
  bool analyticFluidReactant = false;  // some ionisation rate has a fluid reactant
  // Per species: charged, with an elastic rate on a neutral partner.
  std::vector<bool> picNeutralElastic, fluidNeutralElastic;
  // Collision frequencies (1/s): per particle species on the element layout,
  // per fluid species on the node layout.
  std::vector<parvector<double>> picCollisionFrequency, fluidCollisionFrequency;

  void RatesFirst() {}
};

}  // namespace tarrow
