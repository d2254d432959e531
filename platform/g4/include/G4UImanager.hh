// The UI manager: the command tree, aliases and macro files.
//
// ApplyCommand returns a G4UIcommandStatus code and prints why a command was
// refused on G4cerr. A macro stops at its first failing command ("Batch is
// interrupted") and the /control/execute or /control/loop that ran it returns
// that command's code. There is no shell escape: /control/shell and
// /control/getEnv are not commands of this layer.
#pragma once

#include <map>
#include <vector>

#include "G4UIcommand.hh"
#include "globals.hh"

class G4UIcontrolMessenger;

class G4UImanager {
 public:
  static G4UImanager* GetUIpointer();
  static G4UImanager* GetMasterUIpointer() { return GetUIpointer(); }

  G4int ApplyCommand(const char* aCommand);
  G4int ApplyCommand(const G4String& aCommand) { return ApplyCommand(aCommand.c_str()); }
  void ExecuteMacroFile(const char* fileName);
  void Loop(const char* macroFile, const char* variableName, G4double initialValue, G4double finalValue,
            G4double stepSize = 1.0);
  void SetAlias(const char* aliasLine);
  void RemoveAlias(const char* aliasName);
  // Replaces every {name} by its alias value; an unknown alias leaves the
  // result empty and makes ApplyCommand return fAliasNotFound.
  G4String SolveAlias(const char* aCmd);
  G4String GetCurrentValues(const char* aCommand);
  G4UIcommand* FindCommand(const char* aCommand);
  G4UIcommand* FindCommand(const G4String& aCommand);

  void AddNewCommand(G4UIcommand* newCommand);
  void RemoveCommand(G4UIcommand* aCommand);

  void SetVerboseLevel(G4int val) { verboseLevel = val; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  // Code of the last macro file run (0 when all its commands succeeded).
  G4int GetLastReturnCode() const { return lastRC; }

 private:
  G4UImanager();
  G4int RunMacro(const G4String& fileName);

  std::map<G4String, G4UIcommand*> commands;
  std::map<G4String, G4String> aliases;
  G4UIcontrolMessenger* controlMessenger = nullptr;
  G4int verboseLevel = 0;
  G4int lastRC = 0;
  G4int macroDepth = 0;
};
