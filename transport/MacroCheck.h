// The check of a case macro before the toolkit runs it: the macro and every
// macro it executes or loops over must hold no shell command, and every
// command line must name a command the toolkit knows (the toolkit would
// otherwise stop the macro silently at that line and drop the rest).
#pragma once

#include <functional>
#include <optional>
#include <string>

struct MacroFault {
  std::string file;
  int line = 0;
  std::string command;
  std::string problem;
};

// Whether a command path names an existing command.
using CommandExists = std::function<bool(const std::string&)>;

// The first fault in reading order, or none.
std::optional<MacroFault> CheckMacro(const std::string& path, const CommandExists& exists);

// "file:line: problem (command)", for the log and the run status.
std::string Describe(const MacroFault& f);
