#include "core/CaseLine.h"

#include <cctype>
#include <cerrno>
#include <sstream>

#include "core/NumberWords.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarrow {

namespace {

// Closes the descriptor on every path out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

FileOpen ReadCaseLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  // Non-blocking, so that opening a FIFO without a writer returns at once; the
  // type check below then refuses it.
  Descriptor f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (f.fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileOpen::kMissing : FileOpen::kUnreadable;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return FileOpen::kUnreadable;
  if (S_ISDIR(st.st_mode)) return FileOpen::kDirectory;
  if (!S_ISREG(st.st_mode)) return FileOpen::kNotRegular;

  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileOpen::kUnreadable;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // LF, CR-LF and a lone CR all end a line: an editor that writes CR alone
  // would otherwise make the whole file one line.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  return FileOpen::kRead;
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

FileOpen CaseFileKind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileOpen::kMissing : FileOpen::kUnreadable;
  if (S_ISDIR(st.st_mode)) return FileOpen::kDirectory;
  if (!S_ISREG(st.st_mode)) return FileOpen::kNotRegular;
  return FileOpen::kRead;
}

const char* FileOpenProblem(FileOpen result) {
  switch (result) {
    case FileOpen::kRead:
      return "";
    case FileOpen::kMissing:
      return "does not exist";
    case FileOpen::kDirectory:
      return "is a directory, not a file";
    case FileOpen::kNotRegular:
      return "is not a regular file but a pipe, socket or device";
    case FileOpen::kUnreadable:
      return "cannot be read";
  }
  return "cannot be read";
}

}  // namespace tarrow
