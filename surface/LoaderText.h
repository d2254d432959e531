// Line and token reading shared by the surface mesh and material readers:
// whole-token numbers (a token that only starts with a number does not
// read) and the check of a name taken from input.
#pragma once

#include <cstdlib>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/CaseLine.h"

namespace tarrow::loader {

inline std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(std::move(t));
  return out;
}

// The case files' one number rule (core/NumberWords.h): the whole token, a
// 32-bit decimal integer or a finite number.
std::optional<int> Integer(const std::string& token);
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

// Reads `file` through the case files' checked opener (a regular file only);
// when it cannot be read, logs "error opening", the name and, for a name that
// is there but no regular file, why, and returns false.
inline bool OpenInput(std::istringstream& in, const char* file, std::ostream& log) {
  const FileOpen opened = OpenCaseStream(file, in);
  if (opened == FileOpen::kRead) return true;
  log << "error opening " << file;
  if (opened != FileOpen::kMissing) log << ": it " << FileOpenProblem(opened);
  log << '\n';
  return false;
}

// For a file a case may leave out: kRead, kMissing (nothing read), or the
// problem of a name that is there and no regular file, which must stop the
// run rather than read as absent.
inline std::string OpenOptional(std::istringstream& in, const char* file, bool& present) {
  const FileOpen opened = OpenCaseStream(file, in);
  present = opened == FileOpen::kRead;
  if (opened == FileOpen::kRead || opened == FileOpen::kMissing) return "";
  return std::string(file) + " " + FileOpenProblem(opened);
}

inline std::string At(const char* file, int line) { return std::string(file) + " line " + std::to_string(line); }

}  // namespace tarrow::loader

namespace tarrow::loader {

// Weak conductivities are floored while this holds; a "NOCL" line of
// "duravaLimit.dat" clears it for the loaders built after the one that read it.
bool& ConductivityLimit();

}  // namespace tarrow::loader
