#include "telemetry/QuarnService.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "telemetry/QuarnClient.h"
#include "telemetry/QuarnConfiguration.h"
#include "telemetry/QuarnHelper.h"
#include "telemetry/QuarnPath.h"
#include "telemetry/QuarnProgramCheck.h"
#include "telemetry/QuarnRunCommand.h"

namespace Torvex {

namespace {

constexpr unsigned kStartLimitSeconds = 5;
constexpr unsigned kHelpLimitSeconds = 5;
constexpr auto kLegacyPollLimit = std::chrono::microseconds(5'999'999);
constexpr auto kLegacyPollPause = std::chrono::milliseconds(50);

// The service program, or the empty text when it is missing or could have been planted.
std::wstring TrustedServicePath(QuarnClient* owner) {
  if (!owner) return {};
  std::wstring path = owner->GetStandaloneServicePath();
  if (path.empty() || !detail::IsTrustedProgram(QuarnHelper::WstringToString(path))) return {};
  return path;
}

bool IsShellSpecial(wchar_t c) {
  return std::wstring_view(L" \t\n|&;<>()$`\\\"'*?[]#~!{}").find(c) != std::wstring_view::npos;
}

// Inside double quotation marks the shell still acts on these four.
std::wstring ShellQuoted(std::wstring const& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\' || c == L'$' || c == L'`') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

}  // namespace

QuarnService::QuarnService(QuarnClient* owner)
    : m_pOwner(owner), m_pConfiguration(owner ? owner->GetConfiguration() : nullptr) {}

QuarnService::~QuarnService() = default;

QuarnService* QuarnService::Create(QuarnClient* owner) {
  if (!QuarnHelper::GetEnv(L"TORVEX_QUARN_TEST_OLD_QUARN_STARTUP").empty()) return new LegacySharedQuarnService(owner);
  auto* standard = new QuarnService(owner);
  std::string help = standard->getHelpInfo();
  if (help.empty() || help.find("-dataDir string") != std::string::npos) return standard;
  delete standard;
  return new LegacySharedQuarnService(owner);
}

std::string QuarnService::getHelpInfo() {
  std::wstring path = TrustedServicePath(m_pOwner);
  if (path.empty()) return {};
  std::string output;
  runCommand({path, L"-help"}, kHelpLimitSeconds, &output, {});
  return output;
}

std::wstring QuarnService::GetPortNumFilePath() {
  return detail::TextOf(detail::PathOf(QuarnHelper::GetTempDir()) /
                        ("quarn-service." + std::to_string(::getpid()) + ".txt"));
}

bool QuarnService::getServiceCommandArguments(std::vector<std::wstring>& arguments) {
  std::wstring path = TrustedServicePath(m_pOwner);
  if (path.empty()) return false;
  arguments.push_back(path);
  if (!m_pConfiguration) return false;
  try {
    std::wstring portFile = GetPortNumFilePath();
    arguments.insert(arguments.end(),
                     {L"-dataDir", m_pOwner->GetTelemetryDir(), L"-globalConfigFile",
                      m_pConfiguration->GetRegionConfigFile(), L"-httpInfoFile", portFile, L"-logging=false"});
  } catch (...) {
    return false;  // no temporary folder
  }
  return true;
}

std::wstring QuarnService::prepareCommand(std::vector<std::wstring> const& arguments) {
  std::wstring text;
  for (auto const& a : arguments) {
    if (!text.empty()) text += L' ';
    text += a.find(L' ') != std::wstring::npos ? L"\"" + a + L"\"" : a;
  }
  return text;
}

std::wstring QuarnService::GetServiceCommand() {
  std::vector<std::wstring> arguments;
  return getServiceCommandArguments(arguments) ? prepareCommand(arguments) : std::wstring();
}

bool QuarnService::Start() {
  std::vector<std::wstring> arguments;
  // Nothing to start is a failure: the caller would otherwise time a start that never was.
  if (!getServiceCommandArguments(arguments)) return false;
  QuarnClient* owner = m_pOwner;
  return runCommand(arguments, kStartLimitSeconds, nullptr, [owner] { return owner->IsServiceRunning(); });
}

LegacySharedQuarnService::LegacySharedQuarnService(QuarnClient* owner) : QuarnService(owner) {}

std::wstring LegacySharedQuarnService::GetPortNumFilePath() {
  if (!m_pConfiguration) return {};
  return detail::TextOf(detail::PathOf(m_pConfiguration->GetUserConfigFile()).parent_path() / "quarn-service.txt");
}

std::wstring LegacySharedQuarnService::GetServiceCommand() {
  std::wstring path = TrustedServicePath(m_pOwner);
  if (path.empty() || !m_pConfiguration) return {};
  bool special = false;
  for (wchar_t c : path) special = special || IsShellSpecial(c);
  return (special ? ShellQuoted(path) : path) + L" -userConfigFile=" +
         ShellQuoted(m_pConfiguration->GetUserConfigFile()) + L" -globalConfigFile=" +
         ShellQuoted(m_pConfiguration->GetRegionConfigFile()) + L" -logging=false";
}

bool LegacySharedQuarnService::Start() {
  std::wstring path = TrustedServicePath(m_pOwner);
  if (path.empty() || !m_pConfiguration) return false;
  // Started from an argument vector, not through a shell: the paths reach the service as
  // they are, whatever characters they hold.
  detail::ChildImage image({path, L"-userConfigFile=" + m_pConfiguration->GetUserConfigFile(),
                            L"-globalConfigFile=" + m_pConfiguration->GetRegionConfigFile(), L"-logging=false"});
  if (!detail::StartDetached(image)) return false;
  auto const start = std::chrono::steady_clock::now();
  for (;;) {
    if (m_pOwner->IsServiceRunning()) return true;
    if (std::chrono::steady_clock::now() - start > kLegacyPollLimit) return false;
    std::this_thread::sleep_for(kLegacyPollPause);
  }
}

}  // namespace Torvex
