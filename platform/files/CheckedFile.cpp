#include "platform/files/CheckedFile.h"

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

FileOpen KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FileOpen::kDirectory;
  if (!S_ISREG(st.st_mode)) return FileOpen::kNotRegular;
  return FileOpen::kRead;
}

FileOpen OpenFailure() { return errno == ENOENT || errno == ENOTDIR ? FileOpen::kMissing : FileOpen::kUnreadable; }

// `path` opened into `f` and checked on the descriptor: kRead for a regular
// file within `most` bytes (its size in `size`).
FileOpen OpenChecked(const std::string& path, std::size_t most, Descriptor& f, std::size_t& size) {
  // Non-blocking, so that opening a FIFO without a writer returns at once; the
  // type check below then refuses it.
  f.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (f.fd < 0) return OpenFailure();
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return FileOpen::kUnreadable;
  if (const FileOpen kind = KindOf(st); kind != FileOpen::kRead) return kind;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > most) return FileOpen::kTooLarge;
  size = static_cast<std::size_t>(st.st_size);
  return FileOpen::kRead;
}

}  // namespace

FileOpen ReadRegularFile(const std::string& path, std::string& text, std::size_t most) {
  text.clear();
  Descriptor f{-1};
  std::size_t size = 0;
  if (const FileOpen kind = OpenChecked(path, most, f, size); kind != FileOpen::kRead) return kind;
  text.reserve(size);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      text.clear();
      return FileOpen::kUnreadable;
    }
    // A file that grows while it is read is held to the same bound.
    if (text.size() + static_cast<std::size_t>(n) > most) {
      text.clear();
      return FileOpen::kTooLarge;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return FileOpen::kRead;
}

FileOpen OpenRegularStream(const std::string& path, std::ifstream& stream, std::size_t most) {
  if (stream.is_open()) stream.close();
  stream.clear();
  Descriptor f{-1};
  std::size_t size = 0;
  if (const FileOpen kind = OpenChecked(path, most, f, size); kind != FileOpen::kRead) return kind;
  // The descriptor's own entry names the checked file whatever the path now
  // names; the stream keeps the file once the descriptor is closed.
  stream.open("/proc/self/fd/" + std::to_string(f.fd));
  if (!stream.is_open()) return FileOpen::kUnreadable;
  return FileOpen::kRead;
}

FileOpen RegularFileKind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return OpenFailure();
  return KindOf(st);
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
    case FileOpen::kTooLarge:
      return "is larger than any case file can be";
  }
  return "cannot be read";
}

}  // namespace tarrow
