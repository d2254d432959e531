#include "telemetry/QuarnPeerCheck.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Torvex::detail {

namespace {

constexpr int kReplyWaitMs = 1000;

bool IsWildcard(Address16 const& a) {
  static Address16 const any{};
  static Address16 const anyMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  return a == any || a == anyMapped;
}

Address16 AddressOf(inet_diag_msg const& m) {
  Address16 out{};
  if (m.idiag_family == AF_INET) {
    out[10] = out[11] = 0xFF;
    std::memcpy(out.data() + 12, m.id.idiag_src, 4);
  } else {
    std::memcpy(out.data(), m.id.idiag_src, 16);
  }
  return out;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(Descriptor const&) = delete;
  Descriptor& operator=(Descriptor const&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// Appends the family's TCP listeners at `port`; false when the query fails.
bool QueryListeners(std::uint8_t family, std::uint16_t port, std::vector<TcpListener>& out) {
  Descriptor sock(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (sock.get() < 0) return false;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = family;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = 1u << TCP_LISTEN;
  message.request.id.idiag_sport = htons(port);  // the kernel skips listeners at other ports
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(sock.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return false;
  alignas(nlmsghdr) char buffer[16384];
  for (;;) {
    pollfd p{sock.get(), POLLIN, 0};
    int const ready = ::poll(&p, 1, kReplyWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = ::recv(sock.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    int left = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE) return true;
      if (h->nlmsg_type == NLMSG_ERROR) return false;
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
      auto const* m = static_cast<inet_diag_msg const*>(NLMSG_DATA(h));
      out.push_back({AddressOf(*m), ntohs(m->id.idiag_sport), static_cast<uid_t>(m->idiag_uid)});
    }
  }
}

}  // namespace

bool ListenersOwnedBy(std::vector<TcpListener> const& listeners, Address16 const& address, std::uint16_t port,
                      uid_t uid) {
  bool found = false;
  for (auto const& l : listeners) {
    if (l.port != port || (l.address != address && !IsWildcard(l.address))) continue;
    if (l.uid != uid) return false;
    found = true;
  }
  return found;
}

bool ListenerIsOurs(Address16 const& address, std::uint16_t port) {
  std::vector<TcpListener> listeners;
  // A dual-stack IPv6 listener takes IPv4 connections too: both families are asked.
  if (!QueryListeners(AF_INET, port, listeners) || !QueryListeners(AF_INET6, port, listeners)) return false;
  return ListenersOwnedBy(listeners, address, port, ::geteuid());
}

}  // namespace Torvex::detail
