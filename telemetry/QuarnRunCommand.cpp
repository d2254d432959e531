// Running the service program: QuarnService::runCommand and the detached start of the
// shared service. Everything a child needs is built before the fork, since a forked child of
// a threaded host may only make async-signal-safe calls.

#include "telemetry/QuarnRunCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
// What a capture keeps of both streams together; the rest is read and dropped, so that the
// child is not held up by a full pipe.
constexpr std::size_t kCaptureLimit = 64 * 1024;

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
  std::vector<std::thread> readers;
  readers.reserve(2);  // before any descriptor or child exists that a failure would leave behind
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
  bool readersStarted = true;
  if (output) {
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    auto const readersEnd = start + limit + detail::kReaderGrace;
    // Nothing a reader does may throw: an exception leaving a thread ends the host.
    auto drain = [readersEnd, &collected, &collectedMutex](int fd) noexcept {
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
        std::size_t const room = detail::kCaptureLimit - std::min(collected.size(), detail::kCaptureLimit);
        try {
          collected.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        } catch (...) {
          // Out of memory: what was collected stays, the rest is dropped.
        }
      }
      ::close(fd);
    };
    int const fds[] = {outPipe[0], errPipe[0]};
    for (std::size_t i = 0; i < 2 && readersStarted; ++i) {
      try {
        readers.emplace_back(drain, fds[i]);
      } catch (...) {
        // A thread that cannot start must not leave a running one unjoined, which would end
        // the host: the pipes without a reader are closed and the child is stopped.
        readersStarted = false;
        for (std::size_t j = i; j < 2; ++j) ::close(fds[j]);
      }
    }
  }

  bool result = false;
  if (!readersStarted) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    for (auto& r : readers) r.join();
    *output = "Failed to start reader threads";
    return false;
  }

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
