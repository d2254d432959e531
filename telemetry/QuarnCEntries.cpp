// The C entry points and their two process-wide objects.

#include "telemetry/QuarnWrapper.h"

#include "telemetry/QuarnClient.h"
#include "telemetry/QuarnConfiguration.h"
#include "telemetry/QuarnEntries.h"
#include "telemetry/QuarnHelper.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

using Torvex::entryGuard;
using Torvex::QuarnClient;
using Torvex::QuarnConfiguration;
using Torvex::QuarnHelper;

namespace {

IQuarnClient* m_pClient = nullptr;
QuarnConfiguration* m_pConfig = nullptr;
// A configuration replaced while the current client borrows it; it goes with that client.
QuarnConfiguration* m_pRetiredConfig = nullptr;
QuarnConfiguration const* m_pBorrowedConfig = nullptr;

void destroyClient() {
  delete m_pClient;
  m_pClient = nullptr;
  delete m_pRetiredConfig;
  m_pRetiredConfig = nullptr;
  m_pBorrowedConfig = nullptr;
}

int replaceConfiguration(auto&& make) {
  if (m_pConfig) {
    if (m_pConfig == m_pBorrowedConfig) {
      m_pRetiredConfig = m_pConfig;
    } else {
      delete m_pConfig;
    }
    m_pConfig = nullptr;
  }
  m_pConfig = make();
  return 0;
}

std::wstring decode(char const* text) { return QuarnHelper::StringToWstring(std::string(text)); }

char* makeCharString(std::wstring const& text) {
  std::string const bytes = QuarnHelper::WstringToString(text);
  char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
  if (!block) {
    std::cerr << "makeCharString: Memory allocation error." << std::endl;
    return nullptr;
  }
  std::strncpy(block, bytes.c_str(), bytes.size() + 1);
  return block;
}

wchar_t* makeWCharString(std::wstring const& text) {
  wchar_t* block = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  if (!block) {
    std::cerr << "makeWCharString: Memory allocation error." << std::endl;
    return nullptr;
  }
  std::wmemcpy(block, text.c_str(), text.size() + 1);
  return block;
}

int flag(bool value) { return value ? 1 : 0; }

template <class Query>
int askConfiguration(Query query) {
  return entryGuard(0, [&] { return m_pConfig ? flag((m_pConfig->*query)()) : 0; });
}

template <class Get>
char* configurationText(Get get) {
  return entryGuard<char*>(nullptr, [&] { return m_pConfig ? makeCharString((m_pConfig->*get)()) : nullptr; });
}

template <class Get>
wchar_t* configurationTextW(Get get) {
  return entryGuard<wchar_t*>(nullptr, [&] { return m_pConfig ? makeWCharString((m_pConfig->*get)()) : nullptr; });
}

// The client as the class, for its operations outside the interface.
QuarnClient* concreteClient() { return static_cast<QuarnClient*>(m_pClient); }

}  // namespace

namespace Torvex {
IQuarnClient* CurrentEntryClient() { return m_pClient; }
QuarnConfiguration const* CurrentEntryConfiguration() { return m_pConfig; }
}  // namespace Torvex

extern "C" {

int CreateQuarnConfiguration(const char* global, const char* region, const char* user) {
  if (!global || !region || !user) return 1;
  return entryGuard(1, [&] {
    return replaceConfiguration([&] { return new QuarnConfiguration(decode(global), decode(region), decode(user)); });
  });
}

int CreateQuarnConfigurationW(const wchar_t* global, const wchar_t* region, const wchar_t* user) {
  if (!global || !region || !user) return 1;
  return entryGuard(1, [&] {
    return replaceConfiguration([&] {
      return new QuarnConfiguration(std::wstring(global), std::wstring(region), std::wstring(user));
    });
  });
}

int CreateQuarnConfigurationDefault(const char* version) {
  if (!version) return 1;
  return entryGuard(1, [&] { return replaceConfiguration([&] { return new QuarnConfiguration(decode(version)); }); });
}

int CreateQuarnConfigurationDefaultW(const wchar_t* version) {
  if (!version) return 1;
  return entryGuard(1, [&] {
    return replaceConfiguration([&] { return new QuarnConfiguration(std::wstring(version)); });
  });
}

int QuarnConfiguration_IsAllowedByGlobalConfiguration(void) {
  return askConfiguration(&QuarnConfiguration::IsAllowedByGlobalConfiguration);
}
int QuarnConfiguration_IsAllowedInRegion(void) { return askConfiguration(&QuarnConfiguration::IsAllowedInRegion); }
int QuarnConfiguration_IsEnabledByUser(void) { return askConfiguration(&QuarnConfiguration::IsEnabledByUser); }
int QuarnConfiguration_HasUserConfiguration(void) {
  return askConfiguration(&QuarnConfiguration::HasUserConfiguration);
}
int QuarnConfiguration_ShouldShowDialogBoxAtStartup(void) {
  return askConfiguration(&QuarnConfiguration::ShouldShowDialogBoxAtStartup);
}
int QuarnConfiguration_ShouldShowHelpMenuItem(void) {
  return askConfiguration(&QuarnConfiguration::ShouldShowHelpMenuItem);
}
int QuarnConfiguration_IsRunningWithinTestbench(void) {
  return askConfiguration(&QuarnConfiguration::IsRunningWithinTestbench);
}
int QuarnConfiguration_IsAllowedForTestbenchRuns(void) {
  return askConfiguration(&QuarnConfiguration::IsAllowedForTestbenchRuns);
}

void QuarnConfiguration_SaveUserSetting(int on) {
  entryGuard([&] {
    if (m_pConfig) m_pConfig->SaveUserSetting(on != 0);
  });
}

char* QuarnConfiguration_GetAnalyticsServerUrl(void) {
  return configurationText(&QuarnConfiguration::GetAnalyticsServerUrl);
}
wchar_t* QuarnConfiguration_GetAnalyticsServerUrlW(void) {
  return configurationTextW(&QuarnConfiguration::GetAnalyticsServerUrl);
}
char* QuarnConfiguration_GetGlobalConfigFile(void) {
  return configurationText(&QuarnConfiguration::GetGlobalConfigFile);
}
wchar_t* QuarnConfiguration_GetGlobalConfigFileW(void) {
  return configurationTextW(&QuarnConfiguration::GetGlobalConfigFile);
}
char* QuarnConfiguration_GetRegionConfigFile(void) {
  return configurationText(&QuarnConfiguration::GetRegionConfigFile);
}
wchar_t* QuarnConfiguration_GetRegionConfigFileW(void) {
  return configurationTextW(&QuarnConfiguration::GetRegionConfigFile);
}

int CreateQuarnClientW(const wchar_t* name, const wchar_t* version, const wchar_t* guid) {
  if (!name || !version || !guid) return 1;
  return entryGuard(1, [&] {
    destroyClient();
    m_pClient = new QuarnClient(name, version, guid, L"", false);
    return 0;
  });
}

int CreateQuarnClient(const char* name, const char* version, const char* guid) {
  if (!name || !version || !guid) return 1;
  return entryGuard(1, [&] {
    std::wstring const n = decode(name), v = decode(version), g = decode(guid);
    int const result = CreateQuarnClientW(n.c_str(), v.c_str(), g.c_str());
    return m_pClient ? result : 1;
  });
}

int CreateQuarnClientWithCustomServicePathW(const wchar_t* name, const wchar_t* version, const wchar_t* guid,
                                            const wchar_t* servicePath) {
  if (!name || !version || !guid || !servicePath) return 1;
  if (!m_pConfig) {
    std::cerr << "You must call a CreateQuarnConfiguration method before using this method." << std::endl;
    return 2;
  }
  return entryGuard(1, [&] {
    destroyClient();
    m_pClient = new QuarnClient(name, version, guid, servicePath, static_cast<QuarnConfiguration const*>(m_pConfig));
    m_pBorrowedConfig = m_pConfig;
    return 0;
  });
}

int CreateQuarnClientWithCustomServicePath(const char* name, const char* version, const char* guid,
                                           const char* servicePath) {
  if (!name || !version || !guid || !servicePath) return 1;
  return entryGuard(1, [&] {
    std::wstring const p = decode(servicePath), g = decode(guid), v = decode(version), n = decode(name);
    return CreateQuarnClientWithCustomServicePathW(n.c_str(), v.c_str(), g.c_str(), p.c_str());
  });
}

bool QuarnClient_Start(void) {
  return entryGuard(false, [] { return m_pClient && m_pClient->Start(); });
}

void QuarnClient_Stop(void) {
  entryGuard([] {
    if (m_pClient) m_pClient->Stop();
  });
}

int QuarnClient_AddData_String(const char* key, const char* value) {
  return entryGuard(0, [&] { return m_pClient && key && value ? flag(m_pClient->AddData(key, value)) : 0; });
}

int QuarnClient_AddData_Double(const char* key, double value) {
  return entryGuard(0, [&] { return m_pClient && key ? flag(m_pClient->AddData(key, value)) : 0; });
}

int QuarnClient_AddData_Int(const char* key, int value) {
  return entryGuard(0, [&] { return m_pClient && key ? flag(m_pClient->AddData(key, value)) : 0; });
}

int QuarnClient_AddData_Bool(const char* key, int value) { return QuarnClient_AddData_Int(key, value); }

void QuarnClient_AddData_StringW(const wchar_t* key, const wchar_t* value) {
  entryGuard([&] {
    if (m_pClient && key && value) m_pClient->AddData(key, value);
  });
}

void QuarnClient_AddData_DoubleW(const wchar_t* key, double value) {
  entryGuard([&] {
    if (m_pClient && key) m_pClient->AddData(key, value);
  });
}

void QuarnClient_AddData_IntW(const wchar_t* key, int value) {
  entryGuard([&] {
    if (m_pClient && key) m_pClient->AddData(key, value);
  });
}

void QuarnClient_AddData_BoolW(const wchar_t* key, int value) { QuarnClient_AddData_IntW(key, value); }

int QuarnClient_AddDataJson_String(const char* key, const char* json) {
  return entryGuard(0, [&] { return m_pClient && key && json ? flag(m_pClient->AddDataJson(key, json)) : 0; });
}

int QuarnClient_AddDataList_String(const char* key, const char* json) {
  return entryGuard(0, [&] { return m_pClient && key && json ? flag(m_pClient->AddDataList(key, json)) : 0; });
}

int QuarnClient_AddJson_String(const char* json) {
  return entryGuard(0, [&] { return m_pClient && json ? flag(m_pClient->AddJson(json)) : 0; });
}

void QuarnClient_SendAll(void) {
  entryGuard([] {
    if (m_pClient) m_pClient->Send(nullptr);
  });
}

void QuarnClient_Send(void) { QuarnClient_SendAll(); }

char* QuarnClient_GetServiceCommand(void) {
  return entryGuard<char*>(nullptr,
                           [] { return m_pClient ? makeCharString(m_pClient->GetServiceCommand()) : nullptr; });
}

wchar_t* QuarnClient_GetServiceCommandW(void) {
  return entryGuard<wchar_t*>(nullptr,
                              [] { return m_pClient ? makeWCharString(m_pClient->GetServiceCommand()) : nullptr; });
}

char* QuarnClient_GetTelemetryDir(void) {
  return entryGuard<char*>(nullptr,
                           [] { return m_pClient ? makeCharString(concreteClient()->GetTelemetryDir()) : nullptr; });
}

wchar_t* QuarnClient_GetTelemetryDirW(void) {
  return entryGuard<wchar_t*>(
      nullptr, [] { return m_pClient ? makeWCharString(concreteClient()->GetTelemetryDir()) : nullptr; });
}

void QuarnClient_SetDebugServerUrlW(const wchar_t* url) {
  entryGuard([&] {
    if (m_pClient && url) m_pClient->SetDebugServerUrl(url);
  });
}

void QuarnClient_SetDebugServerUrl(const char* url) {
  entryGuard([&] {
    if (m_pClient && url) m_pClient->SetDebugServerUrl(decode(url).c_str());
  });
}

void QuarnClient_SetDebugDumpFolderPathW(const wchar_t* path) {
  entryGuard([&] {
    if (m_pClient && path) m_pClient->SetDebugDumpFolderPath(path);
  });
}

void QuarnClient_SetDebugDumpFolderPath(const char* path) {
  entryGuard([&] {
    if (m_pClient && path) m_pClient->SetDebugDumpFolderPath(decode(path).c_str());
  });
}

void QuarnClient_SetEnableDebugMode(int on) {
  entryGuard([&] {
    if (m_pClient) concreteClient()->SetEnableDebugMode(on != 0);
  });
}

void QuarnClient_AddSslCertificate(void) {}
void QuarnClient_AddSslCertificateW(void) {}

int QuarnHelper_IsUserOnTORVEXNetwork(void) {
  return entryGuard(0, [] { return flag(QuarnHelper::IsUserOnTORVEXNetwork()); });
}
int64_t QuarnHelper_GetGeoID(void) { return QuarnHelper::GetGeoID(); }
uint64_t QuarnHelper_GetTotalPhysicalMemory(void) {
  return entryGuard<uint64_t>(0, [] { return QuarnHelper::GetTotalPhysicalMemory(); });
}
uint64_t QuarnHelper_GetNumberOfProcessorPhysicalCores(void) {
  return entryGuard<uint64_t>(0, [] { return QuarnHelper::GetNumberOfProcessorPhysicalCores(); });
}

#define QUARN_HELPER_TEXT(name)                                                                         \
  char* QuarnHelper_##name(void) {                                                                      \
    return entryGuard<char*>(nullptr, [] { return makeCharString(QuarnHelper::name()); });              \
  }                                                                                                     \
  wchar_t* QuarnHelper_##name##W(void) {                                                                \
    return entryGuard<wchar_t*>(nullptr, [] { return makeWCharString(QuarnHelper::name()); });          \
  }
QUARN_HELPER_TEXT(GetTimezone)
QUARN_HELPER_TEXT(GetIso3CountryCode)
QUARN_HELPER_TEXT(GetGraphicsCardName)
QUARN_HELPER_TEXT(GetProcessorName)
QUARN_HELPER_TEXT(GetOperatingSystemName)
#undef QUARN_HELPER_TEXT

int ReleaseQUARN(void) {
  entryGuard([] { destroyClient(); });
  delete m_pConfig;
  m_pConfig = nullptr;
  return 0;
}

}  // extern "C"
