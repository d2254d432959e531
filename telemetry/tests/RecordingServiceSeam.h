#pragma once
// Test double for the client's seam to the local service: logs every request and every
// process start in order and answers as scripted. While bound (Binding), every client
// constructed takes it.

#include "telemetry/QuarnService.h"
#include "telemetry/QuarnServiceSeam.h"

#include <string>
#include <vector>

namespace Torvex::testing {

class RecordingServiceSeam : public QuarnServiceSeam {
public:
  struct Script {
    bool running = false;           // the service answers
    bool startSucceeds = false;     // a launcher start brings it up
    bool registerSucceeds = true;
    std::string registrationId = "registration-1";
    bool sendSucceeds = true;
    std::wstring serviceCommand;
    bool chooseThrows = false;      // choosing the launcher raises, as a failed construction
  };

  // Entries: "choose launcher" (may run the service's help), "start service",
  // "GET /applications", "POST /applications", "DELETE /applications/<id>", "POST /message".
  std::vector<std::string> log;
  // Bodies of the "POST /message" requests, in order.
  std::vector<std::string> messages;
  Script script;

  QuarnService* CreateService(QuarnClient& client) override;
  bool IsServiceRunning(QuarnClient& client) override;
  bool RegisterApplication(QuarnClient& client) override;
  bool UnregisterApplication(QuarnClient& client) override;
  bool SendMessage(QuarnClient& client, std::string const& entry) override;

  std::string const& registrationIdOf(QuarnClient& client) { return registrationId(client); }
  // The client's whole record, compact.
  std::string recordOf(QuarnClient& client);
  bool hasLauncher(QuarnClient& client) { return service(client) != nullptr; }

  class Binding {
  public:
    explicit Binding(RecordingServiceSeam& seam) { QuarnServiceSeam::Bind(&seam); }
    ~Binding() { QuarnServiceSeam::Bind(nullptr); }
    Binding(Binding const&) = delete;
    Binding& operator=(Binding const&) = delete;
  };
};

// The launcher the double hands out: starts nothing, logs its starts.
class RecordingService : public QuarnService {
public:
  RecordingService(QuarnClient* owner, RecordingServiceSeam& seam) : QuarnService(owner), m_seam(seam) {}
  bool Start() override;
  std::wstring GetServiceCommand() override { return m_seam.script.serviceCommand; }
  std::wstring GetPortNumFilePath() override { return {}; }

private:
  RecordingServiceSeam& m_seam;
};

}  // namespace Torvex::testing
