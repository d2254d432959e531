#pragma once

#include "G4UIcommand.hh"

class G4UIcmdWithABool : public G4UIcommand {
 public:
  G4UIcmdWithABool(const char* theCommandPath, G4UImessenger* theMessenger);
  static G4bool GetNewBoolValue(const char* paramString) { return ConvertToBool(paramString); }
  void SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault = false);
  void SetDefaultValue(G4bool defVal);
};
