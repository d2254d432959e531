#include "telemetry/tests/RecordingServiceSeam.h"

#include "telemetry/QuarnMessageData.h"

#include <stdexcept>

namespace Torvex::testing {

QuarnService* RecordingServiceSeam::CreateService(QuarnClient& client) {
  log.push_back("choose launcher");
  if (script.chooseThrows) throw std::runtime_error("launcher refused");
  return new RecordingService(&client, *this);
}

bool RecordingServiceSeam::IsServiceRunning(QuarnClient& client) {
  // Without a launcher there is no port file to read, so no request.
  if (!service(client)) return false;
  log.push_back("GET /applications");
  return script.running;
}

bool RecordingServiceSeam::RegisterApplication(QuarnClient& client) {
  log.push_back("POST /applications");
  if (!script.registerSucceeds) return false;
  registrationId(client) = script.registrationId;
  return true;
}

bool RecordingServiceSeam::UnregisterApplication(QuarnClient& client) {
  std::string& id = registrationId(client);
  if (id.empty()) return true;
  log.push_back("DELETE /applications/" + id);
  id.clear();
  return true;
}

bool RecordingServiceSeam::SendMessage(QuarnClient& client, std::string const& entry) {
  log.push_back("POST /message");
  messages.push_back(messageData(client)->ToMessageJSON(entry, false));
  return script.sendSucceeds;
}

std::string RecordingServiceSeam::recordOf(QuarnClient& client) {
  return messageData(client)->ToMessageJSON("", false);
}

bool RecordingService::Start() {
  m_seam.log.push_back("start service");
  if (m_seam.script.startSucceeds) m_seam.script.running = true;
  return m_seam.script.startSucceeds;
}

}  // namespace Torvex::testing
