#include "transport/MacroCheck.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "core/CaseLine.h"
#include "core/NumberWords.h"
#include "platform/g4/LoopCount.h"

namespace {

// Deeper nesting than this is taken for a macro that executes itself.
constexpr int kMaxDepth = 16;
// Loops multiply the commands to check; a tree that runs more is refused
// rather than checked for minutes.
constexpr long kMaxCommands = 2000000;
// Substitutions in one line: more means aliases that expand without end.
constexpr int kMaxSubstitutions = 1000;

std::string Strip(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A value in double quotes loses them (the closing one may be missing).
std::string Unquote(const std::string& v) {
  if (v.empty() || v[0] != '"') return v;
  return v.back() == '"' && v.size() > 1 ? v.substr(1, v.size() - 2) : v.substr(1);
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The words from `from` on, joined by single spaces.
std::string Rest(const std::vector<std::string>& w, std::size_t from) {
  std::string r;
  for (std::size_t i = from; i < w.size(); ++i) r += (r.empty() ? "" : " ") + w[i];
  return r;
}

// A macro line's words as the toolkit's batch reader splits them: quoted
// strings stay whole, a word that begins with '#' ends the line.
std::vector<std::string> BatchWords(const std::string& s) {
  std::vector<std::string> tokens;
  std::size_t pos0 = s.find_first_not_of(' ');
  while (pos0 != std::string::npos) {
    std::size_t pos = s.find(' ', pos0);
    if (s[pos0] == '"' || s[pos0] == '\'') {
      pos = s.find(s[pos0], pos0 + 1);
      if (pos != std::string::npos) ++pos;
    }
    tokens.push_back(s.substr(pos0, pos == std::string::npos ? std::string::npos : pos - pos0));
    pos0 = pos == std::string::npos ? pos : s.find_first_not_of(' ', pos);
  }
  return tokens;
}

std::string Number(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

double ToDouble(const std::string& s) {
  std::istringstream in(s);
  double v = 0.0;
  in >> v;
  return v;
}

class Checker {
 public:
  Checker(const CommandExists& exists, MacroState& state) : exists_(exists), state_(state) {}

  std::optional<MacroFault> File(const std::string& path, int depth, const std::string& from, int fromLine);

 private:
  std::optional<MacroFault> Command(const std::string& text, const std::string& file, int line, int depth);
  std::optional<MacroFault> Resolve(const std::string& text, std::string& out, const std::string& file,
                                    int line) const;
  std::optional<MacroFault> Loop(const std::string& macro, const std::string& variable,
                                 const std::vector<std::string>& values, const std::string& file, int line,
                                 int depth);
  std::string FindMacroPath(const std::string& name) const;
  void SetAlias(const std::string& line);

  const CommandExists& exists_;
  MacroState& state_;
  long commands_ = 0;
};

std::optional<MacroFault> Checker::File(const std::string& path, int depth, const std::string& from,
                                        int fromLine) {
  if (depth > kMaxDepth) return MacroFault{from, fromLine, path, "macros nest deeper than 16 levels"};
  std::istringstream in;
  if (const tarrow::FileOpen opened = tarrow::OpenCaseStream(path, in); opened != tarrow::FileOpen::kRead)
    return MacroFault{from.empty() ? path : from, fromLine, path,
                      opened == tarrow::FileOpen::kMissing ? std::string("cannot open the macro")
                                                           : std::string("the macro ") + tarrow::FileOpenProblem(opened)};
  int n = 0, start = 0;
  std::string command;
  bool continued = false;
  for (std::string line; std::getline(in, line);) {
    ++n;
    for (char& c : line)
      if (c == '\t') c = ' ';
    line = Strip(line);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (!continued && line.empty()) continue;
    if (!continued) start = n;
    // A comment line ends a continued command unrun, as in the toolkit.
    if (!line.empty() && line[0] == '#') {
      command.clear();
      continued = false;
      continue;
    }
    continued = false;
    const std::vector<std::string> tokens = BatchWords(line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i][0] == '#') break;
      // "\" or "_" joins the next line to this command.
      if (tokens[i] == "\\" || tokens[i] == "_") {
        continued = true;
        break;
      }
      command += tokens[i] + " ";
    }
    if (continued) continue;
    command = Strip(command);
    if (command.empty()) continue;
    if (auto f = Command(command, path, start, depth)) return f;
    command.clear();
  }
  command = Strip(command);
  if (!command.empty())
    if (auto f = Command(command, path, start, depth)) return f;
  return std::nullopt;
}

// The line with its aliases replaced, innermost "{name}" first, as the
// toolkit does before anything else; a '#' ends the part that is resolved.
std::optional<MacroFault> Checker::Resolve(const std::string& text, std::string& out, const std::string& file,
                                           int line) const {
  out = text;
  const std::size_t comment = out.find('#');
  int substitutions = 0;
  for (std::size_t open = out.find('{'); open != std::string::npos && (comment == std::string::npos || open < comment);
       open = out.find('{')) {
    const std::size_t close = out.find('}', open);
    if (close == std::string::npos || out.find('}') < open)
      return MacroFault{file, line, text, "unmatched alias brace"};
    open = out.rfind('{', close);
    const std::string name = out.substr(open + 1, close - open - 1);
    const auto it = state_.aliases.find(name);
    if (it == state_.aliases.end())
      return MacroFault{file, line, text, "alias {" + name + "} is not set at this line"};
    if (!it->second)
      return MacroFault{file, line, text,
                        "alias {" + name + "} holds a value only the running toolkit knows (/control/getVal)"};
    if (++substitutions > kMaxSubstitutions || out.size() > (1u << 20))
      return MacroFault{file, line, text, "alias {" + name + "} expands without end"};
    out = out.substr(0, open) + *it->second + out.substr(close + 1);
  }
  return std::nullopt;
}

std::string Checker::FindMacroPath(const std::string& name) const {
  for (const std::string& dir : state_.searchDirs) {
    const std::string full = dir + "/" + name;
    if (tarrow::CaseFileKind(full) != tarrow::FileOpen::kMissing) return full;
  }
  return name;
}

void Checker::SetAlias(const std::string& line) {
  const std::size_t space = line.find(' ');
  const std::string name = line.substr(0, space);
  state_.aliases[name] = space == std::string::npos ? std::string() : Unquote(line.substr(space + 1));
}

std::optional<MacroFault> Checker::Loop(const std::string& macro, const std::string& variable,
                                        const std::vector<std::string>& values, const std::string& file,
                                        int line, int depth) {
  const std::string path = FindMacroPath(macro);
  for (const std::string& v : values) {
    if (++commands_ > kMaxCommands)
      return MacroFault{file, line, macro, "the macros run more than 2000000 commands, too many to check"};
    state_.aliases[variable] = v;
    if (auto f = File(path, depth + 1, file, line)) return f;
  }
  return std::nullopt;
}

std::optional<MacroFault> Checker::Command(const std::string& text, const std::string& file, int line, int depth) {
  if (++commands_ > kMaxCommands)
    return MacroFault{file, line, text, "the macros run more than 2000000 commands, too many to check"};
  std::string resolved;
  if (auto f = Resolve(text, resolved, file, line)) return f;
  resolved = Strip(resolved);
  if (resolved.empty()) return std::nullopt;
  const std::size_t space = resolved.find(' ');
  std::string command = resolved.substr(0, space);
  const std::string parameters = space == std::string::npos ? std::string() : Strip(resolved.substr(space + 1));
  // The toolkit runs "//control//shell" as "/control/shell".
  for (std::size_t p; (p = command.find("//")) != std::string::npos;) command.erase(p, 1);
  if (command == "/control/shell") return MacroFault{file, line, command, "shell commands are not run from case macros"};
  if (!exists_(command)) return MacroFault{file, line, command, "no such command"};
  const std::vector<std::string> w = Words(parameters);
  const auto need = [&](std::size_t n) -> std::optional<MacroFault> {
    if (w.size() < n) return MacroFault{file, line, command, "the command lacks its parameters"};
    return std::nullopt;
  };
  if (command == "/control/execute" || command == "/control/ifBatch" || command == "/control/ifInteractive") {
    if (w.empty()) return MacroFault{file, line, command, "no macro file named"};
    return File(FindMacroPath(w[0]), depth + 1, file, line);
  }
  if (command == "/control/if" || command == "/control/strif") {
    // Either outcome of the condition is checked.
    if (w.size() < 4) return MacroFault{file, line, command, "no macro file named"};
    return File(w[3], depth + 1, file, line);
  }
  if (command == "/control/doif" || command == "/control/strdoif") {
    if (auto f = need(4)) return f;
    if (depth >= kMaxDepth) return MacroFault{file, line, command, "macros nest deeper than 16 levels"};
    return Command(Unquote(Rest(w, 3)), file, line, depth + 1);
  }
  if (command == "/control/doifBatch" || command == "/control/doifInteractive") {
    if (auto f = need(1)) return f;
    if (depth >= kMaxDepth) return MacroFault{file, line, command, "macros nest deeper than 16 levels"};
    return Command(Unquote(parameters), file, line, depth + 1);
  }
  if (command == "/control/loop") {
    if (w.size() < 4) return MacroFault{file, line, command, "no macro file named"};
    // The step may be left out: the toolkit counts by 1 then.
    const std::string stepWord = w.size() > 4 ? w[4] : std::string("1");
    double first = 0, last = 0, step = 0;
    for (const auto& [word, value] : {std::pair{&w[2], &first}, std::pair{&w[3], &last}, std::pair{&stepWord, &step}})
      if (!tarrow::ParseNumber(*word, *value))
        return MacroFault{file, line, command, "the loop's value \"" + *word + "\" is not a finite number"};
    if (const std::string why = g4standin::LoopCountFault(first, last, step); !why.empty())
      return MacroFault{file, line, command, "the loop is refused: " + why};
    std::vector<std::string> values;
    for (double d = first; step > 0 ? d <= last : d >= last; d += step) {
      if (values.size() >= static_cast<std::size_t>(kMaxCommands))
        return MacroFault{file, line, command, "the loop runs more than 2000000 times, too many to check"};
      values.push_back(Number(d));
    }
    return Loop(w[0], w[1], values, file, line, depth);
  }
  if (command == "/control/foreach") {
    if (w.size() < 3) return MacroFault{file, line, command, "no macro file named"};
    return Loop(w[0], w[1], Words(Unquote(Rest(w, 2))), file, line, depth);
  }
  if (command == "/control/alias") {
    if (auto f = need(1)) return f;
    SetAlias(parameters);
  } else if (command == "/control/unalias") {
    if (auto f = need(1)) return f;
    state_.aliases.erase(w[0]);
  } else if (command == "/control/getEnv") {
    if (auto f = need(1)) return f;
    const char* value = std::getenv(w[0].c_str());
    if (value == nullptr)
      return MacroFault{file, line, command, "the environment variable " + w[0] + " is not set"};
    state_.aliases[w[0]] = std::string(value);
  } else if (command == "/control/getVal") {
    if (auto f = need(2)) return f;
    state_.aliases[w[0]] = std::nullopt;
  } else if (command == "/control/add" || command == "/control/subtract" || command == "/control/multiply" ||
             command == "/control/divide") {
    if (auto f = need(3)) return f;
    const double l = ToDouble(w[1]), r = ToDouble(w[2]);
    const double v = command == "/control/add"        ? l + r
                     : command == "/control/subtract" ? l - r
                     : command == "/control/multiply" ? l * r
                                                      : l / r;
    state_.aliases[w[0]] = Number(v);
  } else if (command == "/control/remainder") {
    if (auto f = need(3)) return f;
    const long l = std::atol(w[1].c_str()), r = std::atol(w[2].c_str());
    if (r == 0) return MacroFault{file, line, command, "the remainder of a division by 0"};
    state_.aliases[w[0]] = std::to_string(l % r);
  } else if (command == "/control/macroPath") {
    state_.searchDirs.clear();
    std::string path = w.empty() ? std::string() : w[0];
    for (std::size_t a = 0;;) {
      const std::size_t b = path.find(':', a);
      const std::string dir = path.substr(a, b == std::string::npos ? std::string::npos : b - a);
      if (!dir.empty()) state_.searchDirs.push_back(dir);
      if (b == std::string::npos) break;
      a = b + 1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<MacroFault> CheckMacro(const std::string& path, const CommandExists& exists) {
  MacroState state;
  return CheckMacro(path, exists, state);
}

std::optional<MacroFault> CheckMacro(const std::string& path, const CommandExists& exists, MacroState& state) {
  return Checker(exists, state).File(path, 0, "", 0);
}

std::string Describe(const MacroFault& f) {
  return f.file + ":" + std::to_string(f.line) + ": " + f.problem + " (" + f.command + ")";
}
