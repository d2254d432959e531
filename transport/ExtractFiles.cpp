#include "transport/ExtractFiles.h"

#include <cctype>

std::vector<std::string> kCurrentfile;

namespace tarrow::transport {

FileOpen ReadLines(const std::string& path, std::vector<std::string>& lines) { return ReadCaseLines(path, lines); }

std::string OpenProblem(const std::string& file, FileOpen opened) {
  return "Error opening " + file + (opened == FileOpen::kMissing ? std::string() : std::string(": it ") + FileOpenProblem(opened));
}

std::string LineProblem(const std::string& file, std::size_t line, const std::string& problem) {
  return "Error in " + file + ", line " + std::to_string(line) + ": " + problem;
}

bool Blank(const std::string& line) {
  for (const char c : line)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

bool LeadingCount(const std::string& line, unsigned long long& value) {
  std::size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  if (i == line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  std::istringstream s(line.substr(i));
  if (!(s >> value)) return false;
  const int next = s.peek();
  return next == std::char_traits<char>::eof() || std::isspace(next);
}

FileOpen ReadGeometryFile(const std::string& path) {
  kCurrentfile.clear();
  return ReadLines(path, kCurrentfile);
}

bool ReadSectionScales(const std::string& path, std::vector<double>& scales, std::string& failure) {
  scales.clear();
  std::vector<std::string> lines;
  if (const FileOpen opened = ReadLines(path, lines); opened != FileOpen::kRead) {
    if (opened == FileOpen::kMissing) return true;
    failure = OpenProblem(path, opened);
    return false;
  }
  double previous = 0.0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double v = previous;
    if (!Blank(lines[i]) && !LeadingValue(lines[i], v)) {
      if (failure.empty()) failure = LineProblem(path, i + 1, "a section scale must start with a number");
      return false;
    }
    scales.push_back(v);
    previous = v;
  }
  return true;
}

}  // namespace tarrow::transport
