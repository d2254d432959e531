#pragma once
// The one road from the client to the world outside its process: choosing the service
// launcher (which may run the service program) and the requests to the local service.
//
// QuarnClient's own steps (construction, Start, Stop, Send) call only these, never the
// protocol members or the launcher factory directly; a launcher's own Start and
// GetServiceCommand are reached through the QuarnService the seam handed out. This base class
// is the default binding: it forwards to QuarnService::Create and to the client's protocol
// members (isServiceRunning, registerApplication, unregisterApplication, sendMessage). Tests
// bind a recording double instead (telemetry/tests/RecordingServiceSeam.h), which logs every request
// and every process start and answers as scripted.
//
// A client takes the binding that is current when it is constructed and keeps it.

#include <string>

namespace Torvex {

class QuarnClient;
class QuarnMessageData;
class QuarnService;

class QuarnServiceSeam {
public:
  virtual ~QuarnServiceSeam() = default;

  // A new launcher for the client, owned by the client; may be null (no launcher).
  virtual QuarnService* CreateService(QuarnClient& client);
  virtual bool IsServiceRunning(QuarnClient& client);
  virtual bool RegisterApplication(QuarnClient& client);
  virtual bool UnregisterApplication(QuarnClient& client);
  // entry: a record entry's name, or empty for the whole record.
  virtual bool SendMessage(QuarnClient& client, std::string const& entry);

  // The binding new clients take; Bind(nullptr) restores the default one.
  static QuarnServiceSeam& Current();
  static void Bind(QuarnServiceSeam* seam);

protected:
  // What a binding may read and change of the client it serves.
  static QuarnMessageData* messageData(QuarnClient& client);
  static std::string& registrationId(QuarnClient& client);
  static std::wstring const& applicationName(QuarnClient& client);
  static bool debugMode(QuarnClient const& client);
  static QuarnService* service(QuarnClient& client);
};

}  // namespace Torvex
