// Line rules shared by every reader of the keyword case file, and the one way
// the case's text files are opened.
#pragma once

#include <array>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/CheckedFile.h"

namespace tarrow {

// A '#' among the first three characters makes the whole line a comment; one
// further right is ordinary text.
inline bool IsCaseComment(const std::string& line) {
  const std::size_t n = line.size() < 3 ? line.size() : 3;
  for (std::size_t i = 0; i < n; ++i)
    if (line[i] == '#') return true;
  return false;
}

inline bool IsBlankText(const std::string& line) {
  return line.find_first_not_of(" \t\r\v\f") == std::string::npos;
}

// Drops a trailing carriage return, so files written with CR-LF line ends
// read as their LF twins (the last token would otherwise carry the CR and a
// table-file name at the end of a line would not open).
inline void StripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\r')) line.pop_back();
}

// Reads every line of a text file, terminators removed. Only a regular file
// is read (ReadRegularFile): a directory, a FIFO or a device is refused before
// any read, so a name such as /dev/zero or a pipe can neither block the run
// nor feed it without end. `lines` is left empty unless the file was read.
FileOpen ReadCaseLines(const std::string& path, std::vector<std::string>& lines);

// The lines of `text`: LF, CR-LF and a lone CR each end one.
void SplitCaseLines(const std::string& text, std::vector<std::string>& lines);

// The same file for a reader that takes it word by word; `in` holds the text
// with every line end made LF, and nothing unless the file was read.
FileOpen OpenCaseStream(const std::string& path, std::istringstream& in);

// kMissing, kRead for a regular file, else why it cannot be a case file; opens
// nothing, so a FIFO does not block the caller.
inline FileOpen CaseFileKind(const std::string& path) { return RegularFileKind(path); }

// The rows of a two-column table file (time, value). Blank lines, comment
// lines and text lines before the first row (a header) are skipped, and so
// is a row holding a number at or below -1e30 (the missing-value marker);
// further columns are ignored. Every other line must start with two whole
// finite numbers: the first that does not ends the reading with `badLine`
// (1-based) and `problem` set, for the caller to name with the file.
struct TableRead {
  FileOpen opened = FileOpen::kMissing;
  std::size_t badLine = 0;
  std::string problem;
  bool ok() const { return opened == FileOpen::kRead && badLine == 0; }
};
TableRead ReadTableRows(const std::string& path, std::vector<std::array<double, 2>>& rows,
                        double scale = 1.0);

// Up to `most` leading words of a row of a number table, each a whole finite
// number; `count` is how many the line holds (further words are not read).
// `problem` names the first word that is no number.
struct NumberRow {
  std::size_t count = 0;
  std::string problem;
};
NumberRow ReadNumberRow(const std::string& line, double* values, std::size_t most);

}  // namespace tarrow
