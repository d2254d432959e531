// Line rules shared by every reader of the keyword case file.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace tarrow {

// A '#' among the first three characters makes the whole line a comment; one
// further right is ordinary text.
inline bool IsCaseComment(const std::string& line) {
  const std::size_t n = line.size() < 3 ? line.size() : 3;
  for (std::size_t i = 0; i < n; ++i)
    if (line[i] == '#') return true;
  return false;
}

// Drops a trailing carriage return, so files written with CR-LF line ends
// read as their LF twins (the last token would otherwise carry the CR and a
// table-file name at the end of a line would not open).
inline void StripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\r')) line.pop_back();
}

// Reads every line of a text file, terminators removed. False when the file
// does not open; `lines` is then left empty.
inline bool ReadCaseLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    StripLineEnd(line);
    lines.push_back(line);
  }
  return true;
}

}  // namespace tarrow
