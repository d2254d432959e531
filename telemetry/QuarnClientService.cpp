// The client's side of the local service protocol: finding the service through its port file,
// the registration of the application, and the message requests.

#include <nlohmann/json.hpp>

#include <iostream>

#include "telemetry/QuarnClient.h"
#include "telemetry/QuarnHelper.h"
#include "telemetry/QuarnHttpRequest.h"
#include "telemetry/QuarnMessageData.h"
#include "telemetry/QuarnPortFile.h"
#include "telemetry/QuarnService.h"

namespace Torvex {

namespace {

constexpr char kLoopbackHost[] = "localhost";
constexpr char kApplications[] = "/applications";

// The id comes from the service unchecked; in a target only unreserved bytes stay as they are.
std::string PercentEncoded(std::string const& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool QuarnClient::makeHttpRequest(std::string const& host, std::string const& port, std::string const& target,
                                  QuarnServiceMethod method, std::string const& body, std::string& reply) {
  return detail::HttpRequest(host, port, target, static_cast<int>(method), body, reply, m_debugMode);
}

bool QuarnClient::makeStandaloneServiceRequest(std::string const& target, QuarnServiceMethod method,
                                               std::string const& body, std::string& reply) {
  if (m_serviceHost.empty() || m_servicePort.empty()) isServiceRunning();
  return makeHttpRequest(m_serviceHost, m_servicePort, target, method, body, reply);
}

bool QuarnClient::isServiceRunning() {
  try {
    if (!m_pService) return false;
    std::string port;
    if (!detail::ReadPortFile(QuarnHelper::WstringToString(m_pService->GetPortNumFilePath()), port)) return false;
    m_serviceHost = kLoopbackHost;
    m_servicePort = port;
    std::string reply;
    return makeHttpRequest(m_serviceHost, m_servicePort, kApplications, GET, "", reply);
  } catch (...) {
    return false;
  }
}

bool QuarnClient::registerApplication() {
  using Json = nlohmann::json;
  std::string reply;
  if (!m_registrationId.empty() && makeStandaloneServiceRequest(kApplications, GET, "", reply)) {
    Json list = Json::object();
    try {
      list = Json::parse(reply);
    } catch (Json::parse_error const& e) {
      if (m_debugMode) std::cerr << "Invalid JSON from GET /applications: " << e.what() << std::endl;
    }
    if (list.is_object() && list.contains("applications") && list["applications"].is_array()) {
      for (auto const& app : list["applications"]) {
        if (app.is_object() && app.contains("id") && app["id"] == Json(m_registrationId)) return true;
      }
    }
  }
  std::string body =
      "{\"ApplicationName\": " +
      Json(QuarnHelper::WstringToString(m_applicationName)).dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
  reply.clear();
  if (!makeStandaloneServiceRequest(kApplications, POST, body, reply)) return false;
  m_registrationId = reply;
  return true;
}

bool QuarnClient::unregisterApplication() {
  if (m_registrationId.empty()) return true;
  std::string reply;
  bool ok = makeStandaloneServiceRequest(std::string(kApplications) + "/" + PercentEncoded(m_registrationId), DELETE,
                                         "", reply);
  if (ok) m_registrationId.clear();
  return ok;
}

bool QuarnClient::sendMessage(std::string const& entry) {
  std::string body = m_pMessageData->ToMessageJSON(entry, false);
  std::string reply;
  return makeStandaloneServiceRequest("/message", POST, body, reply);
}

}  // namespace Torvex
