#include "telemetry/QuarnHelper.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem.hpp>
#include <boost/locale/encoding_utf.hpp>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>

namespace Torvex {

namespace {

// Markers of the maker's own network, lower case: two domain names and two fragments of one.
constexpr char const* kNetworkMarkers[] = {"torvex.", ".torvex", "corp.torvex.example", "lab.torvex.example"};

constexpr std::size_t kMaxLine = 1023;
constexpr std::size_t kMaxPackages = 512;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool holdsMarker(std::string const& name) {
  std::string const lower = lowerCase(name);
  return std::any_of(std::begin(kNetworkMarkers), std::end(kNetworkMarkers),
                     [&](char const* marker) { return lower.find(marker) != std::string::npos; });
}

// A line as the C readers see it: at most kMaxLine bytes, the line feed kept when it fits.
bool readLine(std::FILE* file, std::string& line) {
  char buffer[kMaxLine + 1];
  if (!std::fgets(buffer, sizeof buffer, file)) return false;
  line = buffer;
  return true;
}

std::wstring trimmedText(std::string const& bytes) {
  return boost::algorithm::trim_copy(QuarnHelper::StringToWstring(bytes));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct PipeCloser {
  void operator()(std::FILE* f) const { pclose(f); }
};
using Pipe = std::unique_ptr<std::FILE, PipeCloser>;

}  // namespace

char const* const QuarnHelper::kDescriptionCommand = "lsb_release -d";

std::vector<std::string> const& QuarnHelper::ReleaseFiles() {
  static std::vector<std::string> const files{"/etc/redhat-release", "/etc/SuSE-release", "/etc/centos-release"};
  return files;
}

std::wstring QuarnHelper::StringToWstring(std::string const& text) {
  return boost::locale::conv::utf_to_utf<wchar_t>(text, boost::locale::conv::skip);
}

std::wstring QuarnHelper::StringToWstring(char const* text) {
  return text ? StringToWstring(std::string(text)) : std::wstring();
}

std::string QuarnHelper::WstringToString(std::wstring const& text) {
  return boost::locale::conv::utf_to_utf<char>(text, boost::locale::conv::skip);
}

bool QuarnHelper::IsUserOnTORVEXNetwork(std::string const& hostName, std::string const& domainName) {
  return holdsMarker(hostName) || holdsMarker(domainName);
}

bool QuarnHelper::IsUserOnTORVEXNetwork() {
  char buffer[256] = {};
  if (gethostname(buffer, 255) == 0 && holdsMarker(buffer)) return true;
  std::fill(std::begin(buffer), std::end(buffer), '\0');
  return getdomainname(buffer, 255) == 0 && holdsMarker(buffer);
}

int64_t QuarnHelper::GetGeoID() { return -1; }

uint64_t QuarnHelper::GetTotalPhysicalMemory() { return GetTotalPhysicalMemory("/proc/meminfo"); }

uint64_t QuarnHelper::GetTotalPhysicalMemory(std::string const& meminfoPath) {
  File file(std::fopen(meminfoPath.c_str(), "r"));
  if (!file) return 0;
  uint64_t total = 0;
  std::string line;
  while (readLine(file.get(), line)) {
    unsigned long kib = 0;
    if (std::sscanf(line.c_str(), "MemTotal: %lu", &kib) == 1) total = static_cast<uint64_t>(kib) * 1024u;
  }
  return std::ferror(file.get()) ? 0 : total;
}

uint64_t QuarnHelper::GetNumberOfProcessorPhysicalCores() {
  return GetNumberOfProcessorPhysicalCores("/proc/cpuinfo");
}

uint64_t QuarnHelper::GetNumberOfProcessorPhysicalCores(std::string const& cpuinfoPath) {
  File file(std::fopen(cpuinfoPath.c_str(), "r"));
  if (!file) return 0;
  std::vector<unsigned long> packages;
  uint64_t sum = 0;
  bool skip = false;
  std::string line;
  while (readLine(file.get(), line)) {
    unsigned long value = 0;
    if (std::sscanf(line.c_str(), "physical id\t: %lu", &value) == 1) {
      if (std::find(packages.begin(), packages.end(), value) != packages.end()) {
        skip = true;
      } else {
        // Past the table's size a package is still counted, only not remembered.
        if (packages.size() < kMaxPackages) packages.push_back(value);
        skip = false;
      }
    } else if (!skip && std::sscanf(line.c_str(), "cpu cores\t: %lu", &value) == 1) {
      sum += value;
    }
  }
  return std::ferror(file.get()) ? 0 : sum;
}

std::wstring QuarnHelper::GetTempDir() {
  return StringToWstring((boost::filesystem::temp_directory_path() / ".torvex" / "quarn").string());
}

std::wstring QuarnHelper::GetEnv(std::wstring const& name) {
  std::string narrow;
  narrow.reserve(name.size());
  for (wchar_t c : name) narrow.push_back(static_cast<char>(c & 0xFF));
  char const* value = std::getenv(narrow.c_str());
  return value ? StringToWstring(value) : std::wstring();
}

std::wstring QuarnHelper::GetUserDir(std::wstring const& version) {
  return GetEnv(L"HOME") + L"/.torvex/v" + version + L"/";
}

std::wstring QuarnHelper::GetIso3CountryCode() { return L"Unknown(Linux)"; }

std::wstring QuarnHelper::GetTimezone() {
  try {
    tzset();
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return L"Unknown";
    char buffer[80] = {};
    std::size_t const n = std::strftime(buffer, sizeof buffer, "%Z%z", &local);
    return trimmedText(std::string(buffer, n));
  } catch (...) {
    return L"Unknown";
  }
}

std::wstring QuarnHelper::GetOperatingSystemName() {
  return GetOperatingSystemName(ReleaseFiles(), kDescriptionCommand);
}

std::wstring QuarnHelper::GetOperatingSystemName(std::vector<std::string> const& releaseFiles,
                                                 std::string const& descriptionCommand) {
  try {
    for (std::string const& path : releaseFiles) {
      File file(std::fopen(path.c_str(), "r"));
      if (!file) continue;
      std::string line;
      return readLine(file.get(), line) ? trimmedText(line) : L"Linux";
    }
    Pipe pipe(popen(descriptionCommand.c_str(), "r"));
    if (!pipe) return L"Linux";
    std::string line;
    if (!readLine(pipe.get(), line)) return L"Linux";
    char description[kMaxLine + 1] = {};
    if (std::sscanf(line.c_str(), "Description:%1023[^\n]", description) != 1) return L"Linux";
    return trimmedText(description);
  } catch (...) {
    return L"Linux";
  }
}

std::wstring QuarnHelper::GetProcessorName() { return GetProcessorName("/proc/cpuinfo"); }

std::wstring QuarnHelper::GetProcessorName(std::string const& cpuinfoPath) {
  try {
    File file(std::fopen(cpuinfoPath.c_str(), "r"));
    if (!file) return L"Unknown";
    std::string line;
    while (readLine(file.get(), line)) {
      char name[kMaxLine + 1] = {};
      if (std::sscanf(line.c_str(), "model name :%1023[^\n]", name) == 1) return trimmedText(name);
    }
  } catch (...) {
  }
  return L"Unknown";
}

std::wstring QuarnHelper::GetGraphicsCardName() {
  static std::vector<std::pair<std::string, std::string>> const listers{
      {"which lspci > /dev/null 2>&1", "lspci"},
      {"which /usr/bin/lspci > /dev/null 2>&1", "/usr/bin/lspci"},
      {"which /sbin/lspci > /dev/null 2>&1", "/sbin/lspci"}};
  return GetGraphicsCardName(listers);
}

std::wstring QuarnHelper::GetGraphicsCardName(std::vector<std::pair<std::string, std::string>> const& listers) {
  try {
    std::string lister;
    for (auto const& [probe, command] : listers) {
      if (std::system(probe.c_str()) == 0) {
        lister = command;
        break;
      }
    }
    if (lister.empty()) return L"Unknown";
    auto firstLine = [](std::string const& command) {
      char buffer[128] = {};
      if (Pipe pipe{popen(command.c_str(), "r")}) {
        if (!std::fgets(buffer, sizeof buffer, pipe.get())) buffer[0] = '\0';
      }
      return std::string(buffer);
    };
    std::string const vendor = firstLine(lister + " -mm | grep VGA | cut -d '\"' -f 4");
    std::string const device = firstLine(lister + " -mm | grep VGA | cut -d '\"' -f 6");
    // A line that holds only its line feed is empty too: cut prints one for a missing field.
    auto blank = [](std::string const& line) { return line.empty() || line == "\n"; };
    if (blank(vendor) || blank(device)) return L"Unknown";
    std::string joined = vendor + device;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    return trimmedText(joined);
  } catch (...) {
    return L"Unknown";
  }
}

}  // namespace Torvex
