#include "circuit/NetlistCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

  Refusal Include(const std::string& file, int number, const std::string& rest, bool nested) {
    const std::string name = FileWord(rest);
    if (name.empty()) return {file, number, "an include line names no file"};
    const std::string path = Resolve(name, file, nested);
    if (path.empty()) return {file, number, "the included file \"" + name + "\" does not open"};
    std::error_code ec;
    const std::string key = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
    if (std::find(stack_.begin(), stack_.end(), key) != stack_.end())
      return {file, number, "\"" + name + "\" includes itself, directly or through the files it includes"};
    std::ifstream in(path);
    if (!in) return {file, number, "the included file \"" + name + "\" does not open"};
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return Check(path, lines, true);
  }

  std::vector<std::string> stack_;
};

}  // namespace

std::string Refusal::Text() const { return file + " line " + std::to_string(line) + ": " + rule; }

Refusal CheckNetlist(const std::string& file, const std::vector<std::string>& lines, bool titled) {
  return Checker().Check(file, lines, false, titled);
}

std::string CheckControlLine(const std::string& line) {
  const std::string text = Trim(line);
  if (text.empty()) return {};
  if (text.find_first_of("`;><|") != std::string::npos)
    return "a control line may not hold any of ` ; > < | (they run programs or write files)";
  static const char* const kAllowed[] = {"set", "unset", "option", "options", "alter", "altermod", "save"};
  const std::string first = Lower(Words(text).front());
  if (std::any_of(std::begin(kAllowed), std::end(kAllowed), [&](const char* a) { return first == a; })) return {};
  return "\"" + Words(text).front() +
         "\" is not a setting; control lines may only be set, unset, option, options, alter, altermod or save";
}

Refusal CheckStartUpFile() {
  std::error_code ec;
  if (!fs::exists(".spiceinit", ec)) return {};
  return {".spiceinit", 1, "the engine would run this start-up file's commands; remove it from the case directory"};
}

bool IsEndLine(const std::string& line) { return Lower(Trim(line)) == ".end"; }

}  // namespace tarrow
