// Placeholder launchers: they start nothing and report every start as failed, so that a
// client built on them finds no service. The real launchers replace this file.

#include "telemetry/QuarnService.h"

#include "telemetry/QuarnClient.h"

namespace Torvex {

QuarnService::QuarnService(QuarnClient* owner)
    : m_pOwner(owner), m_pConfiguration(owner ? owner->GetConfiguration() : nullptr) {}

QuarnService::~QuarnService() = default;

std::wstring QuarnService::GetPortNumFilePath() { return {}; }
std::wstring QuarnService::GetServiceCommand() { return {}; }
bool QuarnService::Start() { return false; }
bool QuarnService::getServiceCommandArguments(std::vector<std::wstring>&) { return false; }

QuarnService* QuarnService::Create(QuarnClient* owner) { return new QuarnService(owner); }

std::string QuarnService::getHelpInfo() { return {}; }

std::wstring QuarnService::prepareCommand(std::vector<std::wstring> const&) { return {}; }

bool QuarnService::runCommand(std::vector<std::wstring> const&, unsigned, std::string*, std::function<bool()> const&) {
  return false;
}

LegacySharedQuarnService::LegacySharedQuarnService(QuarnClient* owner) : QuarnService(owner) {}
std::wstring LegacySharedQuarnService::GetPortNumFilePath() { return {}; }
std::wstring LegacySharedQuarnService::GetServiceCommand() { return {}; }
bool LegacySharedQuarnService::Start() { return false; }

}  // namespace Torvex
