// The ICRU 73 parametrised ion stopping model. A shell of the bundled model
// set, whose ion stopping is proton stopping at the same velocity times the
// squared effective charge.
#pragma once

#include "G4VEmModel.hh"

class G4IonParametrisedLossModel : public G4VEmModel {
 public:
  explicit G4IonParametrisedLossModel(const G4ParticleDefinition* particle = nullptr,
                                      const G4String& name = "ParamICRU73");
};
