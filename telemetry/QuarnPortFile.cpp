#include "telemetry/QuarnPortFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Torvex::detail {

namespace {

// Far more than any port text with white space around it.
constexpr std::size_t kMaxPortFileSize = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The folder opened for lookups, when it belongs to the effective user and others may not
// write it; else -1.
int OpenOwnFolder(std::string const& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool ParsePort(std::string const& text, std::string& port) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  if (begin == end || end - begin > 5) return false;
  unsigned value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = std::to_string(value);
  return true;
}

bool ReadPortFile(std::string const& path, std::string& port) {
  if (path.empty() || path.back() == '/') return false;
  std::size_t const slash = path.rfind('/');
  std::string const folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // The file is looked up in the folder that was checked, whatever its path names by now.
  int const dir = OpenOwnFolder(folder);
  if (dir < 0) return false;
  // Non-blocking, so that a planted FIFO cannot hold the caller at open or read.
  int fd = ::openat(dir, path.c_str() + (slash == std::string::npos ? 0 : slash + 1),
                    O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  ::close(dir);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & S_IWOTH) == 0 &&
            static_cast<std::size_t>(st.st_size) <= kMaxPortFileSize;
  std::string text;
  if (ok) {
    char buffer[kMaxPortFileSize + 1];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxPortFileSize) {
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok && ParsePort(text, port);
}

}  // namespace Torvex::detail
