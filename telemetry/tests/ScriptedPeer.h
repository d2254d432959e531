#pragma once
// A loopback peer that accepts connections on 127.0.0.1 and answers each with canned bytes,
// for replies no correct service would give. It records what each connection sent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarn_test {

class ScriptedPeer {
 public:
  enum class After { Close, Stall };

  // `reply` is sent once the request has arrived, its body included.
  explicit ScriptedPeer(std::string reply, After after = After::Close) : m_reply(std::move(reply)), m_after(after) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_listen, 8);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~ScriptedPeer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
  }

  unsigned short Port() const { return m_port; }
  std::string PortText() const { return std::to_string(m_port); }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }

 private:
  // Every wait is a short poll so that the destructor is never held up.
  bool WaitReadable(int fd) {
    while (!m_stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void Serve() {
    while (WaitReadable(m_listen)) {
      int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buf[4096];
      // Until the header block and the body its Content-Length announces are in.
      while (WaitReadable(fd)) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
        auto end = request.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        std::size_t length = 0;
        if (auto at = request.find("Content-Length: "); at != std::string::npos && at < end)
          length = std::stoul(request.substr(at + 16));
        if (request.size() >= end + 4 + length) break;
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
      }
      ::send(fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
      if (m_after == After::Stall) {
        while (WaitReadable(fd)) {
          if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
        }
      }
      ::close(fd);
    }
  }

  std::string m_reply;
  After m_after;
  int m_listen = -1;
  unsigned short m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

}  // namespace quarn_test
