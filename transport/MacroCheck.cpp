#include "transport/MacroCheck.h"

#include <fstream>
#include <sstream>

namespace {

// Deeper nesting than this is taken for a macro that executes itself.
constexpr int kMaxDepth = 16;

std::optional<MacroFault> Check(const std::string& path, const CommandExists& exists, int depth,
                                const std::string& from, int fromLine) {
  if (depth > kMaxDepth) return MacroFault{from, fromLine, path, "macros nest deeper than 16 levels"};
  std::ifstream in(path);
  if (!in) return MacroFault{from.empty() ? path : from, fromLine, path, "cannot open the macro"};
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    std::istringstream words(line);
    std::string command;
    if (!(words >> command) || command[0] == '#') continue;
    if (command == "/control/shell") return MacroFault{path, n, command, "shell commands are not run from case macros"};
    // Alias references are resolved only when the toolkit runs the line.
    if (command.find('{') == std::string::npos && !exists(command))
      return MacroFault{path, n, command, "no such command"};
    if (command == "/control/execute" || command == "/control/loop" || command == "/control/foreach") {
      std::string nested;
      if (!(words >> nested)) return MacroFault{path, n, command, "no macro file named"};
      if (nested.find('{') != std::string::npos) continue;
      if (auto f = Check(nested, exists, depth + 1, path, n)) return f;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<MacroFault> CheckMacro(const std::string& path, const CommandExists& exists) {
  return Check(path, exists, 0, "", 0);
}

std::string Describe(const MacroFault& f) {
  return f.file + ":" + std::to_string(f.line) + ": " + f.problem + " (" + f.command + ")";
}
