// The C# binding entry points: no globals, handles in and out, UTF-16 units at the boundary.

#include "telemetry/QuarnWrapper.h"

#include "telemetry/QuarnClient.h"
#include "telemetry/QuarnConfiguration.h"
#include "telemetry/QuarnEntries.h"
#include "telemetry/QuarnHelper.h"

#include <string>

using Torvex::entryGuard;
using Torvex::QuarnClient;
using Torvex::QuarnConfiguration;
using Torvex::QuarnHelper;

namespace {

// One wide character per unit; surrogate pairs stay two characters.
std::wstring makeWString(char16_t const* text) {
  std::wstring out;
  for (; *text; ++text) out.push_back(static_cast<wchar_t>(static_cast<uint16_t>(*text)));
  return out;
}

// One byte per unit, its low 8 bits.
std::string makeString(char16_t const* text) {
  std::string out;
  for (; *text; ++text) out.push_back(static_cast<char>(*text & 0xFF));
  return out;
}

// Each character cut to its low 16 bits.
char16_t* makeShortString(std::wstring const& text) {
  char16_t* out = new char16_t[text.size() + 1];
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char16_t>(static_cast<uint32_t>(text[i]) & 0xFFFF);
  out[text.size()] = 0;
  return out;
}

QuarnConfiguration* configuration(void* handle) { return static_cast<QuarnConfiguration*>(handle); }
IQuarnClient* client(void* handle) { return static_cast<IQuarnClient*>(handle); }

template <class Query>
bool askConfiguration(void* handle, Query query) {
  return handle && entryGuard(false, [&] { return (configuration(handle)->*query)(); });
}

}  // namespace

extern "C" {

void* CSharp_QuarnConfiguration_CreateQuarnConfiguration(const char16_t* global, const char16_t* region,
                                                         const char16_t* user) {
  if (!global || !region || !user) return nullptr;
  return entryGuard<void*>(nullptr, [&] {
    return new QuarnConfiguration(makeWString(global), makeWString(region), makeWString(user));
  });
}

void* CSharp_QuarnConfiguration_CreateQuarnConfigurationFromVersion(const char16_t* version) {
  if (!version) return nullptr;
  return entryGuard<void*>(nullptr, [&] { return new QuarnConfiguration(makeWString(version)); });
}

bool CSharp_QuarnConfiguration_IsAllowedByGlobalConfiguration(void* handle) {
  return askConfiguration(handle, &QuarnConfiguration::IsAllowedByGlobalConfiguration);
}
bool CSharp_QuarnConfiguration_IsAllowedInRegion(void* handle) {
  return askConfiguration(handle, &QuarnConfiguration::IsAllowedInRegion);
}
bool CSharp_QuarnConfiguration_IsEnabledByUser(void* handle) {
  return askConfiguration(handle, &QuarnConfiguration::IsEnabledByUser);
}
bool CSharp_QuarnConfiguration_HasUserConfiguration(void* handle) {
  return askConfiguration(handle, &QuarnConfiguration::HasUserConfiguration);
}

void CSharp_QuarnConfiguration_SaveUserSetting(void* handle, unsigned char on) {
  if (handle) entryGuard([&] { configuration(handle)->SaveUserSetting(on != 0); });
}

char16_t* CSharp_QuarnConfiguration_GetAnalyticsServerUrl(void* handle) {
  if (!handle) return nullptr;
  return entryGuard<char16_t*>(nullptr,
                               [&] { return makeShortString(configuration(handle)->GetAnalyticsServerUrl()); });
}

void* CSharp_QuarnClient_CreateQuarnClient(const char16_t* name, const char16_t* version, const char16_t* guid,
                                           const char16_t* servicePath, unsigned char unused) {
  if (!name || !version || !guid || !servicePath) return nullptr;
  return entryGuard<void*>(nullptr, [&] {
    std::wstring const n = makeWString(name), v = makeWString(version), g = makeWString(guid),
                       p = makeWString(servicePath);
    // This constructor builds its own configuration and ignores the path and the flag.
    return static_cast<IQuarnClient*>(new QuarnClient(n.c_str(), v.c_str(), g.c_str(), p.c_str(), unused != 0));
  });
}

bool CSharp_QuarnClient_Start(void* handle) {
  return handle && entryGuard(false, [&] { return client(handle)->Start(); });
}

void CSharp_QuarnClient_Stop(void* handle) {
  if (handle) entryGuard([&] { client(handle)->Stop(); });
}

bool CSharp_QuarnClient_AddData_Int(void* handle, const char16_t* key, int32_t value) {
  return handle && key && entryGuard(false, [&] { return client(handle)->AddData(makeString(key).c_str(), value); });
}

bool CSharp_QuarnClient_AddData_String(void* handle, const char16_t* key, const char16_t* value) {
  return handle && key && value && entryGuard(false, [&] {
           std::string const k = makeString(key), v = makeString(value);
           return client(handle)->AddData(k.c_str(), v.c_str());
         });
}

bool CSharp_QuarnClient_AddData_Double(void* handle, const char16_t* key, double value) {
  return handle && key && entryGuard(false, [&] { return client(handle)->AddData(makeString(key).c_str(), value); });
}

bool CSharp_QuarnClient_AddData_Bool(void* handle, const char16_t* key, unsigned char value) {
  return handle && key &&
         entryGuard(false, [&] { return client(handle)->AddData(makeString(key).c_str(), value != 0); });
}

bool CSharp_QuarnClient_AddDataJson_String(void* handle, const char16_t* key, const char16_t* json) {
  return handle && key && json && entryGuard(false, [&] {
           std::string const k = makeString(key), j = makeString(json);
           return client(handle)->AddDataJson(k.c_str(), j.c_str());
         });
}

bool CSharp_QuarnClient_AddDataList_String(void* handle, const char16_t* key, const char16_t* json) {
  return handle && key && json && entryGuard(false, [&] {
           std::string const k = makeString(key), j = makeString(json);
           return client(handle)->AddDataList(k.c_str(), j.c_str());
         });
}

bool CSharp_QuarnClient_AddJson_String(void* handle, const char16_t* json) {
  return handle && json && entryGuard(false, [&] { return client(handle)->AddJson(makeString(json).c_str()); });
}

void CSharp_QuarnClient_SendAll(void* handle) {
  if (handle) entryGuard([&] { client(handle)->Send(nullptr); });
}

void CSharp_QuarnClient_Send(void* handle, const char16_t* entryName) {
  if (handle && entryName) entryGuard([&] { client(handle)->Send(makeWString(entryName).c_str()); });
}

void CSharp_QuarnClient_SetDebugServerUrl(void* handle, const char16_t* url) {
  if (handle && url) entryGuard([&] { client(handle)->SetDebugServerUrl(makeWString(url).c_str()); });
}

void CSharp_QuarnClient_SetDebugDumpFolderPath(void* handle, const char16_t* path) {
  if (handle && path) entryGuard([&] { client(handle)->SetDebugDumpFolderPath(makeWString(path).c_str()); });
}

void CSharp_QuarnClient_SetEnableDebugMode(void* handle, unsigned char on) {
  if (handle) entryGuard([&] { static_cast<QuarnClient*>(client(handle))->SetEnableDebugMode(on != 0); });
}

bool CSharp_QuarnClient_IsServiceRunning(void* handle) {
  return handle && entryGuard(false, [&] { return client(handle)->IsServiceRunning(); });
}

char16_t* CSharp_QuarnClient_GetServiceCommand(void* handle) {
  if (!handle) return nullptr;
  return entryGuard<char16_t*>(nullptr, [&] { return makeShortString(client(handle)->GetServiceCommand()); });
}

bool CSharp_QuarnHelper_IsUserOnTORVEXNetwork(void) {
  return entryGuard(false, [] { return QuarnHelper::IsUserOnTORVEXNetwork(); });
}
int64_t CSharp_QuarnHelper_GetGeoID(void) { return QuarnHelper::GetGeoID(); }
uint64_t CSharp_QuarnHelper_GetTotalPhysicalMemory(void) {
  return entryGuard<uint64_t>(0, [] { return QuarnHelper::GetTotalPhysicalMemory(); });
}
uint64_t CSharp_QuarnHelper_GetNumberOfProcessorPhysicalCores(void) {
  return entryGuard<uint64_t>(0, [] { return QuarnHelper::GetNumberOfProcessorPhysicalCores(); });
}

#define QUARN_CSHARP_HELPER_TEXT(name)                                                        \
  char16_t* CSharp_QuarnHelper_##name(void) {                                                 \
    return entryGuard<char16_t*>(nullptr, [] { return makeShortString(QuarnHelper::name()); }); \
  }
QUARN_CSHARP_HELPER_TEXT(GetTimezone)
QUARN_CSHARP_HELPER_TEXT(GetGraphicsCardName)
QUARN_CSHARP_HELPER_TEXT(GetProcessorName)
QUARN_CSHARP_HELPER_TEXT(GetOperatingSystemName)
QUARN_CSHARP_HELPER_TEXT(GetIso3CountryCode)
#undef QUARN_CSHARP_HELPER_TEXT

void CSharp_QuarnHelper_DeleteString(char16_t* text) { delete[] text; }

}  // extern "C"
