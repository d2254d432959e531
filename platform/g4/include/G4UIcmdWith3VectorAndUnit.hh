// Three numbers and a unit; GetNew3VectorValue gives internal units.
#pragma once

#include "G4UIcommand.hh"

class G4UIcmdWith3VectorAndUnit : public G4UIcommand {
 public:
  G4UIcmdWith3VectorAndUnit(const char* theCommandPath, G4UImessenger* theMessenger);
  static G4ThreeVector GetNew3VectorValue(const char* paramString) { return ConvertToDimensioned3Vector(paramString); }
  void SetParameterName(const char* theNameX, const char* theNameY, const char* theNameZ, G4bool omittable,
                        G4bool currentAsDefault = false);
  void SetDefaultValue(const G4ThreeVector& defVal);
  void SetUnitCategory(const char* unitCategory);
  void SetUnitCandidates(const char* candidateList);
  void SetDefaultUnit(const char* defUnit);
};
