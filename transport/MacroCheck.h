// The check of a case macro before the toolkit runs it: the macro and every
// macro it executes or loops over must hold no shell command, and every
// command line must name a command the toolkit knows (the toolkit would
// otherwise stop the macro silently at that line and drop the rest).
//
// The toolkit resolves "{name}" aliases in a whole line before it looks at
// the command, so the check follows the aliases as the toolkit would set
// them ("/control/alias", the loop variables of "/control/loop" and
// "/control/foreach", "/control/getEnv", the arithmetic commands) and scans
// the resolved line; what it cannot resolve is refused.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct MacroFault {
  std::string file;
  int line = 0;
  std::string command;
  std::string problem;
};

// Whether a command path names an existing command.
using CommandExists = std::function<bool(const std::string&)>;

// What the toolkit keeps from one macro to the next: the aliases (without a
// value: one that only the running toolkit knows) and the macro search path.
struct MacroState {
  std::map<std::string, std::optional<std::string>> aliases;
  std::vector<std::string> searchDirs;
};

// The first fault in reading order, or none.
std::optional<MacroFault> CheckMacro(const std::string& path, const CommandExists& exists);
// The same, starting from and leaving the state of the macros run before.
std::optional<MacroFault> CheckMacro(const std::string& path, const CommandExists& exists, MacroState& state);

// "file:line: problem (command)", for the log and the run status.
std::string Describe(const MacroFault& f);
