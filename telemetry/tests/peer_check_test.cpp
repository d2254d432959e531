// The owner check of the listener a connection reached.

#include <gtest/gtest.h>

#include "telemetry/QuarnPeerCheck.h"

namespace {

using Torvex::detail::Address16;
using Torvex::detail::ListenersOwnedBy;
using Torvex::detail::TcpListener;

constexpr uid_t kUs = 1000, kOther = 65534;

Address16 Mapped(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d};
}

TEST(PeerCheck, ListenerTable) {
  Address16 const loopback = Mapped(127, 0, 0, 1), v6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  Address16 const any{}, anyMapped = Mapped(0, 0, 0, 0);
  struct Case {
    char const* what;
    std::vector<TcpListener> listeners;
    Address16 to;
    bool ours;
  } cases[] = {
      {"ours", {{loopback, 8080, kUs}}, loopback, true},
      {"another user's", {{loopback, 8080, kOther}}, loopback, false},
      {"nothing", {}, loopback, false},
      {"ours at another port", {{loopback, 8081, kUs}}, loopback, false},
      {"ours on the wildcard address", {{anyMapped, 8080, kUs}}, loopback, true},
      {"ours, and another user's on the IPv6 wildcard", {{loopback, 8080, kUs}, {any, 8080, kOther}}, loopback, false},
      {"another user's at another loopback address", {{loopback, 8080, kUs}, {Mapped(127, 0, 0, 2), 8080, kOther}},
       loopback, true},
      {"ours at ::1", {{v6Loopback, 8080, kUs}}, v6Loopback, true},
      {"ours at 127.0.0.1, connected to ::1", {{loopback, 8080, kUs}}, v6Loopback, false},
  };
  for (auto const& c : cases) EXPECT_EQ(ListenersOwnedBy(c.listeners, c.to, 8080, kUs), c.ours) << c.what;
}

}  // namespace
