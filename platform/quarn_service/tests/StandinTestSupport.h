// Test support around the stand-in telemetry service: fixture folders, a raw
// loopback exchange that does not share code with the HTTP clients under
// test, and child processes that are always stopped and reaped.
#ifndef TARROW_QUARN_STANDIN_TEST_SUPPORT_H
#define TARROW_QUARN_STANDIN_TEST_SUPPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace standin_test {

using namespace std::chrono_literals;

// A fresh folder below the test's working folder, removed at the end.
class Folder {
 public:
  Folder() {
    std::string templ = (std::filesystem::current_path() / "fixture-XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    m_path = templ;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  Folder(Folder const&) = delete;
  Folder& operator=(Folder const&) = delete;
  std::filesystem::path const& Path() const { return m_path; }
  std::filesystem::path operator/(std::filesystem::path const& p) const { return m_path / p; }

 private:
  std::filesystem::path m_path;
};

inline std::string ReadFile(std::filesystem::path const& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(std::filesystem::path const& p, std::string const& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

inline std::vector<std::string> Lines(std::string const& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Sends `request` to 127.0.0.1:port and collects the bytes until the peer
// closes or `limit` passes. nullopt when the connection is refused.
inline std::optional<std::string> RawExchange(unsigned short port, std::string const& request,
                                              std::chrono::milliseconds limit = 3000ms) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

// The status code of a raw HTTP/1.1 reply, 0 when there is none.
inline int StatusOf(std::string const& reply) {
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  return std::atoi(reply.substr(9, 3).c_str());
}

inline std::string BodyOf(std::string const& reply) {
  auto at = reply.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

// A child process; the destructor kills and reaps it if it still runs.
class Child {
 public:
  Child(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (auto& e : extraEnv) env.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
  }
  ~Child() { Kill(); }
  Child(Child const&) = delete;
  Child& operator=(Child const&) = delete;

  pid_t Pid() const { return m_pid; }
  // The exit status (as waitpid gives it) if the child ends within `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    if (m_status) return m_status;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = status;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(5ms);
    }
    return m_status;
  }
  void Kill() {
    if (m_pid > 0 && !m_status) {
      ::kill(m_pid, SIGKILL);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
      m_status = status;
    }
  }

 private:
  pid_t m_pid = -1;
  std::optional<int> m_status;
};

// Kills a process that is not our child (a detached service) by its id and
// waits until it is gone.
// A zombie counts as gone: its parent, not the test, reaps it.
inline bool ProcessAlive(pid_t pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

inline void KillProcess(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  for (int i = 0; i < 400 && ProcessAlive(pid); ++i) std::this_thread::sleep_for(5ms);
}

// Polls `done` every few milliseconds until it holds or `limit` passes.
template <class F>
bool WaitFor(F done, std::chrono::milliseconds limit = 5000ms) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace standin_test

#endif
