// One parameter of a UI command: type ('b', 'i', 'l', 'd' or 's'), default,
// omittability, range expression and candidate list.
#pragma once

#include "globals.hh"

class G4UIparameter {
 public:
  G4UIparameter() = default;
  explicit G4UIparameter(char theType);
  G4UIparameter(const char* theName, char theType, G4bool theOmittable);
  virtual ~G4UIparameter() = default;

  // 0 when the value passes the type, range and candidate checks, else the
  // status code (without the parameter index).
  G4int CheckNewValue(const char* newValue);
  void List();

  void SetDefaultValue(const char* theDefaultValue) { defaultValue = theDefaultValue; }
  void SetDefaultValue(G4int theDefaultValue);
  void SetDefaultValue(G4long theDefaultValue);
  void SetDefaultValue(G4double theDefaultValue);
  // Makes the parameter a unit: the unit's category becomes the candidates.
  void SetDefaultUnit(const char* theDefaultUnit);
  const G4String& GetDefaultValue() const { return defaultValue; }
  char GetParameterType() const { return parameterType; }
  void SetParameterType(char theType) { parameterType = theType; }
  void SetParameterRange(const char* theRange) { parameterRange = theRange; }
  const G4String& GetParameterRange() const { return parameterRange; }
  void SetParameterName(const char* pName) { parameterName = pName; }
  const G4String& GetParameterName() const { return parameterName; }
  void SetParameterCandidates(const char* theString) { parameterCandidate = theString; }
  const G4String& GetParameterCandidates() const { return parameterCandidate; }
  void SetOmittable(G4bool om) { omittable = om; }
  G4bool IsOmittable() const { return omittable; }
  void SetCurrentAsDefault(G4bool val) { currentAsDefaultFlag = val; }
  G4bool GetCurrentAsDefault() const { return currentAsDefaultFlag; }
  void SetGuidance(const char* theGuidance) { parameterGuidance = theGuidance; }
  const G4String& GetParameterGuidance() const { return parameterGuidance; }

 private:
  G4String parameterName;
  G4String parameterGuidance;
  G4String defaultValue;
  G4String parameterRange;
  G4String parameterCandidate;
  char parameterType = '\0';
  G4bool omittable = false;
  G4bool currentAsDefaultFlag = false;
};
