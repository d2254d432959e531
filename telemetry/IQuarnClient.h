#pragma once
// The client interface that the C and C# entry points drive. The order of the virtual
// operations is the order of the table slots that hosts rely on: do not reorder.

#include <string>

class IQuarnClient {
public:
  virtual ~IQuarnClient() = default;
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual void Send(wchar_t const* name) = 0;
  virtual void SetDebugDumpFolderPath(wchar_t const* path) = 0;
  virtual void SetDebugServerUrl(wchar_t const* url) = 0;
  virtual bool AddData(char const* key, int value) = 0;
  virtual bool AddData(char const* key, double value) = 0;
  virtual bool AddData(char const* key, char const* value) = 0;
  virtual bool AddData(char const* key, bool value) = 0;
  virtual bool AddDataJson(char const* key, char const* json) = 0;
  virtual bool AddDataList(char const* key, char const* json) = 0;
  virtual bool AddJson(char const* json) = 0;
  virtual bool IsServiceRunning() = 0;
  virtual std::wstring GetServiceCommand() = 0;
  virtual void SetApplicationVersionToSendToServer(wchar_t const* version) = 0;
  virtual void AddData(wchar_t const* key, int value) = 0;
  virtual void AddData(wchar_t const* key, double value) = 0;
  virtual void AddData(wchar_t const* key, wchar_t const* value) = 0;
  virtual void AddData(wchar_t const* key, bool value) = 0;
};
