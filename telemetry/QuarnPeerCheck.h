#pragma once
// Whose listener a loopback connection reached. A service that ended without removing its
// port file leaves the port free for any local user, who would then be sent the records.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Torvex::detail {

// An IPv4 address in its IPv4-mapped form, an IPv6 one as it is.
using Address16 = std::array<std::uint8_t, 16>;

struct TcpListener {
  Address16 address;  // bound address; all zero (or mapped zero) for a wildcard one
  std::uint16_t port;
  uid_t uid;
};

// True when `listeners` hold at least one that takes connections to `address` at `port`
// (bound to that address or to a wildcard one) and every such listener belongs to `uid`.
bool ListenersOwnedBy(std::vector<TcpListener> const& listeners, Address16 const& address, std::uint16_t port,
                      uid_t uid);

// The same for the effective user, over the kernel's TCP listeners at `port` in this
// process's network namespace (a socket-diagnostics query); false when the kernel does not
// answer.
bool ListenerIsOurs(Address16 const& address, std::uint16_t port);

}  // namespace Torvex::detail
