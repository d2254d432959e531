/* libQuarnWrapper: the C and C# entry points of the usage-telemetry client.
 *
 * C entries keep one process-wide configuration and one process-wide client. Texts they
 * return are malloc blocks that the caller frees with free(). A null argument, or a call that
 * needs a configuration or client not yet created, gives the entry's negative result (0,
 * false, nothing, a null text) without effect.
 *
 * CSharp_ entries keep nothing: create entries hand out the object, later entries take it
 * first. Their texts are zero-terminated UTF-16 units; texts they return are released with
 * CSharp_QuarnHelper_DeleteString.
 *
 * The library itself asks the user's, the installation's and the region's consent before it
 * collects host data or contacts the service: a client without all three starts nothing and
 * sends nothing. Hosts still ask the consent queries to decide on the dialog. */
#ifndef QUARN_WRAPPER_H
#define QUARN_WRAPPER_H

#include <stdbool.h>
#include <stdint.h>
#include <wchar.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Configuration. Create entries return 0, or 1 when given a null text or when the
 * configuration cannot be made. */
int CreateQuarnConfiguration(const char* globalConfigFile, const char* regionConfigFile, const char* userConfigFile);
int CreateQuarnConfigurationW(const wchar_t* globalConfigFile, const wchar_t* regionConfigFile,
                              const wchar_t* userConfigFile);
int CreateQuarnConfigurationDefault(const char* productVersion);
int CreateQuarnConfigurationDefaultW(const wchar_t* productVersion);
int QuarnConfiguration_IsAllowedByGlobalConfiguration(void);
int QuarnConfiguration_IsAllowedInRegion(void);
int QuarnConfiguration_IsEnabledByUser(void);
int QuarnConfiguration_HasUserConfiguration(void);
int QuarnConfiguration_ShouldShowDialogBoxAtStartup(void);
int QuarnConfiguration_ShouldShowHelpMenuItem(void);
int QuarnConfiguration_IsRunningWithinTestbench(void);
int QuarnConfiguration_IsAllowedForTestbenchRuns(void);
void QuarnConfiguration_SaveUserSetting(int on);
char* QuarnConfiguration_GetAnalyticsServerUrl(void);
wchar_t* QuarnConfiguration_GetAnalyticsServerUrlW(void);
char* QuarnConfiguration_GetGlobalConfigFile(void);
wchar_t* QuarnConfiguration_GetGlobalConfigFileW(void);
char* QuarnConfiguration_GetRegionConfigFile(void);
wchar_t* QuarnConfiguration_GetRegionConfigFileW(void);

/* Client. Create entries return 0; 1 for a null text or a failed construction; the custom
 * service path entries return 2 without a configuration. */
int CreateQuarnClient(const char* applicationName, const char* version, const char* applicationGuid);
int CreateQuarnClientW(const wchar_t* applicationName, const wchar_t* version, const wchar_t* applicationGuid);
int CreateQuarnClientWithCustomServicePath(const char* applicationName, const char* version,
                                           const char* applicationGuid, const char* servicePath);
int CreateQuarnClientWithCustomServicePathW(const wchar_t* applicationName, const wchar_t* version,
                                            const wchar_t* applicationGuid, const wchar_t* servicePath);
bool QuarnClient_Start(void);
void QuarnClient_Stop(void);
int QuarnClient_AddData_String(const char* key, const char* value);
int QuarnClient_AddData_Double(const char* key, double value);
int QuarnClient_AddData_Int(const char* key, int value);
/* Stores the flag as the integer it is, not as a JSON boolean. */
int QuarnClient_AddData_Bool(const char* key, int flag);
void QuarnClient_AddData_StringW(const wchar_t* key, const wchar_t* value);
void QuarnClient_AddData_DoubleW(const wchar_t* key, double value);
void QuarnClient_AddData_IntW(const wchar_t* key, int value);
void QuarnClient_AddData_BoolW(const wchar_t* key, int flag);
int QuarnClient_AddDataJson_String(const char* key, const char* json);
int QuarnClient_AddDataList_String(const char* key, const char* json);
int QuarnClient_AddJson_String(const char* json);
void QuarnClient_SendAll(void);
void QuarnClient_Send(void);
char* QuarnClient_GetServiceCommand(void);
wchar_t* QuarnClient_GetServiceCommandW(void);
char* QuarnClient_GetTelemetryDir(void);
wchar_t* QuarnClient_GetTelemetryDirW(void);
void QuarnClient_SetDebugServerUrl(const char* url);
void QuarnClient_SetDebugServerUrlW(const wchar_t* url);
void QuarnClient_SetDebugDumpFolderPath(const char* path);
void QuarnClient_SetDebugDumpFolderPathW(const wchar_t* path);
void QuarnClient_SetEnableDebugMode(int on);
void QuarnClient_AddSslCertificate(void);
void QuarnClient_AddSslCertificateW(void);

/* Host information. */
int QuarnHelper_IsUserOnTORVEXNetwork(void);
int64_t QuarnHelper_GetGeoID(void);
uint64_t QuarnHelper_GetTotalPhysicalMemory(void);
uint64_t QuarnHelper_GetNumberOfProcessorPhysicalCores(void);
char* QuarnHelper_GetTimezone(void);
wchar_t* QuarnHelper_GetTimezoneW(void);
char* QuarnHelper_GetIso3CountryCode(void);
wchar_t* QuarnHelper_GetIso3CountryCodeW(void);
char* QuarnHelper_GetGraphicsCardName(void);
wchar_t* QuarnHelper_GetGraphicsCardNameW(void);
char* QuarnHelper_GetProcessorName(void);
wchar_t* QuarnHelper_GetProcessorNameW(void);
char* QuarnHelper_GetOperatingSystemName(void);
wchar_t* QuarnHelper_GetOperatingSystemNameW(void);

/* Destroys the client (which stops it), then the configuration. Returns 0. */
int ReleaseQUARN(void);

/* C# binding. Handles are the objects themselves; booleans passed in are one byte, non-zero
 * true. A null handle or text gives false, nothing or a null result. Keys and values given
 * here reach the record one byte per unit (its low 8 bits): keep them ASCII. */
void* CSharp_QuarnConfiguration_CreateQuarnConfiguration(const char16_t* globalConfigFile,
                                                         const char16_t* regionConfigFile,
                                                         const char16_t* userConfigFile);
void* CSharp_QuarnConfiguration_CreateQuarnConfigurationFromVersion(const char16_t* productVersion);
bool CSharp_QuarnConfiguration_IsAllowedByGlobalConfiguration(void* configuration);
bool CSharp_QuarnConfiguration_IsAllowedInRegion(void* configuration);
bool CSharp_QuarnConfiguration_IsEnabledByUser(void* configuration);
void CSharp_QuarnConfiguration_SaveUserSetting(void* configuration, unsigned char on);
bool CSharp_QuarnConfiguration_HasUserConfiguration(void* configuration);
char16_t* CSharp_QuarnConfiguration_GetAnalyticsServerUrl(void* configuration);

void* CSharp_QuarnClient_CreateQuarnClient(const char16_t* applicationName, const char16_t* version,
                                           const char16_t* applicationGuid, const char16_t* servicePath,
                                           unsigned char unused);
bool CSharp_QuarnClient_Start(void* client);
void CSharp_QuarnClient_Stop(void* client);
bool CSharp_QuarnClient_AddData_Int(void* client, const char16_t* key, int32_t value);
bool CSharp_QuarnClient_AddData_String(void* client, const char16_t* key, const char16_t* value);
bool CSharp_QuarnClient_AddData_Double(void* client, const char16_t* key, double value);
bool CSharp_QuarnClient_AddData_Bool(void* client, const char16_t* key, unsigned char value);
bool CSharp_QuarnClient_AddDataJson_String(void* client, const char16_t* key, const char16_t* json);
bool CSharp_QuarnClient_AddDataList_String(void* client, const char16_t* key, const char16_t* json);
bool CSharp_QuarnClient_AddJson_String(void* client, const char16_t* json);
void CSharp_QuarnClient_SendAll(void* client);
void CSharp_QuarnClient_Send(void* client, const char16_t* entryName);
void CSharp_QuarnClient_SetDebugServerUrl(void* client, const char16_t* url);
void CSharp_QuarnClient_SetDebugDumpFolderPath(void* client, const char16_t* path);
void CSharp_QuarnClient_SetEnableDebugMode(void* client, unsigned char on);
bool CSharp_QuarnClient_IsServiceRunning(void* client);
char16_t* CSharp_QuarnClient_GetServiceCommand(void* client);

bool CSharp_QuarnHelper_IsUserOnTORVEXNetwork(void);
int64_t CSharp_QuarnHelper_GetGeoID(void);
uint64_t CSharp_QuarnHelper_GetTotalPhysicalMemory(void);
uint64_t CSharp_QuarnHelper_GetNumberOfProcessorPhysicalCores(void);
char16_t* CSharp_QuarnHelper_GetTimezone(void);
char16_t* CSharp_QuarnHelper_GetGraphicsCardName(void);
char16_t* CSharp_QuarnHelper_GetProcessorName(void);
char16_t* CSharp_QuarnHelper_GetOperatingSystemName(void);
char16_t* CSharp_QuarnHelper_GetIso3CountryCode(void);
void CSharp_QuarnHelper_DeleteString(char16_t* text);

#ifdef __cplusplus
}
#endif

#endif
