// A command with a number and its unit; the unit's category decides the
// accepted units, and GetNewDoubleValue gives the value in internal units.
#pragma once

#include "G4UIcommand.hh"

class G4UIcmdWithADoubleAndUnit : public G4UIcommand {
 public:
  G4UIcmdWithADoubleAndUnit(const char* theCommandPath, G4UImessenger* theMessenger);
  static G4double GetNewDoubleValue(const char* paramString);
  static G4double GetNewDoubleRawValue(const char* paramString);
  static G4double GetNewUnitValue(const char* paramString);
  G4String ConvertToStringWithBestUnit(G4double val);
  G4String ConvertToStringWithDefaultUnit(G4double val);
  void SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault = false);
  void SetDefaultValue(G4double defVal);
  void SetUnitCategory(const char* unitCategory);
  void SetUnitCandidates(const char* candidateList);
  void SetDefaultUnit(const char* defUnit);
};
