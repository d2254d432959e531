#include "telemetry/QuarnServiceSeam.h"

#include "telemetry/QuarnClient.h"
#include "telemetry/QuarnService.h"

namespace Torvex {

namespace {
QuarnServiceSeam g_default;
QuarnServiceSeam* g_bound = nullptr;
}  // namespace

QuarnService* QuarnServiceSeam::CreateService(QuarnClient& client) { return QuarnService::Create(&client); }
bool QuarnServiceSeam::IsServiceRunning(QuarnClient& client) { return client.isServiceRunning(); }
bool QuarnServiceSeam::RegisterApplication(QuarnClient& client) { return client.registerApplication(); }
bool QuarnServiceSeam::UnregisterApplication(QuarnClient& client) { return client.unregisterApplication(); }
bool QuarnServiceSeam::SendMessage(QuarnClient& client, std::string const& entry) {
  return client.sendMessage(entry);
}

QuarnServiceSeam& QuarnServiceSeam::Current() { return g_bound ? *g_bound : g_default; }
void QuarnServiceSeam::Bind(QuarnServiceSeam* seam) { g_bound = seam; }

QuarnMessageData* QuarnServiceSeam::messageData(QuarnClient& client) { return client.m_pMessageData; }
std::string& QuarnServiceSeam::registrationId(QuarnClient& client) { return client.m_registrationId; }
std::wstring const& QuarnServiceSeam::applicationName(QuarnClient& client) { return client.m_applicationName; }
bool QuarnServiceSeam::debugMode(QuarnClient const& client) { return client.m_debugMode; }
QuarnService* QuarnServiceSeam::service(QuarnClient& client) { return client.m_pService; }

}  // namespace Torvex
