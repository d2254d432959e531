// Line rules shared by every reader of the keyword case file, and the one way
// the case's text files are opened.
#pragma once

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

// How opening a case text file ended.
enum class FileOpen { kRead, kMissing, kDirectory, kNotRegular, kUnreadable };

// Reads every line of a text file, terminators removed. Only a regular file
// is read: a directory, a FIFO or a device is refused before any read, so a
// name such as /dev/zero or a pipe can neither block the run nor feed it
// without end. `lines` is left empty unless the file was read.
FileOpen ReadCaseLines(const std::string& path, std::vector<std::string>& lines);

// What went wrong, as a phrase after the file name ("is a directory"); empty
// for kRead.
const char* FileOpenProblem(FileOpen result);

}  // namespace tarrow
