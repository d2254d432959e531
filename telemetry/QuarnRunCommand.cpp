// Running the service program: QuarnService::runCommand and the detached start of the
// shared service. Everything a child needs is built before the fork, since a forked child of
// a threaded host may only make async-signal-safe calls.

#include "telemetry/QuarnRunCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

#include "telemetry/QuarnHelper.h"
#include "telemetry/QuarnService.h"

namespace Torvex {

namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

// The standard wait loop's pause between rounds.
constexpr auto kWaitRound = std::chrono::milliseconds(10);
// How long the readers go on after the time limit when a grandchild still holds the pipes.
constexpr auto kReaderGrace = std::chrono::seconds(1);

}  // namespace

ChildImage::ChildImage(std::vector<std::wstring> const& arguments) {
  for (auto const& a : arguments) m_storage.push_back(QuarnHelper::WstringToString(a));
  for (auto& a : m_storage) m_argv.push_back(a.data());
  m_argv.push_back(nullptr);
  if (!m_storage.empty()) m_failure = "Command failed: " + m_storage.front() + " \n";
}

void ChildImage::Exec() const {
  // Only the standard streams go to the service; the host's other descriptors stay its own.
  if (::close_range(3, UINT_MAX, 0) != 0) {
    for (int fd = 3, n = static_cast<int>(::sysconf(_SC_OPEN_MAX)); fd < n; ++fd) ::close(fd);
  }
  if (m_argv.size() > 1) ::execv(m_argv[0], m_argv.data());
  if (!m_failure.empty()) {
    ssize_t ignored = ::write(STDERR_FILENO, m_failure.data(), m_failure.size());
    (void)ignored;
  }
  ::_exit(1);
}

bool StartDetached(ChildImage const& image) {
  pid_t middle = ::fork();
  if (middle < 0) return false;
  if (middle == 0) {
    // The intermediate child ends at once, so the service is nobody's child to wait for.
    pid_t service = ::fork();
    if (service == 0) image.Exec();
    ::_exit(service < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace detail

bool QuarnService::runCommand(std::vector<std::wstring> const& arguments, unsigned limitSeconds, std::string* output,
                              std::function<bool()> const& check) {
  detail::ChildImage image(arguments);
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  auto closeAll = [&] {
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if (output) {
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
      closeAll();
      *output = "Failed to create pipes";
      return false;
    }
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    closeAll();
    if (output) *output = "Failed to fork process";
    return false;
  }
  if (pid == 0) {
    if (output) {
      ::dup2(outPipe[1], STDOUT_FILENO);
      ::dup2(errPipe[1], STDERR_FILENO);
    }
    image.Exec();
  }

  auto const start = detail::Clock::now();
  auto const limit = std::chrono::seconds(limitSeconds);
  std::string collected;
  std::mutex collectedMutex;
  std::vector<std::thread> readers;
  if (output) {
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    auto const readersEnd = start + limit + detail::kReaderGrace;
    for (int fd : {outPipe[0], errPipe[0]}) {
      readers.emplace_back([fd, readersEnd, &collected, &collectedMutex] {
        char buffer[4096];
        for (;;) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readersEnd - detail::Clock::now());
          if (left.count() <= 0) break;
          pollfd p{fd, POLLIN, 0};
          int ready = ::poll(&p, 1, static_cast<int>(left.count()));
          if (ready < 0 && errno == EINTR) continue;
          if (ready <= 0) break;
          ssize_t n = ::read(fd, buffer, sizeof buffer);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          std::lock_guard<std::mutex> lock(collectedMutex);
          collected.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
      });
    }
  }

  bool result = false;
  for (;;) {
    int status = 0;
    pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      result = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      break;
    }
    if (ended < 0 && errno != EINTR) break;  // reaped elsewhere: its status is unknown
    if (check && check()) {
      result = true;
      break;
    }
    if (detail::Clock::now() - start >= limit) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(detail::kWaitRound);
  }

  for (auto& r : readers) r.join();
  if (output) *output = std::move(collected);
  return result;
}

}  // namespace Torvex
