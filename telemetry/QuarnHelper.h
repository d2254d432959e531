#pragma once
// Host description and text conversion for the telemetry library. Stateless; every
// operation that can fail gives a fixed fall-back value, except GetTempDir.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Torvex {

class QuarnHelper {
public:
  // UTF-8 <-> one code point per wchar_t; invalid sequences and code points are dropped.
  static std::wstring StringToWstring(std::string const& text);
  static std::wstring StringToWstring(char const* text);
  static std::string WstringToString(std::wstring const& text);

  static bool IsUserOnTORVEXNetwork();
  static int64_t GetGeoID();
  static uint64_t GetTotalPhysicalMemory();
  static uint64_t GetNumberOfProcessorPhysicalCores();
  static std::wstring GetTempDir();
  static std::wstring GetEnv(std::wstring const& name);
  static std::wstring GetUserDir(std::wstring const& version);
  static std::wstring GetIso3CountryCode();
  static std::wstring GetTimezone();
  static std::wstring GetOperatingSystemName();
  static std::wstring GetProcessorName();
  static std::wstring GetGraphicsCardName();
  static std::wstring GetInstallDir(std::wstring const& version);

  // The same readers over a given source, so that fixtures can stand in for the host's files,
  // names and commands.
  static bool IsUserOnTORVEXNetwork(std::string const& hostName, std::string const& domainName);
  static uint64_t GetTotalPhysicalMemory(std::string const& meminfoPath);
  static uint64_t GetNumberOfProcessorPhysicalCores(std::string const& cpuinfoPath);
  static std::wstring GetProcessorName(std::string const& cpuinfoPath);
  static std::wstring GetOperatingSystemName(std::vector<std::string> const& releaseFiles,
                                             std::string const& descriptionCommand);
  // listers: (probe command for `system`, lister command) pairs, tried in order.
  static std::wstring GetGraphicsCardName(std::vector<std::pair<std::string, std::string>> const& listers);

  // The release files and the description command that the host readers look at.
  static std::vector<std::string> const& ReleaseFiles();
  static char const* const kDescriptionCommand;
};

}  // namespace Torvex
