// The stand-in telemetry service's HTTP server: one I/O thread on 127.0.0.1.
//
//   GET    /applications       {"applications":[{"id":..., "name":...}, ...]}
//   POST   /applications       body {"ApplicationName": text}; reply: the new id
//   DELETE /applications/ID    ID percent-decoded; 404 when not registered
//   POST   /message            any JSON document
//
// Every request is appended to "requests.log" in the data folder, one JSON
// object a line (method, target, headers, body), before any fault applies; the
// log is readable by the service's user alone.
#ifndef TARROW_QUARN_STANDIN_SERVER_H
#define TARROW_QUARN_STANDIN_SERVER_H

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/quarn_service/StandinOptions.h"

namespace quarn_standin {

struct Settings {
  Faults faults;
  std::filesystem::path dataFolder;  // empty: no request log
  std::string idPrefix = "reg-";     // registration ids are the prefix and a counter
  bool echo = false;                 // one line per request on standard output
  bool stopOnSignals = false;        // SIGTERM and SIGINT end Run()
};

class Server {
 public:
  // Binds 127.0.0.1 on a free port; throws when it cannot.
  explicit Server(Settings settings);
  ~Server();
  Server(Server const&) = delete;
  Server& operator=(Server const&) = delete;

  unsigned short Port() const;
  // Serves until Stop() or until the idle time passes without a request.
  void Run();
  // From any thread.
  void Stop();

  struct Impl;  // shared with the connection handlers

 private:
  std::unique_ptr<Impl> m_impl;
};

// A server on a thread of its own, for tests in one process.
class ServerThread {
 public:
  explicit ServerThread(Settings settings);
  ~ServerThread();
  unsigned short Port() const { return m_server.Port(); }

 private:
  Server m_server;
  std::thread m_thread;
};

// Writes the port in decimal to a new temporary file beside `file` and renames
// it into place, creating missing folders. False when any step fails, and for a
// folder of another user or one that others may write.
bool WritePortFile(std::filesystem::path const& file, unsigned short port);

// Appends one JSON line to `file` (mode 0600 when new, never through a link),
// creating its folder.
void AppendLogLine(std::filesystem::path const& file, std::string const& line);

}  // namespace quarn_standin

#endif
