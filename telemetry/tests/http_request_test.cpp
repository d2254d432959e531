#include <gtest/gtest.h>

#include "platform/quarn_service/StandinServer.h"
#include "telemetry/QuarnHttpRequest.h"
#include "telemetry/tests/ScriptedPeer.h"

namespace {

using quarn_test::ScriptedPeer;
using Torvex::detail::HttpRequest;

std::string Reply(int status, std::string const& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(HttpRequest, WireFormatOfEachMethod) {
  ScriptedPeer peer(Reply(200, "ok"));
  std::string reply;
  ASSERT_TRUE(HttpRequest("localhost", peer.PortText(), "/applications", 0, "", reply, false));
  EXPECT_EQ(reply, "ok");
  ASSERT_TRUE(HttpRequest("localhost", peer.PortText(), "/message", 1, R"({"a":"é"})", reply, false));
  ASSERT_TRUE(HttpRequest("localhost", peer.PortText(), "/applications/x%20y", 2, "", reply, false));

  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Field order is not fixed by HTTP; presence, values and absence are.
  auto has = [](std::string const& r, std::string const& line) {
    return r.find("\r\n" + line + "\r\n") != std::string::npos;
  };
  EXPECT_EQ(requests[0].rfind("GET /applications HTTP/1.1\r\n", 0), 0u) << requests[0];
  EXPECT_TRUE(has(requests[0], "Host: localhost"));
  EXPECT_TRUE(has(requests[0], "User-Agent: Boost.Beast/266"));
  EXPECT_EQ(requests[0].find("Content-Length"), std::string::npos);
  EXPECT_EQ(requests[0].substr(requests[0].size() - 4), "\r\n\r\n");

  std::string body = R"({"a":"é"})";
  EXPECT_EQ(requests[1].rfind("POST /message HTTP/1.1\r\n", 0), 0u);
  EXPECT_TRUE(has(requests[1], "Content-Type: application/json"));
  EXPECT_TRUE(has(requests[1], "Accept: application/json"));
  EXPECT_TRUE(has(requests[1], "Content-Length: " + std::to_string(body.size())));  // bytes, not characters
  EXPECT_EQ(requests[1].substr(requests[1].size() - body.size() - 4), "\r\n\r\n" + body);

  EXPECT_EQ(requests[2].rfind("DELETE /applications/x%20y HTTP/1.1\r\n", 0), 0u);
  EXPECT_TRUE(has(requests[2], "Content-Type: application/json"));
  EXPECT_EQ(requests[2].find("Content-Length"), std::string::npos);
  EXPECT_EQ(requests[2].find("Accept"), std::string::npos);
}

TEST(HttpRequest, SuccessIsAStatusFrom200To299AndTheBodyIsKeptAnyway) {
  struct Case {
    int status;
    bool ok;
  } cases[] = {{200, true}, {204, true}, {299, true}, {300, false}, {404, false}, {500, false}};
  for (auto c : cases) {
    std::string body = c.status == 204 ? "" : "b" + std::to_string(c.status);
    ScriptedPeer peer(Reply(c.status, body));
    std::string reply = "old";
    EXPECT_EQ(HttpRequest("localhost", peer.PortText(), "/applications", 0, "", reply, false), c.ok) << c.status;
    EXPECT_EQ(reply, body) << c.status;
  }
}

TEST(HttpRequest, BrokenPeersFailWithinTheLimit) {
  std::string const big(Torvex::detail::kReplyBodyLimit + 1, 'x');
  struct Case {
    char const* what;
    std::string reply;
    ScriptedPeer::After after;
  } cases[] = {
      {"not HTTP", "garbage\r\n\r\n", ScriptedPeer::After::Close},
      {"closed at once", "", ScriptedPeer::After::Close},
      {"truncated body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", ScriptedPeer::After::Close},
      {"truncated header", "HTTP/1.1 200 OK\r\nContent-Le", ScriptedPeer::After::Close},
      {"oversized body", Reply(200, big), ScriptedPeer::After::Close},
      {"oversized till close", "HTTP/1.1 200 OK\r\n\r\n" + big, ScriptedPeer::After::Close},
      {"oversized chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" + big,
       ScriptedPeer::After::Close},
      {"oversized announced", "HTTP/1.1 200 OK\r\nContent-Length: 99999999\r\n\r\n", ScriptedPeer::After::Stall},
      {"never answers", "", ScriptedPeer::After::Stall},
      {"half an answer", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", ScriptedPeer::After::Stall},
  };
  for (auto const& c : cases) {
    ScriptedPeer peer(c.reply, c.after);
    std::string reply = "kept";
    EXPECT_FALSE(HttpRequest("localhost", peer.PortText(), "/applications", 0, "", reply, false)) << c.what;
    EXPECT_TRUE(reply == "kept") << c.what;  // not printed: it can be large
  }
}

TEST(HttpRequest, DebugMessagesOnlyInDebugMode) {
  std::string reply;
  struct Case {
    std::string host, port;
    int method;
    std::string message;
  } cases[] = {
      {"localhost", "1", 7, "QuarnClient::makeHttpRequest: Unsupported HTTP method 7\n"},
      {"", "", 0, "QuarnClient::makeHttpRequest: Error: resolve: "},
      {"192.0.2.1", "80", 0, "QuarnClient::makeHttpRequest: Error: resolve: 192.0.2.1 names no loopback address\n"},
  };
  for (auto const& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(HttpRequest(c.host, c.port, "/applications", c.method, "", reply, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(HttpRequest(c.host, c.port, "/applications", c.method, "", reply, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(c.message, 0), 0u) << c.message;
  }

  // A port nobody listens on: the peer's port once it is gone.
  std::string port;
  {
    ScriptedPeer peer("");
    port = peer.PortText();
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(HttpRequest("localhost", port, "/applications", 0, "", reply, true));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: connect: Connection refused"), std::string::npos);

  ScriptedPeer peer(Reply(503, ""));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(HttpRequest("localhost", peer.PortText(), "/applications", 0, "", reply, true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "QuarnClient::makeHttpRequest: HTTP response failed with status: 503\n");
}

TEST(HttpRequest, ExchangeWithTheStandIn) {
  quarn_standin::Settings s;
  quarn_standin::ServerThread server(s);
  std::string reply;
  std::string port = std::to_string(server.Port());
  ASSERT_TRUE(HttpRequest("localhost", port, "/applications", 1, R"({"ApplicationName": "A"})", reply, false));
  EXPECT_EQ(reply, "reg-1");
  ASSERT_TRUE(HttpRequest("localhost", port, "/applications", 0, "", reply, false));
  EXPECT_EQ(reply, R"({"applications":[{"id":"reg-1","name":"A"}]})");
  EXPECT_TRUE(HttpRequest("127.0.0.1", port, "/applications/reg-1", 2, "", reply, false));
  EXPECT_FALSE(HttpRequest("localhost", port, "/applications/reg-1", 2, "", reply, false));
}

}  // namespace
