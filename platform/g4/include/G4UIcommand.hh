// A UI command: a path in the command tree, its parameters and the
// messenger that carries out its new values. A command enters the UI
// manager's tree when constructed and leaves it when destroyed.
#pragma once

#include <vector>

#include "G4ApplicationState.hh"
#include "G4ThreeVector.hh"
#include "G4UIparameter.hh"
#include "globals.hh"

class G4UImessenger;

class G4UIcommand {
 public:
  G4UIcommand() = default;
  G4UIcommand(const char* theCommandPath, G4UImessenger* theMessenger, G4bool tBB = true);
  virtual ~G4UIcommand();
  G4UIcommand(const G4UIcommand&) = delete;
  G4UIcommand& operator=(const G4UIcommand&) = delete;

  // Fills omitted parameters, checks every value and hands the completed
  // list to the messenger; returns a G4UIcommandStatus code (plus the index
  // of the failing parameter).
  virtual G4int DoIt(G4String parameterList);
  G4String GetCurrentValue();

  void AvailableForStates(G4ApplicationState s1);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3,
                          G4ApplicationState s4);
  void AvailableForStates(G4ApplicationState s1, G4ApplicationState s2, G4ApplicationState s3,
                          G4ApplicationState s4, G4ApplicationState s5);
  G4bool IsAvailable();
  virtual void List();

  static G4String ConvertToString(G4bool boolVal);
  static G4String ConvertToString(G4int intValue);
  static G4String ConvertToString(G4long longValue);
  static G4String ConvertToString(G4double doubleValue);
  static G4String ConvertToString(G4double doubleValue, const char* unitName);
  static G4String ConvertToString(const G4ThreeVector& vec);
  static G4String ConvertToString(const G4ThreeVector& vec, const char* unitName);
  static G4bool ConvertToBool(const char* st);
  static G4int ConvertToInt(const char* st);
  static G4long ConvertToLongInt(const char* st);
  static G4double ConvertToDouble(const char* st);
  static G4double ConvertToDimensionedDouble(const char* st);
  static G4ThreeVector ConvertTo3Vector(const char* st);
  static G4ThreeVector ConvertToDimensioned3Vector(const char* st);
  static G4double ValueOf(const char* unitName);
  static G4String CategoryOf(const char* unitName);
  static G4String UnitsList(const char* unitCategory);

  void SetRange(const char* rs) { rangeString = rs; }
  const G4String& GetRange() const { return rangeString; }
  std::size_t GetGuidanceEntries() const { return commandGuidance.size(); }
  const G4String& GetGuidanceLine(G4int i) const { return commandGuidance[i]; }
  const G4String& GetCommandPath() const { return commandPath; }
  const G4String& GetCommandName() const { return commandName; }
  std::size_t GetParameterEntries() const { return parameter.size(); }
  G4UIparameter* GetParameter(G4int i) const { return parameter[i]; }
  std::vector<G4UIparameter*>& GetParameterList() { return parameter; }
  void SetParameter(G4UIparameter* const newParameter) { parameter.push_back(newParameter); }
  void SetGuidance(const char* aGuidance) { commandGuidance.emplace_back(aGuidance); }
  void SetToBeBroadcasted(G4bool val) { toBeBroadcasted = val; }
  G4bool ToBeBroadcasted() const { return toBeBroadcasted; }
  G4UImessenger* GetMessenger() const { return messenger; }
  const std::vector<G4ApplicationState>* GetStateList() const { return &availabelStateList; }

  // A messenger reports that carrying out the new value failed; DoIt then
  // returns the code and the UI manager prints the description.
  void CommandFailed(G4int errCode, G4ExceptionDescription& ed);
  void CommandFailed(G4ExceptionDescription& ed) { CommandFailed(1, ed); }
  G4int IfCommandFailed() const { return commandFailureCode; }
  const G4String& GetFailureDescription() const { return failureDescription; }
  void ResetFailure() {
    commandFailureCode = 0;
    failureDescription.clear();
  }

 protected:
  // The command-level range check over all parameter values.
  G4int CheckNewValue(const std::vector<G4String>& values);
  G4bool toBeBroadcasted = false;
  G4UImessenger* messenger = nullptr;

 private:
  G4String commandPath;
  G4String commandName;
  G4String rangeString;
  std::vector<G4UIparameter*> parameter;
  std::vector<G4String> commandGuidance;
  std::vector<G4ApplicationState> availabelStateList;
  G4int commandFailureCode = 0;
  G4String failureDescription;
};
