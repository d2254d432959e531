#include "telemetry/QuarnProgramCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace Torvex::detail {

namespace {

bool TrustedOwner(uid_t uid) {
  if (uid == 0 || uid == ::geteuid()) return true;
  struct stat self {};
  return ::stat("/proc/self/exe", &self) == 0 && uid == self.st_uid;
}

}  // namespace

bool IsTrustedProgram(std::string const& path) {
  std::filesystem::path p(path);
  if (!p.is_absolute()) return false;
  struct stat st {};
  // lstat throughout: the path is in canonical form, so a link in it is a change since.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !TrustedOwner(st.st_uid) || (st.st_mode & S_IWOTH))
    return false;
  for (p = p.parent_path();; p = p.parent_path()) {
    if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !TrustedOwner(st.st_uid)) return false;
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) return false;
    if (p == p.root_path()) return true;
  }
}

}  // namespace Torvex::detail
