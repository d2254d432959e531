#pragma once
// The three files that decide whether usage data may be collected here: the installation's
// switch file, the region file and the user's own choice. Every query reads the files afresh.

#include <string>

namespace Torvex {

class QuarnConfiguration {
public:
  QuarnConfiguration(std::wstring const& globalConfigFile, std::wstring const& regionConfigFile,
                     std::wstring const& userConfigFile);
  QuarnConfiguration(std::string const& globalConfigFile, std::string const& regionConfigFile,
                     std::string const& userConfigFile);
  // Paths derived from the product version (dots removed) and the install folder it selects.
  explicit QuarnConfiguration(std::wstring const& version);
  explicit QuarnConfiguration(std::string const& version);

  std::wstring GetGlobalConfigFile() const { return globalConfigFile; }
  std::wstring GetRegionConfigFile() const { return regionConfigFile; }
  std::wstring GetUserConfigFile() const { return userConfigFile; }

  bool IsAllowedByGlobalConfiguration() const;
  bool IsEnabledByUser() const;
  bool HasUserConfiguration() const;
  bool IsAllowedInRegion() const;
  bool ShouldShowDialogBoxAtStartup() const;
  bool ShouldShowHelpMenuItem() const;
  bool IsRunningWithinTestbench() const;
  bool IsAllowedForTestbenchRuns() const;
  std::wstring GetAnalyticsServerUrl() const;

  void SaveUserSetting(bool on) const;

private:
  void Initialize(std::wstring const& global, std::wstring const& region, std::wstring const& user);
  static bool isAllowedByConfigFile(std::wstring const& path);
  static std::string removeWhiteSpaces(std::string const& text);

  std::wstring globalConfigFile;
  std::wstring regionConfigFile;
  std::wstring userConfigFile;
};

}  // namespace Torvex
