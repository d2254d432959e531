/*
 * Keeps the table of commands by path and runs command lines against it, whether they come from a
 * caller or a macro file. ApplyCommand resolves aliases, finds the command, checks the application
 * state, calls DoIt and prints why a command was refused. Macro lines go through ApplyCommand too,
 * so /control/execute and /control/loop re-enter the manager from inside a running command. Their
 * outcome travels back through lastRC, which the control messenger turns into a failure of its own
 * command, so an error stops the enclosing macros as well.
 */
#include "G4UImanager.hh"

#include <sstream>

#include "platform/files/CheckedFile.h"
#include "platform/g4/LoopCount.h"

#include "G4UIcmdWithAString.hh"
#include "G4UIcmdWithAnInteger.hh"
#include "G4UIcommandStatus.hh"
#include "G4UIdirectory.hh"
#include "G4UImessenger.hh"
#include "UItext.hh"

// The /control/ commands.
class G4UIcontrolMessenger : public G4UImessenger {
 public:
  explicit G4UIcontrolMessenger(G4UImanager* ui) : fUI(ui) {
    fDir = new G4UIdirectory("/control/", false);
    fDir->SetGuidance("UI control commands.");
    fExecute = new G4UIcmdWithAString("/control/execute", this);
    fExecute->SetGuidance("Execute a macro file.");
    fExecute->SetParameterName("fileName", false);
    fLoop = new G4UIcommand("/control/loop", this);
    fLoop->SetGuidance("Execute a macro file more than once, with the loop counter as an alias.");
    fLoop->SetParameter(new G4UIparameter("macroFile", 's', false));
    fLoop->SetParameter(new G4UIparameter("counterName", 's', false));
    // Start, end and step are doubles, so a loop may use fractional steps.
    fLoop->SetParameter(new G4UIparameter("initialValue", 'd', false));
    fLoop->SetParameter(new G4UIparameter("finalValue", 'd', false));
    auto* step = new G4UIparameter("stepSize", 'd', true);
    step->SetDefaultValue(1.0);
    // The name in the expression must match the parameter's name. A step of 0 is refused here
    // before the loop is reached.
    step->SetParameterRange("stepSize != 0");
    fLoop->SetParameter(step);
    fAlias = new G4UIcommand("/control/alias", this);
    fAlias->SetGuidance("Set an alias, referred to as {name} in later commands.");
    fAlias->SetParameter(new G4UIparameter("aliasName", 's', false));
    // As the last parameter of type 's' it takes the rest of the line, so the value may contain
    // blanks.
    fAlias->SetParameter(new G4UIparameter("aliasValue", 's', false));
    fVerbose = new G4UIcmdWithAnInteger("/control/verbose", this);
    fVerbose->SetGuidance("Echo applied commands (1) and also macro comments (2).");
    fVerbose->SetParameterName("switch", true);
    // Entering /control/verbose without a number therefore selects level 2, not the current level.
    fVerbose->SetDefaultValue(2);
    fVerbose->GetParameter(0)->SetParameterRange("switch >= 0 && switch <= 2");
  }
  ~G4UIcontrolMessenger() override {
    delete fVerbose;
    delete fAlias;
    delete fLoop;
    delete fExecute;
    delete fDir;
  }
  void SetNewValue(G4UIcommand* command, G4String newValue) override {
    if (command == fExecute) {
      fUI->ExecuteMacroFile(newValue.c_str());
      Report(command, "macro file <" + newValue + "> failed");
    } else if (command == fLoop) {
      // DoIt has filled in an omitted step, so the fifth word is present: "run.mac i 1 3" arrives
      // as "run.mac i 1 3 1".
      const auto w = g4standin::SplitWords(newValue);
      fUI->Loop(w[0].c_str(), w[1].c_str(), G4UIcommand::ConvertToDouble(w[2].c_str()),
                G4UIcommand::ConvertToDouble(w[3].c_str()), G4UIcommand::ConvertToDouble(w[4].c_str()));
      Report(command, "loop over macro file <" + w[0] + "> failed");
    } else if (command == fAlias) {
      fUI->SetAlias(newValue.c_str());
    } else if (command == fVerbose) {
      fUI->SetVerboseLevel(G4UIcommand::ConvertToInt(newValue.c_str()));
    }
  }
  G4String GetCurrentValue(G4UIcommand* command) override {
    return command == fVerbose ? G4UIcommand::ConvertToString(fUI->GetVerboseLevel()) : G4String();
  }

 private:
  // Copies a failed macro result into the command, so that DoIt returns it and the calling macro
  // stops too. It has to run directly after the macro, because lastRC is shared by all macro runs.
  void Report(G4UIcommand* command, const G4String& what) {
    if (fUI->GetLastReturnCode() == fCommandSucceeded) return;
    G4ExceptionDescription ed;
    ed << what;
    command->CommandFailed(fUI->GetLastReturnCode(), ed);
  }
  // The manager is only referred to; the commands below are owned and deleted by the destructor.
  G4UImanager* fUI;
  G4UIdirectory* fDir;
  G4UIcmdWithAString* fExecute;
  G4UIcommand* fLoop;
  G4UIcommand* fAlias;
  G4UIcmdWithAnInteger* fVerbose;
};

G4UImanager* G4UImanager::GetUIpointer() {
  // Never destroyed: commands owned by other singletons deregister at exit.
  static G4UImanager* instance = nullptr;
  if (!instance) {
    // The instance must be stored before the messenger is built: the messenger's commands call
    // GetUIpointer while registering, and with a null instance that would recurse without end.
    instance = new G4UImanager;
    instance->controlMessenger = new G4UIcontrolMessenger(instance);
  }
  return instance;
}

G4UImanager::G4UImanager() = default;

void G4UImanager::AddNewCommand(G4UIcommand* newCommand) {
  // On a duplicate path emplace keeps the first command, and the second can't be reached by path.
  // Adding the same object twice is silent. The table does not own the commands.
  auto [it, added] = commands.emplace(newCommand->GetCommandPath(), newCommand);
  if (!added && it->second != newCommand)
    G4cerr << "G4UImanager: command <" << newCommand->GetCommandPath()
           << "> already exists; the new one is not added." << G4endl;
}

void G4UImanager::RemoveCommand(G4UIcommand* aCommand) {
  auto it = commands.find(aCommand->GetCommandPath());
  // The pointer is compared as well as the path, so destroying a rejected duplicate does not
  // remove the command that holds the path.
  if (it != commands.end() && it->second == aCommand) commands.erase(it);
}

G4UIcommand* G4UImanager::FindCommand(const G4String& aCommand) { return FindCommand(aCommand.c_str()); }

G4UIcommand* G4UImanager::FindCommand(const char* aCommand) {
  // Only the text up to the first blank counts, so a whole line such as "/control/verbose 1" finds
  // its command.
  const G4String path = g4standin::Trim(aCommand).substr(0, G4String(g4standin::Trim(aCommand)).find(' '));
  auto it = commands.find(path);
  return it == commands.end() ? nullptr : it->second;
}

void G4UImanager::SetAlias(const char* aliasLine) {
  const G4String line = g4standin::Trim(aliasLine);
  const auto blank = line.find(' ');
  const G4String name = line.substr(0, blank);
  G4String value = blank == G4String::npos ? G4String() : G4String(g4standin::Trim(line.substr(blank)));
  // One pair of enclosing quotes is dropped. The size test keeps a lone quote, which is both front
  // and back, from making size() - 2 wrap around.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  // An existing alias of that name is overwritten.
  aliases[name] = value;
}

void G4UImanager::RemoveAlias(const char* aliasName) { aliases.erase(g4standin::Trim(aliasName)); }

G4String G4UImanager::SolveAlias(const char* aCmd) {
  G4String s = aCmd;
  // Each pass replaces the innermost {name}; aliases may hold aliases.
  for (int pass = 0; pass < 100; ++pass) {
    const auto close = s.find('}');
    if (close == G4String::npos) return s;
    // The last "{" before the first "}" gives the innermost pair. With n as 2 and file2 as
    // run.mac, "{file{n}}" becomes "{file2}" and then "run.mac".
    const auto open = s.rfind('{', close);
    if (open == G4String::npos) return s;
    const G4String name = s.substr(open + 1, close - open - 1);
    auto it = aliases.find(name);
    if (it == aliases.end()) {
      G4cerr << "Alias <" << name << "> not found -- command ignored" << G4endl;
      return "";
    }
    s.replace(open, close - open + 1, it->second);
  }
  // Reached when an alias refers back to itself; the pass limit is what ends such a loop.
  G4cerr << "Alias substitution does not end in <" << aCmd << "> -- command ignored" << G4endl;
  return "";
}

G4String G4UImanager::GetCurrentValues(const char* aCommand) {
  G4UIcommand* c = FindCommand(aCommand);
  return c ? c->GetCurrentValue() : G4String();
}

G4int G4UImanager::ApplyCommand(const char* aCmd) {
  const G4String raw = g4standin::Trim(aCmd);
  const G4String command = g4standin::Trim(SolveAlias(raw.c_str()));
  // SolveAlias signals failure with an empty string, so a line that had text before but none now
  // is reported as an alias error, while a blank line is a success.
  if (command.empty()) return raw.empty() ? fCommandSucceeded : fAliasNotFound;
  if (verboseLevel > 0) G4cout << command << G4endl;
  const auto blank = command.find(' ');
  const G4String path = command.substr(0, blank);
  const G4String params = blank == G4String::npos ? G4String() : G4String(g4standin::Trim(command.substr(blank)));
  G4UIcommand* target = FindCommand(path.c_str());
  if (!target) {
    G4cerr << "command <" << path << "> not found" << G4endl;
    return fCommandNotFound;
  }
  if (!target->IsAvailable()) {
    G4cerr << "illegal application state -- command <" << path << "> refused" << G4endl;
    return fIllegalApplicationState;
  }
  const G4int rc = target->DoIt(params);
  if (rc == fCommandSucceeded) return rc;
  // A failure declared by the messenger brings its own text, and its code is not split into base
  // and index.
  if (target->IfCommandFailed()) {
    G4cerr << target->GetFailureDescription() << G4endl;
    return rc;
  }
  // Undoes the sum made in DoIt, which needs base codes that are multiples of 100. A step of 0 for
  // /control/loop arrives as fParameterOutOfRange + 4, giving index 4 and the name stepSize.
  const G4int index = rc % 100;
  // The bound check covers codes that carry no index, which may come from a command without
  // parameters.
  const G4String which = index < static_cast<G4int>(target->GetParameterEntries())
                             ? G4String(target->GetParameter(index)->GetParameterName())
                             : G4String();
  switch (rc - index) {
    case fParameterOutOfRange:
      G4cerr << "Parameter is out of range (index " << index << ", " << which << ") in <" << command << ">"
             << G4endl;
      break;
    case fParameterUnreadable:
      G4cerr << "Parameter is wrong type and/or is not omittable (index " << index << ", " << which << ") in <"
             << command << ">" << G4endl;
      break;
    case fParameterOutOfCandidates:
      G4cerr << "Parameter is out of candidate list (index " << index << ", " << which << ") in <" << command
             << ">\nCandidates : " << target->GetParameter(index)->GetParameterCandidates() << G4endl;
      break;
    default: break;
  }
  return rc;
}

G4int G4UImanager::RunMacro(const G4String& fileName) {
  std::string text;
  if (const tarrow::FileOpen opened = tarrow::ReadRegularFile(fileName, text); opened != tarrow::FileOpen::kRead) {
    G4cerr << "ERROR: Can not open a macro file <" << fileName << ">: it " << tarrow::FileOpenProblem(opened) << "."
           << G4endl;
    return fParameterUnreadable;
  }
  // The file has been read completely, so editing it while it runs does not change this run.
  std::istringstream in(text);
  // Stops a macro that executes itself, directly or through others, before the call stack runs
  // out. The test precedes the increment, so returning here leaves the count balanced.
  if (macroDepth > 50) {
    G4cerr << "ERROR: macro files nested more than 50 deep at <" << fileName << ">." << G4endl;
    return fParameterOutOfRange;
  }
  ++macroDepth;
  G4int rc = fCommandSucceeded;
  G4int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    const G4String cmd = g4standin::Trim(line);
    if (cmd.empty()) continue;
    if (cmd[0] == '#') {
      if (verboseLevel == 2) G4cout << cmd << G4endl;
      continue;
    }
    // Ends this macro only, and with success, since a failed command would already have left the
    // loop.
    if (cmd == "exit") break;
    rc = ApplyCommand(cmd);
    if (rc != fCommandSucceeded) {
      G4cerr << "***** Command <" << cmd << "> of " << fileName << ":" << lineNo << " failed (" << rc
             << "). Batch is interrupted!! *****" << G4endl;
      break;
    }
  }
  // The loop is left by break and not by return, so that this decrement is reached after a failure
  // as well.
  --macroDepth;
  return rc;
}

// Assigned after the run, so the result of this file replaces whatever nested macros left in
// lastRC.
void G4UImanager::ExecuteMacroFile(const char* fileName) { lastRC = RunMacro(g4standin::Trim(fileName)); }

void G4UImanager::Loop(const char* macroFile, const char* variableName, G4double initialValue, G4double finalValue,
                       G4double stepSize) {
  // A loop that makes no pass ends with this value.
  lastRC = fCommandSucceeded;
  if (const std::string why = g4standin::LoopCountFault(initialValue, finalValue, stepSize); !why.empty()) {
    G4cerr << "ERROR: /control/loop over <" << macroFile << ">: " << why << "." << G4endl;
    lastRC = fParameterOutOfRange;
    return;
  }
  // The sign of the step gives the direction and the end value is included: 1 to 3 by 1 runs 1, 2,
  // 3, and 3 to 1 by -1 runs 3, 2, 1.
  for (G4double d = initialValue; stepSize > 0 ? d <= finalValue : d >= finalValue; d += stepSize) {
    std::ostringstream os;
    // The default stream format writes 2.0 as "2", so the alias can also serve as an integer
    // parameter.
    os << d;
    // Set anew before each pass, so a macro that changes the alias does not disturb the count. The
    // last value remains defined after the loop.
    SetAlias((G4String(variableName) + " " + os.str()).c_str());
    lastRC = RunMacro(g4standin::Trim(macroFile));
    if (lastRC != fCommandSucceeded) {
      G4cerr << "Loop aborted due to a command execution error." << G4endl;
      return;
    }
  }
}
