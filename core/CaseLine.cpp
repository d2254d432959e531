/*
 * Turns the case's text files into lines, word streams, table rows and number rows. Whatever takes
 * a path loads the whole text through ReadRegularFile before parsing any of it. ReadTableRows
 * builds on ReadCaseLines, which builds on SplitCaseLines, so both end lines by the same rule.
 */
#include "core/CaseLine.h"

#include <cctype>
#include <sstream>

#include "core/NumberWords.h"

namespace tarrow {

FileOpen ReadCaseLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::string text;
  const FileOpen opened = ReadRegularFile(path, text);
  if (opened == FileOpen::kRead) SplitCaseLines(text, lines);
  return opened;
}

void SplitCaseLines(const std::string& text, std::vector<std::string>& lines) {
  lines.clear();
  // An editor that writes CR alone would otherwise make the whole file one line.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    // In "a\r\nb" end is 1 and begin moves to 3; a lone CR or LF moves it by one. Empty lines are
    // thus kept, which keeps line numbers true, and a final line end adds no extra line.
    begin = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
}

FileOpen OpenCaseStream(const std::string& path, std::istringstream& in) {
  std::string text;
  const FileOpen opened = ReadRegularFile(path, text);
  // CR-LF and a lone CR become LF, in place.
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[out++] = text[i] == '\r' ? '\n' : text[i];
  }
  text.resize(out);
  in.str(std::move(text));
  in.clear();
  return opened;
}

TableRead ReadTableRows(const std::string& path, std::vector<std::array<double, 2>>& rows, double scale) {
  TableRead result;
  std::vector<std::string> lines;
  result.opened = ReadCaseLines(path, lines);
  bool anyRow = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (IsCaseComment(line) || IsBlankText(line)) continue;
    std::istringstream in(line);
    std::string w[2];
    in >> w[0] >> w[1];
    // Blank lines are gone by now, so w[0] holds a character. The cast keeps isalpha defined for
    // bytes above 127.
    if (!anyRow && std::isalpha(static_cast<unsigned char>(w[0][0]))) continue;  // a header
    double v[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k)
      if (!ParseNumber(w[k], v[k])) {
        result.badLine = i + 1;
        result.problem = w[k].empty() ? "a row needs a time and a value, this line holds one number"
                                      : "the word \"" + w[k] + "\" is not a finite number";
        return result;
      }
    anyRow = true;
    // The marker is tested before scaling, and rows are added to those the caller's table already
    // holds.
    if (v[0] > -1e30 && v[1] > -1e30) rows.push_back({v[0], v[1] * scale});
  }
  return result;
}

NumberRow ReadNumberRow(const std::string& line, double* values, std::size_t most) {
  NumberRow row;
  std::istringstream in(line);
  std::string w;
  while (row.count < most && in >> w) {
    if (!ParseNumber(w, values[row.count])) {
      row.problem = "the word \"" + w + "\" is not a finite number";
      return row;
    }
    ++row.count;
  }
  return row;
}

}  // namespace tarrow
