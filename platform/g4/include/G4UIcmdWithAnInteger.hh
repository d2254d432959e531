#pragma once

#include "G4UIcommand.hh"

class G4UIcmdWithAnInteger : public G4UIcommand {
 public:
  G4UIcmdWithAnInteger(const char* theCommandPath, G4UImessenger* theMessenger);
  static G4int GetNewIntValue(const char* paramString);
  void SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault = false);
  void SetDefaultValue(G4int defVal);
};
