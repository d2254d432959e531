#pragma once
// The telemetry client: owns the record and the service launcher, completes the record with
// host and application entries and hands it to the local service.
//
// Consent is asked of the client's own configuration at every Start and Send (user file,
// installation switch, region, in this order). Without it nothing leaves the process: no host
// data is collected, no service is started or asked, no dump is written.

#include "telemetry/IQuarnClient.h"

#include <string>

namespace Torvex {

class QuarnConfiguration;
class QuarnMessageData;
class QuarnService;
class QuarnServiceSeam;

class QuarnClient : public IQuarnClient {
public:
  enum QuarnServiceMethod { GET = 0, POST = 1, DELETE = 2 };

  // Borrows the configuration (the caller keeps it alive) and uses the given service program.
  QuarnClient(wchar_t const* name, wchar_t const* version, wchar_t const* guid, wchar_t const* servicePath,
              QuarnConfiguration const* configuration);
  // Builds and owns a configuration from the version; the path and the flag are not used.
  QuarnClient(wchar_t const* name, wchar_t const* version, wchar_t const* guid, wchar_t const* servicePath,
              bool unused);
  ~QuarnClient() override;
  QuarnClient(QuarnClient const&) = delete;
  QuarnClient& operator=(QuarnClient const&) = delete;

  bool Start() override;
  void Stop() override;
  void Send(wchar_t const* name) override;
  void SetDebugDumpFolderPath(wchar_t const* path) override;
  void SetDebugServerUrl(wchar_t const* url) override;
  bool AddData(char const* key, int value) override;
  bool AddData(char const* key, double value) override;
  bool AddData(char const* key, char const* value) override;
  bool AddData(char const* key, bool value) override;
  bool AddDataJson(char const* key, char const* json) override;
  bool AddDataList(char const* key, char const* json) override;
  bool AddJson(char const* json) override;
  bool IsServiceRunning() override;
  std::wstring GetServiceCommand() override;
  void SetApplicationVersionToSendToServer(wchar_t const* version) override;
  void AddData(wchar_t const* key, int value) override;
  void AddData(wchar_t const* key, double value) override;
  void AddData(wchar_t const* key, wchar_t const* value) override;
  void AddData(wchar_t const* key, bool value) override;

  void SetEnableDebugMode(bool on);
  QuarnConfiguration const* GetConfiguration() const { return m_pConfiguration; }
  std::wstring GetTelemetryDir() const;
  std::wstring GetStandaloneServicePath() const;

private:
  friend class QuarnServiceSeam;

  void construct(wchar_t const* name, wchar_t const* version, wchar_t const* guid);
  void init(wchar_t const* name, wchar_t const* version, wchar_t const* guid);
  bool hasConsent() const;
  bool chooseServiceIfConsented();
  bool startIfNotRunning();
  bool startService();
  void addStandardData();
  void dumpDataToJSON();

  // The local service protocol. The client's own steps reach these only through m_pSeam.
  bool makeHttpRequest(std::string const& host, std::string const& port, std::string const& target,
                       QuarnServiceMethod method, std::string const& body, std::string& reply);
  bool makeStandaloneServiceRequest(std::string const& target, QuarnServiceMethod method, std::string const& body,
                                    std::string& reply);
  bool isServiceRunning();
  bool registerApplication();
  bool unregisterApplication();
  bool sendMessage(std::string const& entry);

  std::wstring m_applicationName;
  std::wstring m_versionNoDots;
  std::wstring m_applicationVersion;
  std::wstring m_applicationGuid;
  std::wstring m_debugServerUrl;
  std::string m_registrationId;
  std::string m_serviceHost;
  std::string m_servicePort;
  bool m_registered = false;
  bool m_ownsConfiguration = false;
  QuarnConfiguration const* m_pConfiguration = nullptr;
  QuarnService* m_pService = nullptr;
  QuarnMessageData* m_pMessageData = nullptr;
  bool m_debugMode = false;
  bool m_debugFromEnvironment = false;
  std::wstring m_servicePath;
  std::wstring m_debugDumpFolder;
  // Bound at construction; not owned.
  QuarnServiceSeam* m_pSeam = nullptr;
};

}  // namespace Torvex
