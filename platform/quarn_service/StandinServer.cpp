#include "platform/quarn_service/StandinServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <utility>  // before Asio: its coroutine header needs std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace quarn_standin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

namespace {

constexpr std::size_t kBodyLimit = 1 << 20;

std::string Dump(Json const& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// False for a stray or incomplete escape.
bool PercentDecode(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

}  // namespace

struct Server::Impl {
  explicit Impl(Settings s) : settings(std::move(s)), acceptor(ioc), idle(ioc) {
    tcp::endpoint where(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(where.protocol());
    acceptor.bind(where);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
  }

  Settings settings;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  asio::steady_timer idle;
  unsigned short port = 0;
  std::vector<std::pair<std::string, std::string>> registrations;  // id, name
  unsigned long counter = 0;

  void Accept();
  void ArmIdle() {
    if (settings.faults.idle.count() == 0) return;
    idle.expires_after(settings.faults.idle);
    idle.async_wait([this](beast::error_code ec) {
      if (!ec) ioc.stop();
    });
  }
  void Log(http::request<http::string_body> const& req);
  http::response<http::string_body> Answer(http::request<http::string_body> const& req);
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::Impl& server, tcp::socket socket)
      : m_server(server), m_stream(std::move(socket)), m_delay(m_stream.get_executor()) {}

  void ReadRequest() {
    m_parser.emplace();
    m_parser->body_limit(kBodyLimit);
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      Reply(Status(http::status::payload_too_large, false));
      return;
    }
    if (ec) {
      Close();
      return;
    }
    m_request = m_parser->release();
    m_server.ArmIdle();
    m_server.Log(m_request);
    Faults const& f = m_server.settings.faults;
    if (f.earlyClose) {
      Close();
      return;
    }
    if (f.noAnswer) {
      // Hold the connection until the peer gives up.
      m_stream.async_read_some(asio::buffer(m_sink),
                               [self = shared_from_this()](beast::error_code, std::size_t) { self->Close(); });
      return;
    }
    auto response = std::make_shared<http::response<http::string_body>>(m_server.Answer(m_request));
    if (f.delay.count() > 0) {
      m_delay.expires_after(f.delay);
      m_delay.async_wait(
          [self = shared_from_this(), response](beast::error_code) { self->Reply(std::move(*response)); });
    } else {
      Reply(std::move(*response));
    }
  }

  http::response<http::string_body> Status(http::status s, bool keepAlive) {
    http::response<http::string_body> r{s, 11};
    r.keep_alive(keepAlive);
    r.prepare_payload();
    return r;
  }

  void Reply(http::response<http::string_body> response) {
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(response));
    http::async_write(m_stream, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
      if (ec || !shared->keep_alive()) {
        self->Close();
      } else {
        self->ReadRequest();
      }
    });
  }

  void Close() {
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    m_stream.socket().close(ignored);
  }

  Server::Impl& m_server;
  beast::tcp_stream m_stream;
  beast::flat_buffer m_buffer;
  std::optional<http::request_parser<http::string_body>> m_parser;
  http::request<http::string_body> m_request;
  asio::steady_timer m_delay;
  char m_sink[512];
};

}  // namespace

void Server::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;  // the acceptor closed
    std::make_shared<Session>(*this, std::move(socket))->ReadRequest();
    Accept();
  });
}

void Server::Impl::Log(http::request<http::string_body> const& req) {
  if (settings.echo) std::cout << req.method_string() << ' ' << req.target() << std::endl;
  if (settings.dataFolder.empty()) return;
  Json headers = Json::object();
  for (auto const& field : req) headers[std::string(field.name_string())] = std::string(field.value());
  Json line = {{"method", std::string(req.method_string())},
               {"target", std::string(req.target())},
               {"version", req.version()},
               {"headers", headers},
               {"body", req.body()}};
  AppendLogLine(settings.dataFolder / "requests.log", Dump(line));
}

http::response<http::string_body> Server::Impl::Answer(http::request<http::string_body> const& req) {
  http::status status = http::status::ok;
  std::string body;
  std::string_view target(req.target().data(), req.target().size());
  constexpr std::string_view kOne = "/applications/";
  if (target == "/applications" && req.method() == http::verb::get) {
    Json list = Json::array();
    for (auto const& [id, name] : registrations) list.push_back({{"id", id}, {"name", name}});
    body = Dump(Json{{"applications", list}});
  } else if (target == "/applications" && req.method() == http::verb::post) {
    Json doc = Json::parse(req.body(), nullptr, false);
    if (doc.is_object() && doc.contains("ApplicationName") && doc["ApplicationName"].is_string()) {
      body = settings.idPrefix + std::to_string(++counter);
      if (!settings.faults.forgetRegistrations) registrations.emplace_back(body, doc["ApplicationName"]);
    } else {
      status = http::status::bad_request;
    }
  } else if (target.starts_with(kOne) && req.method() == http::verb::delete_) {
    std::string id;
    status = http::status::not_found;
    if (PercentDecode(target.substr(kOne.size()), id)) {
      for (auto it = registrations.begin(); it != registrations.end(); ++it) {
        if (it->first == id) {
          registrations.erase(it);
          status = http::status::ok;
          break;
        }
      }
    } else {
      status = http::status::bad_request;
    }
  } else if (target == "/message" && req.method() == http::verb::post) {
    if (!Json::accept(req.body())) status = http::status::bad_request;
  } else {
    status = http::status::not_found;
  }
  http::response<http::string_body> r;
  r.version(11);
  r.result(settings.faults.status ? static_cast<http::status>(settings.faults.status) : status);
  unsigned code = r.result_int();
  if (code != 204 && code != 304 && code >= 200) r.body() = std::move(body);
  r.keep_alive(req.keep_alive());
  if (!r.body().empty()) r.set(http::field::content_type, "application/json");
  r.prepare_payload();
  return r;
}

Server::Server(Settings settings) : m_impl(std::make_unique<Impl>(std::move(settings))) {}
Server::~Server() = default;

unsigned short Server::Port() const { return m_impl->port; }

void Server::Run() {
  std::optional<asio::signal_set> signals;
  if (m_impl->settings.stopOnSignals) {
    signals.emplace(m_impl->ioc, SIGTERM, SIGINT);
    signals->async_wait([this](beast::error_code ec, int) {
      if (!ec) m_impl->ioc.stop();
    });
  }
  m_impl->Accept();
  m_impl->ArmIdle();
  m_impl->ioc.run();
}

void Server::Stop() { m_impl->ioc.stop(); }

ServerThread::ServerThread(Settings settings) : m_server(std::move(settings)), m_thread([this] { m_server.Run(); }) {}

ServerThread::~ServerThread() {
  m_server.Stop();
  m_thread.join();
}

namespace {

// The folder opened for the calls that follow, when it belongs to the effective user and
// others may not write it: anyone who may write it could plant a link there.
int OpenOwnFolder(std::filesystem::path const& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::string const& text) {
  for (std::size_t written = 0; written < text.size();) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool WritePortFile(std::filesystem::path const& file, unsigned short port) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  int dir = OpenOwnFolder(file.parent_path());
  if (dir < 0) return false;
  std::string const name = file.filename().string();
  std::string const temp = name + ".tmp." + std::to_string(::getpid());
  // Never through a link nor into a file that is already there; one left by an earlier
  // process of this id is this user's own, in a folder nobody else may write.
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    if (attempt > 0) ::unlinkat(dir, temp.c_str(), 0);
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    ::close(dir);
    return false;
  }
  bool ok = WriteAll(fd, std::to_string(port));
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0;
  if (!ok) ::unlinkat(dir, temp.c_str(), 0);
  ::close(dir);
  return ok;
}

void AppendLogLine(std::filesystem::path const& file, std::string const& line) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // The records in the log hold the user identifier: the user's alone, as the client's dumps.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteAll(fd, line + '\n');
  ::close(fd);
}

}  // namespace quarn_standin
