#pragma once
// One HTTP/1.1 exchange with the local telemetry service, for QuarnClient::makeHttpRequest.
//
// A new connection per request, to loopback addresses only, and nothing is written to a
// listener of another user. The whole exchange (connect, check, write, read) ends within
// kRequestLimit; a reply body above kReplyBodyLimit is a failure.

#include <chrono>
#include <cstddef>
#include <string>

namespace Torvex::detail {

inline constexpr std::chrono::milliseconds kRequestLimit{2000};
inline constexpr std::size_t kReplyBodyLimit = std::size_t(1) << 20;
inline constexpr char kUserAgent[] = "Boost.Beast/266";

// method: 0 GET, 1 POST, 2 DELETE. The reply body is stored whatever the status; true for a
// status from 200 to 299. With debug, failures are described on standard error.
bool HttpRequest(std::string const& host, std::string const& port, std::string const& target, int method,
                 std::string const& body, std::string& reply, bool debug);

}  // namespace Torvex::detail
