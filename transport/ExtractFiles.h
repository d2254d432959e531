// Text input of the transport extraction: whole files as lines, values read
// from the start of a line, and problems named by file and line.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "core/CaseLine.h"
#include "core/NumberWords.h"

// The lines of "xyar9138.dat" while the extraction runs.
extern std::vector<std::string> kCurrentfile;

namespace tarrow::transport {

// Every line of `path` through the case files' checked opener: kRead, or
// kMissing, or why a name that is there cannot be read (a directory, a FIFO,
// a device), which stops the run even where the file may be left out.
FileOpen ReadLines(const std::string& path, std::vector<std::string>& lines);

// "Error opening FILE: it is a directory, not a file" and the like.
std::string OpenProblem(const std::string& file, FileOpen opened);

// "Error in FILE, line N: PROBLEM" (N counted from 1).
std::string LineProblem(const std::string& file, std::size_t line, const std::string& problem);

bool Blank(const std::string& line);

// The first word of `line`, read by the case files' one number rule: the
// whole word must be the number ("1OO.0" and "2e-6," are none).
template <class T>
bool LeadingValue(const std::string& line, T& value) {
  std::istringstream s(line);
  std::string word;
  return static_cast<bool>(s >> word) && ParseNumber(word, value);
}

// A non-negative whole number at the start of `line` (no sign, no fraction
// glued to it), as an unsigned stream extraction would take it but without
// wrapping a minus sign around.
bool LeadingCount(const std::string& line, unsigned long long& value);

// "xyar9138.dat" into kCurrentfile.
FileOpen ReadGeometryFile(const std::string& path);

// The scales of spectrum sections 1, 2, ... from "xyar9139.dat": a blank line
// repeats the previous scale (0 before the first), any other line must start
// with a number. A missing file gives no scales. False, with `failure` set,
// for a line that holds no number.
bool ReadSectionScales(const std::string& path, std::vector<double>& scales, std::string& failure);

}  // namespace tarrow::transport
