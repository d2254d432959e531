#include "transport/MacroCheck.h"

#include <sstream>

#include "core/CaseLine.h"
#include "core/NumberWords.h"
#include "platform/g4/LoopCount.h"

namespace {

// Why the counter of a "/control/loop" line, read after the macro's name,
// makes a loop that cannot run; values an alias gives are known only when
// the line runs, where the toolkit holds them to the same rule.
std::string LoopFault(std::istringstream& words) {
  std::string name, w[3] = {"", "", "1"};
  words >> name >> w[0] >> w[1];
  words >> w[2];
  double v[3] = {0, 0, 1};
  for (int k = 0; k < 3; ++k) {
    if (w[k].find('{') != std::string::npos) return {};
    if (!tarrow::ParseNumber(w[k], v[k])) return "the loop's value \"" + w[k] + "\" is not a finite number";
  }
  const std::string why = g4standin::LoopCountFault(v[0], v[1], v[2]);
  return why.empty() ? why : "the loop is refused: " + why;
}

// Deeper nesting than this is taken for a macro that executes itself.
constexpr int kMaxDepth = 16;

std::optional<MacroFault> Check(const std::string& path, const CommandExists& exists, int depth,
                                const std::string& from, int fromLine) {
  if (depth > kMaxDepth) return MacroFault{from, fromLine, path, "macros nest deeper than 16 levels"};
  std::istringstream in;
  if (const tarrow::FileOpen opened = tarrow::OpenCaseStream(path, in); opened != tarrow::FileOpen::kRead)
    return MacroFault{from.empty() ? path : from, fromLine, path,
                      opened == tarrow::FileOpen::kMissing ? std::string("cannot open the macro")
                                                           : std::string("the macro ") + tarrow::FileOpenProblem(opened)};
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
      if (command == "/control/loop")
        if (std::string why = LoopFault(words); !why.empty()) return MacroFault{path, n, command, why};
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
