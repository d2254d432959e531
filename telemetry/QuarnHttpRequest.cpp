#include "telemetry/QuarnHttpRequest.h"

#include "telemetry/QuarnPeerCheck.h"

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <iostream>
#include <optional>
#include <vector>

namespace Torvex::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr char kWho[] = "QuarnClient::makeHttpRequest: ";

Address16 AddressOf(asio::ip::address const& address) {
  if (address.is_v4()) return asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()).to_bytes();
  return address.to_v6().to_bytes();
}

// The asynchronous steps of one exchange, all bounded by the stream's single deadline.
class Exchange {
 public:
  Exchange(asio::io_context& ioc, http::request<http::string_body>& request) : m_stream(ioc), m_request(request) {
    m_parser.body_limit(kReplyBodyLimit);
  }

  void Begin(std::vector<tcp::endpoint> const& endpoints, std::chrono::steady_clock::time_point deadline) {
    m_stream.expires_at(deadline);
    m_step = "connect";
    m_stream.async_connect(endpoints, [this](beast::error_code ec, tcp::endpoint const& peer) {
      if (ec) return Fail(ec);
      m_step = "check";
      if (!ListenerIsOurs(AddressOf(peer.address()), peer.port())) {
        m_refusal = "no listener of this user at port " + std::to_string(peer.port());
        return;
      }
      m_step = "write";
      http::async_write(m_stream, m_request, [this](beast::error_code ec, std::size_t) {
        if (ec) return Fail(ec);
        m_step = "read";
        // This Beast's parser does not hold an announced length to its body limit: check
        // the header first.
        http::async_read_header(m_stream, m_buffer, m_parser, [this](beast::error_code ec, std::size_t) {
          if (ec) return Fail(ec);
          if (m_parser.content_length() && *m_parser.content_length() > kReplyBodyLimit)
            return Fail(http::error::body_limit);
          http::async_read(m_stream, m_buffer, m_parser, [this](beast::error_code ec, std::size_t) {
            if (ec) return Fail(ec);
            m_done = true;
          });
        });
      });
    });
  }

  bool Done() const { return m_done; }
  char const* Step() const { return m_step; }
  // Why the exchange failed, or the empty text when it timed out.
  std::string Reason() const { return !m_refusal.empty() ? m_refusal : m_error ? m_error.message() : std::string(); }
  http::response<http::string_body>& Response() { return m_parser.get(); }
  tcp::socket& Socket() { return m_stream.socket(); }
  void Abandon() { m_stream.close(); }

 private:
  void Fail(beast::error_code ec) { m_error = ec; }

  beast::tcp_stream m_stream;
  http::request<http::string_body>& m_request;
  beast::flat_buffer m_buffer;
  http::response_parser<http::string_body> m_parser;
  char const* m_step = "resolve";
  beast::error_code m_error;
  std::string m_refusal;
  bool m_done = false;
};

void Report(bool debug, std::string const& text) {
  if (debug) std::cerr << kWho << text << std::endl;
}

}  // namespace

bool HttpRequest(std::string const& host, std::string const& port, std::string const& target, int method,
                 std::string const& body, std::string& reply, bool debug) {
  auto const deadline = std::chrono::steady_clock::now() + kRequestLimit;
  http::verb verb;
  switch (method) {
    case 0:
      verb = http::verb::get;
      break;
    case 1:
      verb = http::verb::post;
      break;
    case 2:
      verb = http::verb::delete_;
      break;
    default:
      Report(debug, "Unsupported HTTP method " + std::to_string(method));
      return false;
  }
  try {
    asio::io_context ioc;
    // The name resolver answers from the hosts file for the loopback name; only loopback
    // addresses are tried, so a name pointing elsewhere cannot receive the record.
    tcp::resolver resolver(ioc);
    beast::error_code ec;
    auto results = resolver.resolve(host, port, ec);
    if (ec) {
      Report(debug, "Error: resolve: " + ec.message());
      return false;
    }
    std::vector<tcp::endpoint> loopback;
    for (auto const& entry : results) {
      if (entry.endpoint().address().is_loopback()) loopback.push_back(entry.endpoint());
    }
    if (loopback.empty()) {
      Report(debug, "Error: resolve: " + host + " names no loopback address");
      return false;
    }

    http::request<http::string_body> request{verb, target, 11};
    request.set(http::field::host, host);
    request.set(http::field::user_agent, kUserAgent);
    if (verb == http::verb::post) {
      request.set(http::field::content_type, "application/json");
      request.set(http::field::accept, "application/json");
      request.body() = body;
      request.content_length(body.size());
    } else if (verb == http::verb::delete_) {
      request.set(http::field::content_type, "application/json");
    }

    Exchange exchange(ioc, request);
    exchange.Begin(loopback, deadline);
    // The stream's deadline ends every step; the bound on the loop is a second guard.
    ioc.run_until(deadline + std::chrono::milliseconds(200));
    if (!ioc.stopped()) {
      exchange.Abandon();
      ioc.restart();
      ioc.run();
    }
    if (!exchange.Done()) {
      std::string reason = exchange.Reason();
      Report(debug, std::string("Error: ") + exchange.Step() + ": " + (reason.empty() ? "timed out" : reason));
      return false;
    }

    auto& response = exchange.Response();
    reply = std::move(response.body());
    unsigned status = response.result_int();
    if (status < 200 || status > 299) {
      Report(debug, "HTTP response failed with status: " + std::to_string(status));
      return false;
    }
    exchange.Socket().shutdown(tcp::socket::shutdown_both, ec);
    if (ec && ec != beast::errc::not_connected) {
      Report(debug, "Error: shutdown: " + ec.message());
      return false;
    }
    return true;
  } catch (std::exception const& e) {
    Report(debug, std::string("Error: ") + e.what());
    return false;
  }
}

}  // namespace Torvex::detail
