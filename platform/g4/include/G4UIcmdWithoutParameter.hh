#pragma once

#include "G4UIcommand.hh"

class G4UIcmdWithoutParameter : public G4UIcommand {
 public:
  G4UIcmdWithoutParameter(const char* theCommandPath, G4UImessenger* theMessenger);
};
