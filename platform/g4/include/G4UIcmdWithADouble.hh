#pragma once

#include "G4UIcommand.hh"

class G4UIcmdWithADouble : public G4UIcommand {
 public:
  G4UIcmdWithADouble(const char* theCommandPath, G4UImessenger* theMessenger);
  static G4double GetNewDoubleValue(const char* paramString) { return ConvertToDouble(paramString); }
  void SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault = false);
  void SetDefaultValue(G4double defVal);
};
