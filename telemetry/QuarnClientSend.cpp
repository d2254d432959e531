// Start, Stop and Send: the client's steps that reach the service, and the debug dumps.

#include "telemetry/QuarnClient.h"

#include "telemetry/QuarnHelper.h"
#include "telemetry/QuarnInternal.h"
#include "telemetry/QuarnMessageData.h"
#include "telemetry/QuarnPath.h"
#include "telemetry/QuarnService.h"
#include "telemetry/QuarnServiceSeam.h"

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>

namespace Torvex {

namespace fs = boost::filesystem;

namespace {

int64_t wallClockMicroseconds() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// A version-4 UUID from the system's random source, lower-case 8-4-4-4-12.
std::string newMessageId() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t const n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    got += static_cast<std::size_t>(n);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static char const hex[] = "0123456789abcdef";
  std::string id;
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
    id.push_back(hex[bytes[i] >> 4]);
    id.push_back(hex[bytes[i] & 0xF]);
  }
  return id;
}

// The local time of day in nanoseconds, at microsecond resolution.
std::string timeOfDayNanoseconds() {
  int64_t const us = wallClockMicroseconds();
  std::time_t const seconds = static_cast<std::time_t>(us / 1000000);
  std::tm local{};
  localtime_r(&seconds, &local);
  int64_t const daySeconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return std::to_string((daySeconds * 1000000 + us % 1000000) * 1000);
}

}  // namespace

bool QuarnClient::Start() {
  try {
    return chooseServiceIfConsented() && startIfNotRunning();
  } catch (...) {
    return false;
  }
}

bool QuarnClient::startIfNotRunning() {
  try {
    if (!m_pSeam->IsServiceRunning(*this) && !startService()) return false;
    if (!m_pSeam->RegisterApplication(*this)) return false;
    m_registered = true;
    return true;
  } catch (...) {
    return false;
  }
}

bool QuarnClient::startService() {
  if (!m_pService) return false;
  int64_t const before = wallClockMicroseconds();
  bool const started = m_pService->Start();
  if (started) {
    int const ms = static_cast<int>((wallClockMicroseconds() - before) / 1000);
    m_pMessageData->AddData("QuarnServiceStartTimeMS", ms);
  }
  return started;
}

void QuarnClient::Stop() {
  if (!m_registered) return;
  try {
    if (m_pSeam->IsServiceRunning(*this)) m_pSeam->UnregisterApplication(*this);
  } catch (...) {
  }
  m_registered = false;
}

void QuarnClient::addStandardData() {
  if (!m_pMessageData) return;
  QuarnMessageData& data = *m_pMessageData;
  data.AddData("System.CountryCode", QuarnHelper::GetIso3CountryCode());
  data.AddData("System.GraphicsCardName", QuarnHelper::GetGraphicsCardName());
  data.AddData("System.NumLogicalProcessors",
               static_cast<unsigned long>(QuarnHelper::GetNumberOfProcessorPhysicalCores()));
  data.AddData("System.ProcessorName", QuarnHelper::GetProcessorName());
  data.AddData("System.TimeZone", QuarnHelper::GetTimezone());
  data.AddData("System.TotalPhysicalMemoryInBytes", static_cast<unsigned long>(QuarnHelper::GetTotalPhysicalMemory()));
  if (QuarnHelper::IsUserOnTORVEXNetwork()) data.AddData("System.IsInternal", true);
  for (auto const& [key, value] : QuarnInternal::GetOperatingSystemDetails()) {
    data.AddData("System.OperatingSystem." + key, value);
  }
  data.AddData("System.UserID", QuarnInternal::GetUserID());
}

void QuarnClient::Send(wchar_t const* name) {
  if (!m_pMessageData || !m_pMessageData->HasAnyItems()) return;
  try {
    if (!chooseServiceIfConsented()) return;
    bool const started = startIfNotRunning();
    addStandardData();
    m_pMessageData->AddData("ApplicationName", m_applicationName);
    m_pMessageData->AddData("ApplicationVersion", m_applicationVersion);
    m_pMessageData->AddData("ApplicationGuid", m_applicationGuid);
    m_pMessageData->AddData("SessionID", m_registrationId);
    m_pMessageData->AddData("Quarn.MessageID", newMessageId());
    if (m_debugMode) {
      if (!m_debugServerUrl.empty()) m_pMessageData->AddData("DebugServerURL", m_debugServerUrl);
      if (!started) {
        dumpDataToJSON();
        m_pMessageData->Clear();
        return;
      }
    }
    if (!started) return;
    bool const sent = m_pSeam->SendMessage(*this, name ? QuarnHelper::WstringToString(name) : std::string());
    if (m_debugMode) {
      dumpDataToJSON();
      m_pMessageData->Clear();
      return;
    }
    if (name) return;
    if (sent) m_pMessageData->Clear();
  } catch (...) {
  }
}

void QuarnClient::dumpDataToJSON() {
  if (!m_pMessageData || m_debugDumpFolder.empty()) return;
  try {
    std::string const text = m_pMessageData->ToMessageJSON(std::string(), true) + "\n";
    fs::path const folder = detail::PathOf(m_debugDumpFolder);
    boost::system::error_code ec;
    fs::create_directories(folder, ec);
    // The dump holds the user identifier and host data: readable by the user alone, and
    // never written through a link or over a file that is already there.
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      fs::path const file = folder / ("analytics_" + timeOfDayNanoseconds() + ".json");
      fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) return;
    }
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < text.size()) {
      ssize_t const n = ::write(fd, text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(fd);
  } catch (...) {
  }
}

}  // namespace Torvex
