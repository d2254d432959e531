// Construction, data entry, settings and paths of the client.

#include "telemetry/QuarnClient.h"

#include "telemetry/QuarnConfiguration.h"
#include "telemetry/QuarnHelper.h"
#include "telemetry/QuarnInternal.h"
#include "telemetry/QuarnMessageData.h"
#include "telemetry/QuarnPath.h"
#include "telemetry/QuarnService.h"
#include "telemetry/QuarnServiceSeam.h"

#include <boost/algorithm/string/erase.hpp>
#include <boost/filesystem.hpp>

#include <stdexcept>

namespace Torvex {

namespace fs = boost::filesystem;

namespace {

wchar_t const* required(wchar_t const* text) {
  if (!text) throw std::invalid_argument("QuarnClient: null text");
  return text;
}

}  // namespace

QuarnClient::QuarnClient(wchar_t const* name, wchar_t const* version, wchar_t const* guid, wchar_t const* servicePath,
                         QuarnConfiguration const* configuration)
    : m_pConfiguration(configuration), m_servicePath(required(servicePath)) {
  construct(name, version, guid);
}

QuarnClient::QuarnClient(wchar_t const* name, wchar_t const* version, wchar_t const* guid, wchar_t const*, bool)
    : m_ownsConfiguration(true), m_pConfiguration(new QuarnConfiguration(std::wstring(required(version)))) {
  try {
    construct(name, version, guid);
  } catch (...) {
    delete m_pConfiguration;
    throw;
  }
}

void QuarnClient::construct(wchar_t const* name, wchar_t const* version, wchar_t const* guid) {
  m_pSeam = &QuarnServiceSeam::Current();
  init(required(name), required(version), required(guid));
  try {
    // Without consent no launcher is chosen: choosing one may run the service program.
    if (hasConsent()) m_pService = m_pSeam->CreateService(*this);
  } catch (...) {
    delete m_pMessageData;
    throw;
  }
}

void QuarnClient::init(wchar_t const* name, wchar_t const* version, wchar_t const* guid) {
  m_applicationName = name;
  m_versionNoDots = boost::algorithm::erase_all_copy(std::wstring(version), L".");
  m_applicationVersion = version;
  m_applicationGuid = guid;
  m_pMessageData = new QuarnMessageData;
  m_registered = false;
  m_debugMode = false;
  m_debugFromEnvironment = false;
  std::wstring const dumpFolder = QuarnHelper::GetEnv(L"TORVEX_QUARN_DEBUG_LOG_OVERRIDE");
  if (!dumpFolder.empty()) {
    m_debugMode = true;
    SetDebugDumpFolderPath(dumpFolder.c_str());
    m_debugFromEnvironment = true;
  }
}

QuarnClient::~QuarnClient() {
  Stop();
  delete m_pMessageData;
  if (m_ownsConfiguration) delete m_pConfiguration;
  delete m_pService;
}

bool QuarnClient::hasConsent() const {
  return m_pConfiguration && m_pConfiguration->IsEnabledByUser() &&
         m_pConfiguration->IsAllowedByGlobalConfiguration() && m_pConfiguration->IsAllowedInRegion();
}

bool QuarnClient::chooseServiceIfConsented() {
  if (!hasConsent()) return false;
  if (!m_pService) m_pService = m_pSeam->CreateService(*this);
  return true;
}

bool QuarnClient::AddData(char const* key, int value) { return key && m_pMessageData->AddData(key, value); }
bool QuarnClient::AddData(char const* key, double value) { return key && m_pMessageData->AddData(key, value); }
bool QuarnClient::AddData(char const* key, bool value) { return key && m_pMessageData->AddData(key, value); }
bool QuarnClient::AddData(char const* key, char const* value) {
  return key && value && m_pMessageData->AddData(key, value);
}

bool QuarnClient::AddDataJson(char const* key, char const* json) {
  return key && json && m_pMessageData->AddJson(key, json);
}

bool QuarnClient::AddDataList(char const* key, char const* json) {
  return key && json && m_pMessageData->AddList(key, json);
}

bool QuarnClient::AddJson(char const* json) { return json && m_pMessageData->AddJson(std::string(json)); }

void QuarnClient::AddData(wchar_t const* key, int value) {
  if (key) m_pMessageData->AddData(std::wstring(key), value);
}
void QuarnClient::AddData(wchar_t const* key, double value) {
  if (key) m_pMessageData->AddData(std::wstring(key), value);
}
void QuarnClient::AddData(wchar_t const* key, bool value) {
  if (key) m_pMessageData->AddData(std::wstring(key), value);
}
void QuarnClient::AddData(wchar_t const* key, wchar_t const* value) {
  if (key && value) m_pMessageData->AddData(std::wstring(key), std::wstring(value));
}

bool QuarnClient::IsServiceRunning() {
  try {
    return m_pSeam->IsServiceRunning(*this);
  } catch (...) {
    return false;
  }
}

std::wstring QuarnClient::GetServiceCommand() {
  try {
    return m_pService ? m_pService->GetServiceCommand() : std::wstring();
  } catch (...) {
    return {};
  }
}

void QuarnClient::SetDebugServerUrl(wchar_t const* url) {
  if (url) m_debugServerUrl = url;
}

void QuarnClient::SetDebugDumpFolderPath(wchar_t const* path) {
  if (path && !m_debugFromEnvironment) m_debugDumpFolder = path;
}

void QuarnClient::SetApplicationVersionToSendToServer(wchar_t const* version) {
  if (version && *version) m_applicationVersion = version;
}

void QuarnClient::SetEnableDebugMode(bool on) {
  if (!m_debugFromEnvironment || on) m_debugMode = on;
}

std::wstring QuarnClient::GetTelemetryDir() const {
  if (!m_pConfiguration) return {};
  return detail::TextOf(detail::PathOf(m_pConfiguration->GetUserConfigFile()).parent_path() / "quarn-data");
}

std::wstring QuarnClient::GetStandaloneServicePath() const {
  fs::path path = detail::PathOf(m_servicePath);
  if (path.empty()) {
    std::wstring const install = QuarnInternal::GetBestInstallDir(m_versionNoDots);
    if (install.empty()) return {};
    path = detail::PathOf(install) / "sharedfiles" / "QUARN" / "bin" / "linux64" / "quarn-standalone-service";
  }
  boost::system::error_code ec;
  // A relative path would be searched for when run; it names a file below the current folder.
  path = fs::absolute(path);
  fs::path const canonical = fs::weakly_canonical(path, ec);
  return detail::TextOf(ec ? path : canonical);
}

}  // namespace Torvex
