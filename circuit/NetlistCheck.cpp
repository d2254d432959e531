#include "circuit/NetlistCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "core/CaseLine.h"

namespace tarrow {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The file word after an include keyword: quoted as a whole, else up to white space.
std::string FileWord(const std::string& rest) {
  const std::string r = Trim(rest);
  if (r.empty()) return {};
  if (r[0] == '"' || r[0] == '\'') {
    const auto close = r.find(r[0], 1);
    return r.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return r.substr(0, r.find_first_of(" \t"));
}

// The engine's parser reads bytes outside printable text as it likes: a
// control byte has crashed it. Tabs are white space.
std::string UnprintableByte(const std::string& line) {
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7e)) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02x", c);
      return std::string("the byte ") + code + " is not printable text; the engine reads lines of printable text only";
    }
  }
  return {};
}

bool NameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The names called in `body`: each word followed by "(".
std::set<std::string> CalledNames(const std::string& body) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < body.size();) {
    if (!NameCharacter(body[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < body.size() && NameCharacter(body[i])) ++i;
    std::size_t j = i;
    while (j < body.size() && (body[j] == ' ' || body[j] == '\t')) ++j;
    if (j < body.size() && body[j] == '(') names.insert(body.substr(start, i - start));
  }
  return names;
}

// The analyses the coupling appends itself; a second one would run first.
bool IsAnalysis(const std::string& word) {
  static const char* const kAnalyses[] = {".tran", ".ac", ".dc", ".op", ".noise", ".tf", ".disto", ".pz", ".sens", ".sp", ".pss"};
  return std::any_of(std::begin(kAnalyses), std::end(kAnalyses), [&](const char* a) { return word == a; });
}

// Where the engine finds an included file, or empty when nowhere.
std::string Resolve(const std::string& name, const std::string& includer, bool nested) {
  std::string path = name;
  if (StartsWith(path, "~/"))
    if (const char* home = std::getenv("HOME")) path = std::string(home) + path.substr(1);
  std::error_code ec;
  if (fs::path(path).is_absolute() || fs::exists(path, ec)) return fs::exists(path, ec) ? path : std::string();
  if (nested) {
    const fs::path beside = fs::path(includer).parent_path() / path;
    if (fs::exists(beside, ec)) return beside.string();
  }
  return {};
}

class Checker {
 public:
  // The first ".func" that calls itself, directly or through other functions:
  // the engine expands it without end.
  Refusal RecursiveFunction() const {
    for (const auto& [name, f] : functions_) {
      std::set<std::string> seen;
      std::vector<std::string> open(f.calls.begin(), f.calls.end());
      while (!open.empty()) {
        const std::string next = open.back();
        open.pop_back();
        if (next == name)
          return {f.file, f.line, "the function \"" + name + "\" calls itself, directly or through other functions"};
        const auto it = functions_.find(next);
        if (it == functions_.end() || !seen.insert(next).second) continue;
        open.insert(open.end(), it->second.calls.begin(), it->second.calls.end());
      }
    }
    return {};
  }

  Refusal Check(const std::string& file, const std::vector<std::string>& lines, bool nested, bool titled = false) {
    std::error_code ec;
    const std::string key = fs::weakly_canonical(fs::absolute(file, ec), ec).string();
    stack_.push_back(key);
    Refusal r = Lines(file, lines, nested, titled);
    stack_.pop_back();
    return r;
  }

 private:
  Refusal Lines(const std::string& file, const std::vector<std::string>& lines, bool nested, bool titled) {
    // A source line with its continuations, for the one rule that spans them.
    std::string element;
    int elementLine = 0;
    const auto endElement = [&]() -> Refusal {
      Refusal r;
      if (!element.empty()) r = ExternalForm(file, elementLine, element);
      element.clear();
      return r;
    };
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const int number = static_cast<int>(k) + 1;
      const std::string text = Trim(lines[k]);
      if (std::string rule = UnprintableByte(text); !rule.empty()) return {file, number, rule};
      const std::string low = Lower(text);
      if (StartsWith(low, "+")) {
        if (!element.empty()) element += ' ' + text.substr(1);
        continue;
      }
      if (Refusal r = endElement()) return r;
      if (StartsWith(low, "*ng_script"))
        return {file, number, "\"*ng_script\" makes the engine run the whole file as commands; it is refused"};
      if (StartsWith(low, ".control") || StartsWith(low, ".endc"))
        return {file, number, "\".control\" blocks run engine commands and are refused in a netlist"};
      if (StartsWith(low, ".exec"))
        return {file, number, "\".exec\" blocks run engine commands and are refused in a netlist"};
      if (titled && k == 0) continue;
      const std::vector<std::string> words = Words(low);
      if (words.empty() || StartsWith(low, "*")) continue;
      if (IsAnalysis(words[0]))
        return {file, number, "\"" + words[0] + "\": the coupling appends its own open-ended \".tran\"; "
                              "a netlist holds no analysis"};
      if (words[0][0] == 'v' || words[0][0] == 'i') {
        element = low;
        elementLine = number;
        continue;
      }
      const std::string rest = text.substr(words[0].size());
      if (words[0] == ".func") Function(file, number, low.substr(words[0].size()));
      // ".lib <file> <section>" reads a file; ".lib <name>" alone opens a
      // section of a library file, unless the name is a file.
      const bool library = StartsWith(words[0], ".lib") &&
                           (words.size() >= 3 || (words.size() == 2 && !Resolve(FileWord(rest), file, nested).empty()));
      if (StartsWith(words[0], ".inc") || library)
        if (Refusal r = Include(file, number, rest, nested)) return r;
    }
    return endElement();
  }

  static Refusal ExternalForm(const std::string& file, int number, const std::string& element) {
    // Words 2 and 3 are the nodes, which may bear any name.
    const std::vector<std::string> words = Words(element);
    if (words.size() < 5) return {};
    if (std::find(words.begin() + 4, words.end(), "external") == words.end() || words[3] == "external") return {};
    return {file, number, "an external source takes \"external\" right after its two nodes (\"" + words[0] +
                              " <node> <node> external\"); the engine fails on any other form"};
  }

  // ".func name(args) {body}", also written with "=" or without braces.
  void Function(const std::string& file, int number, const std::string& rest) {
    const std::string r = Trim(rest);
    const std::size_t open = r.find('(');
    if (open == std::string::npos) return;
    const std::string name = Trim(r.substr(0, open));
    const std::size_t close = r.find(')', open);
    if (name.empty() || close == std::string::npos) return;
    functions_[name] = {file, number, CalledNames(r.substr(close + 1))};
  }

  Refusal Include(const std::string& file, int number, const std::string& rest, bool nested) {
    const std::string name = FileWord(rest);
    if (name.empty()) return {file, number, "an include line names no file"};
    const std::string path = Resolve(name, file, nested);
    if (path.empty()) return {file, number, "the included file \"" + name + "\" does not open"};
    std::error_code ec;
    const std::string key = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
    if (std::find(stack_.begin(), stack_.end(), key) != stack_.end())
      return {file, number, "\"" + name + "\" includes itself, directly or through the files it includes"};
    std::vector<std::string> lines;
    if (const FileOpen opened = ReadCaseLines(path, lines); opened != FileOpen::kRead)
      return {file, number, "the included file \"" + name + "\" " + FileOpenProblem(opened)};
    return Check(path, lines, true);
  }

  struct FunctionDefinition {
    std::string file;
    int line = 0;
    std::set<std::string> calls;
  };
  std::vector<std::string> stack_;
  std::map<std::string, FunctionDefinition> functions_;
};

}  // namespace

std::string Refusal::Text() const { return file + " line " + std::to_string(line) + ": " + rule; }

Refusal CheckNetlist(const std::string& file, const std::vector<std::string>& lines, bool titled) {
  Checker checker;
  if (Refusal r = checker.Check(file, lines, false, titled)) return r;
  return checker.RecursiveFunction();
}

namespace {

// A setting's value the engine would take as a number that is none: "NaN",
// "inf" or beyond the double range would poison every step it steers.
std::string NonFiniteValue(const std::string& text) {
  std::string spaced = text;
  std::replace(spaced.begin(), spaced.end(), '=', ' ');
  const std::vector<std::string> words = Words(spaced);
  for (std::size_t k = 1; k < words.size(); ++k) {
    const char* begin = words[k].c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end != begin && *end == '\0' && !std::isfinite(v))
      return "the value \"" + words[k] + "\" is not a finite number";
  }
  return {};
}

}  // namespace

std::string CheckControlLine(const std::string& line) {
  const std::string text = Trim(line);
  if (text.empty()) return {};
  if (std::string rule = UnprintableByte(text); !rule.empty()) return rule;
  if (text.find_first_of("`;><|") != std::string::npos)
    return "a control line may not hold any of ` ; > < | (they run programs or write files)";
  static const char* const kAllowed[] = {"set", "unset", "option", "options", "alter", "altermod", "save"};
  const std::string first = Lower(Words(text).front());
  if (std::any_of(std::begin(kAllowed), std::end(kAllowed), [&](const char* a) { return first == a; }))
    return NonFiniteValue(text);
  return "\"" + Words(text).front() +
         "\" is not a setting; control lines may only be set, unset, option, options, alter, altermod or save";
}

Refusal CheckStartUpFile() {
  std::error_code ec;
  if (!fs::exists(".spiceinit", ec)) return {};
  return {".spiceinit", 1, "the engine would run this start-up file's commands; remove it from the case directory"};
}

std::string CheckAlterTarget(const std::string& line, const std::vector<std::string>& circuitLines) {
  std::string spaced = Lower(Trim(line));
  std::replace(spaced.begin(), spaced.end(), '=', ' ');
  const std::vector<std::string> words = Words(spaced);
  if (words.size() < 2 || (words[0] != "alter" && words[0] != "altermod")) return {};
  std::string device = words[1];
  if (device[0] == '@') device = device.substr(1, device.find('[') - 1);
  // A device inside a subcircuit goes by its path, which no netlist line shows.
  if (device.empty() || device.find('.') != std::string::npos) return {};
  const bool model = words[0] == "altermod";
  for (const std::string& l : circuitLines) {
    const std::vector<std::string> w = Words(Lower(Trim(l)));
    if (w.empty()) continue;
    if (!model && w[0] == device) return {};
    if (model && w.size() >= 2 && w[0] == ".model" && w[1] == device) return {};
  }
  return "\"" + words[1] + "\" is no " + (model ? "model" : "device") +
         " of the netlists; the engine would leave the circuit as it is";
}

bool IsEndLine(const std::string& line) { return Lower(Trim(line)) == ".end"; }

}  // namespace tarrow
