#include "telemetry/QuarnConfiguration.h"

#include "telemetry/QuarnHelper.h"
#include "telemetry/QuarnInternal.h"
#include "telemetry/QuarnPath.h"

#include <boost/algorithm/string/erase.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace Torvex {

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace {

constexpr char kConsent[] = "TORVEXUsageProgram=on";

std::optional<pt::ptree> readRegionFile(std::wstring const& path) {
  if (path.empty()) return std::nullopt;
  try {
    std::ifstream in(QuarnHelper::WstringToString(path), std::ios::binary);
    if (!in) return std::nullopt;
    pt::ptree tree;
    pt::read_xml(in, tree);
    return tree;
  } catch (...) {
    return std::nullopt;
  }
}

bool envSet(char const* name) {
  char const* value = std::getenv(name);
  return value && *value;
}

}  // namespace

QuarnConfiguration::QuarnConfiguration(std::wstring const& globalConfigFile, std::wstring const& regionConfigFile,
                                       std::wstring const& userConfigFile) {
  Initialize(globalConfigFile, regionConfigFile, userConfigFile);
}

QuarnConfiguration::QuarnConfiguration(std::string const& globalConfigFile, std::string const& regionConfigFile,
                                       std::string const& userConfigFile)
    : QuarnConfiguration(QuarnHelper::StringToWstring(globalConfigFile), QuarnHelper::StringToWstring(regionConfigFile),
                         QuarnHelper::StringToWstring(userConfigFile)) {}

QuarnConfiguration::QuarnConfiguration(std::wstring const& version) {
  std::wstring const v = boost::algorithm::erase_all_copy(version, L".");
  std::wstring const install = QuarnInternal::GetBestInstallDir(v);
  Initialize(install + L"/sharedfiles/globalsettings/TORVEXUsageProgram.txt",
             install + L"/sharedfiles/etc/QuarnRC.xml", QuarnHelper::GetUserDir(v) + L"QuarnUserConfig.txt");
}

QuarnConfiguration::QuarnConfiguration(std::string const& version)
    : QuarnConfiguration(QuarnHelper::StringToWstring(version)) {}

void QuarnConfiguration::Initialize(std::wstring const& global, std::wstring const& region, std::wstring const& user) {
  globalConfigFile = global;
  regionConfigFile = region;
  userConfigFile = user;
}

std::string QuarnConfiguration::removeWhiteSpaces(std::string const& text) {
  return boost::algorithm::erase_all_copy(text, " ");
}

bool QuarnConfiguration::isAllowedByConfigFile(std::wstring const& path) {
  if (path.empty()) return false;
  try {
    std::string content;
    if (std::ifstream in{QuarnHelper::WstringToString(path), std::ios::binary}) {
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return boost::algorithm::trim_copy(removeWhiteSpaces(content)) == kConsent;
  } catch (...) {
    return false;
  }
}

bool QuarnConfiguration::IsAllowedByGlobalConfiguration() const { return isAllowedByConfigFile(globalConfigFile); }

bool QuarnConfiguration::IsEnabledByUser() const { return isAllowedByConfigFile(userConfigFile); }

bool QuarnConfiguration::HasUserConfiguration() const {
  if (userConfigFile.empty()) return false;
  boost::system::error_code ec;
  return fs::exists(detail::PathOf(userConfigFile), ec) && !ec;
}

bool QuarnConfiguration::IsAllowedInRegion() const {
  std::optional<pt::ptree> const tree = readRegionFile(regionConfigFile);
  if (!tree) return false;
  try {
    auto const blocked = tree->get_child_optional("analytics.blocked");
    if (!blocked) return false;
    std::wstring const geo = std::to_wstring(QuarnHelper::GetGeoID());
    std::wstring const tz = QuarnHelper::GetTimezone();
    for (auto const& [name, rule] : *blocked) {
      if (name == "geoid" && QuarnHelper::StringToWstring(rule.data()) == geo) return false;
      if (name == "tzone" && QuarnHelper::StringToWstring(rule.data()) == tz) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool QuarnConfiguration::ShouldShowDialogBoxAtStartup() const {
  return !HasUserConfiguration() && IsAllowedByGlobalConfiguration() && IsAllowedInRegion() &&
         !IsRunningWithinTestbench();
}

bool QuarnConfiguration::ShouldShowHelpMenuItem() const {
  return IsAllowedByGlobalConfiguration() && IsAllowedInRegion();
}

bool QuarnConfiguration::IsRunningWithinTestbench() const { return envSet("TESTBENCH_RUN") || envSet("ARM_RUN"); }

bool QuarnConfiguration::IsAllowedForTestbenchRuns() const { return envSet("DURM_ENABLE_TB_DATA_ANALYTICS"); }

std::wstring QuarnConfiguration::GetAnalyticsServerUrl() const {
  std::optional<pt::ptree> const tree = readRegionFile(regionConfigFile);
  if (!tree) return {};
  try {
    auto const server = tree->get_child_optional("analytics.server");
    return server ? QuarnHelper::StringToWstring(server->data()) : std::wstring();
  } catch (...) {
    return {};
  }
}

void QuarnConfiguration::SaveUserSetting(bool on) const {
  if (userConfigFile.empty()) return;
  try {
    fs::path const file = detail::PathOf(userConfigFile);
    boost::system::error_code ec;
    if (file.has_parent_path()) {
      fs::create_directories(file.parent_path(), ec);
      if (ec) return;
    }
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    if (out) out << (on ? "TORVEXUsageProgram=on" : "TORVEXUsageProgram=off");
  } catch (...) {
  }
}

}  // namespace Torvex
