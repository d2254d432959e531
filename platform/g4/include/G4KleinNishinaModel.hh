// Klein-Nishina Compton model. A shell of the bundled model set.
#pragma once

#include "G4VEmModel.hh"

class G4KleinNishinaModel : public G4VEmModel {
 public:
  explicit G4KleinNishinaModel(const G4String& nam = "KleinNishina");
};
