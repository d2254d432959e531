#include "core/CaseLine.h"

#include <cerrno>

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
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    StripLineEnd(line);
    lines.push_back(std::move(line));
    begin = end + 1;
  }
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
