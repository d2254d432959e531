#include "telemetry/QuarnInternal.h"

#include "telemetry/QuarnHelper.h"
#include "telemetry/QuarnPath.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem.hpp>
#include <boost/uuid/detail/md5.hpp>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

namespace Torvex {

namespace fs = boost::filesystem;

namespace {

bool existsQuietly(fs::path const& p) {
  boost::system::error_code ec;
  return fs::exists(p, ec) && !ec;
}

bool isDirectoryQuietly(fs::path const& p) {
  boost::system::error_code ec;
  return fs::is_directory(p, ec) && !ec;
}

bool startsWith(std::wstring const& text, std::wstring const& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string QuarnInternal::hashString(std::string const& text) {
  boost::uuids::detail::md5 md5;
  md5.process_bytes(text.data(), text.size());
  boost::uuids::detail::md5::digest_type digest;
  md5.get_digest(digest);
  // digest[i] holds digest bytes 4i..4i+3 from the high byte down; each group is written
  // from its last byte to its first.
  static char const hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(32);
  for (auto word : digest) {
    for (int shift = 0; shift < 32; shift += 8) {
      unsigned const byte = (static_cast<uint32_t>(word) >> shift) & 0xFFu;
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0xF]);
    }
  }
  return out;
}

std::string QuarnInternal::getUserName() {
  passwd const* entry = getpwuid(geteuid());
  return entry && entry->pw_name ? std::string(entry->pw_name) : std::string("Unknown");
}

std::string QuarnInternal::getDomainName() {
  char buffer[256] = {};
  if (getdomainname(buffer, sizeof buffer - 1) != 0) return "Unknown";
  return buffer;
}

std::string QuarnInternal::GetUserID() { return hashString(getUserName() + "@" + getDomainName()); }

std::wstring QuarnInternal::GetExePath() {
  std::wstring const overridden = QuarnHelper::GetEnv(L"TORVEX_QUARN_TEST_EXE_PATH");
  if (!overridden.empty()) return overridden;
  char buffer[4097];
  ssize_t const n = readlink("/proc/self/exe", buffer, 4096);
  if (n < 0) {
    std::cerr << "Failed to read the symbolic link via /proc/self/exe." << std::endl;
    return {};
  }
  buffer[n] = '\0';
  return QuarnHelper::StringToWstring(buffer);
}

std::wstring QuarnInternal::GetSharedFilesDir() {
  fs::path dir = detail::PathOf(GetExePath()).parent_path();
  while (!dir.empty()) {
    if (isDirectoryQuietly(dir / "sharedfiles" / "QUARN")) return detail::TextOf(dir / "sharedfiles");
    dir = dir.parent_path();
  }
  return {};
}

std::wstring QuarnInternal::GetBestInstallDir(std::wstring const& version) {
  std::wstring const inst = QuarnHelper::GetInstallDir(version);
  if (!inst.empty() && startsWith(GetExePath(), inst)) return inst;
  std::wstring const shared = GetSharedFilesDir();
  if (!shared.empty()) return detail::TextOf(detail::PathOf(shared).parent_path());
  return inst;
}

std::map<std::string, std::string> QuarnInternal::GetOperatingSystemDetails() {
  return GetOperatingSystemDetails(QuarnHelper::ReleaseFiles(), QuarnHelper::kDescriptionCommand);
}

std::map<std::string, std::string> QuarnInternal::GetOperatingSystemDetails(
    std::vector<std::string> const& releaseFiles, std::string const& descriptionCommand) {
  std::map<std::string, std::string> details{{"Platform", "Linux"}, {"Distribution", "Unknown"}};
  try {
    for (std::string const& path : releaseFiles) {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
      if (!file) continue;
      std::string line;
      for (int c; (c = std::fgetc(file.get())) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
      boost::algorithm::trim(line);
      if (!line.empty()) {
        details["Distribution"] = line;
        return details;
      }
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(descriptionCommand.c_str(), "r"), &pclose);
    if (!pipe) return details;
    std::string output;
    char chunk[1024];
    for (std::size_t n; (n = std::fread(chunk, 1, 1023, pipe.get())) > 0;) output.append(chunk, n);
    char description[1024] = {};
    // A description longer than the buffer is cut.
    if (std::sscanf(output.c_str(), "Description:%1023[^\n]", description) == 1) {
      std::string text = boost::algorithm::trim_copy(std::string(description));
      if (!text.empty()) details["Distribution"] = text;
    }
  } catch (...) {
  }
  return details;
}

// Part of the same search, so it lives here rather than with the host readers.
std::wstring QuarnHelper::GetInstallDir(std::wstring const& version) {
  std::wstring const root = GetEnv(L"GORM_ROOT" + version);
  std::wstring const exe = QuarnInternal::GetExePath();
  if (startsWith(exe, root)) return root;
  std::wstring const folder = L"v" + version;
  std::size_t const at = exe.rfind(folder);
  if (at == std::wstring::npos) return root;
  fs::path const base = detail::PathOf(exe.substr(0, at));
  fs::path const versioned = base / detail::PathOf(folder);
  if (existsQuietly(versioned / "sharedfiles" / "QUARN")) return detail::TextOf(versioned);
  return root;
}

}  // namespace Torvex
