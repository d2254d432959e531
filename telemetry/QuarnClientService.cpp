// Placeholder protocol: no request is made and every one fails, so that the client keeps
// its record. The requests over HTTP to the local service replace this file.

#include "telemetry/QuarnClient.h"

namespace Torvex {

bool QuarnClient::makeHttpRequest(std::string const&, std::string const&, std::string const&, QuarnServiceMethod,
                                  std::string const&, std::string&) {
  return false;
}

bool QuarnClient::makeStandaloneServiceRequest(std::string const&, QuarnServiceMethod, std::string const&,
                                               std::string&) {
  return false;
}

bool QuarnClient::isServiceRunning() { return false; }
bool QuarnClient::registerApplication() { return false; }
bool QuarnClient::unregisterApplication() { return m_registrationId.empty(); }
bool QuarnClient::sendMessage(std::string const&) { return false; }

}  // namespace Torvex
