// Line and token reading shared by the surface mesh and material readers:
// whole-token numbers (a token that only starts with a number does not
// read) and the check of a name taken from input.
#pragma once

#include <cstdlib>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tarrow::loader {

inline std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(std::move(t));
  return out;
}

std::optional<int> Integer(const std::string& token);
// A finite decimal number, optional exponent.
std::optional<double> Number(const std::string& token);

// "" when `name` is valid UTF-8 without control characters, else the problem.
std::string NameProblem(const std::string& name);

// Reads the next line, counting it; false at the end of the file.
inline bool NextLine(std::istream& in, std::string& line, int& lineNumber) {
  if (!std::getline(in, line)) return false;
  ++lineNumber;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Opens `file` for reading; when it cannot be opened, logs "error opening"
// and the name to `log` and returns false.
inline bool OpenInput(std::ifstream& in, const char* file, std::ostream& log) {
  in.open(file);
  if (in) return true;
  log << "error opening " << file << '\n';
  return false;
}

inline std::string At(const char* file, int line) { return std::string(file) + " line " + std::to_string(line); }

}  // namespace tarrow::loader

namespace tarrow::loader {

// Weak conductivities are floored while this holds; a "NOCL" line of
// "duravaLimit.dat" clears it for the loaders built after the one that read it.
bool& ConductivityLimit();

}  // namespace tarrow::loader
