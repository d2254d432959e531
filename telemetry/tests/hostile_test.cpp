// Hostile inputs and environments through the C entry points, with the real protocol and
// launcher against the stand-in service: one row each, with the outcome it must have. The
// suite runs under the plain C locale (its CMake entry sets LC_ALL), where any path that is
// converted through the locale fails on non-ASCII text.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/quarn_service/StandinOptions.h"
#include "platform/quarn_service/tests/StandinTestSupport.h"
#include "telemetry/QuarnMessageData.h"
#include "telemetry/QuarnProgramCheck.h"
#include "telemetry/QuarnServiceSeam.h"
#include "telemetry/QuarnWrapper.h"
#include "telemetry/tests/ClientFixture.h"

namespace Torvex::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
std::string const kStandin = TD_QUARN_STANDIN_PATH;
constexpr uid_t kNobody = 65534;

// `levels` nested containers: an object whose member "a" holds the nested arrays.
std::string nestedObject(int levels) {
  return "{\"a\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}
std::string nestedArrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long statusKiB(std::string const& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// A loopback listener of the user `nobody`, in a forked child that answers every request
// with a success, as a service would. Stop() reports how many bytes it was sent.
class ForeignListener {
 public:
  ForeignListener() {
    int report[2], stop[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(report[0]);
      ::close(stop[1]);  // so that the parent's close reads as the end
      Serve(report[1], stop[0]);
    }
    ::close(report[1]);
    ::close(stop[0]);
    m_report = report[0];
    m_stop = stop[1];
    uint16_t port = 0;
    pollfd p{m_report, POLLIN, 0};
    if (m_pid > 0 && ::poll(&p, 1, 5000) == 1 && ::read(m_report, &port, sizeof port) == sizeof port) m_port = port;
  }
  ~ForeignListener() { Stop(); }

  unsigned short Port() const { return m_port; }

  long Stop() {
    if (m_pid <= 0) return m_received;
    ::close(m_stop);
    long received = -1;
    pollfd p{m_report, POLLIN, 0};
    if (::poll(&p, 1, 5000) == 1 && ::read(m_report, &received, sizeof received) == sizeof received) {
      m_received = received;
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    ::close(m_report);
    m_pid = -1;
    return m_received;
  }

 private:
  // Only async-signal-safe calls: the parent may have threads.
  [[noreturn]] static void Serve(int report, int stop) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      ::_exit(2);
    uint16_t port = ntohs(addr.sin_port);
    if (::write(report, &port, sizeof port) != sizeof port) ::_exit(2);
    static char const kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nid";
    long received = 0;
    for (;;) {
      pollfd p[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) break;
      int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      char buffer[4096];
      pollfd c{connection, POLLIN, 0};
      // Whatever arrives within a short while; a client that sends nothing is not waited for long.
      while (::poll(&c, 1, 300) == 1) {
        ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        received += n;
        if (::write(connection, kReply, sizeof kReply - 1) < 0) break;
      }
      ::close(connection);
    }
    ssize_t ignored = ::write(report, &received, sizeof received);
    (void)ignored;
    ::_exit(0);
  }

  pid_t m_pid = -1;
  int m_report = -1;
  int m_stop = -1;
  unsigned short m_port = 0;
  long m_received = -1;
};

class HostileHost;
struct Row {
  char const* name;
  std::function<void(HostileHost&)> run;
};

void PrintTo(Row const& row, std::ostream* out) { *out << row.name; }

class HostileHost : public ClientFixture, public ::testing::WithParamInterface<Row> {
 public:
  using ClientFixture::env;
  using ClientFixture::folder;

  HostileHost() {
    QuarnServiceSeam::Bind(nullptr);  // the real protocol and launcher
    env.set(quarn_standin::kFaultVariable, "idle=20000");  // a service left behind ends by itself
    dataDirs.push_back(dataDirOf(folder.path() / "home"));
  }
  ~HostileHost() override {
    ReleaseQUARN();
    for (auto const& dir : dataDirs) {
      for (auto const& start : linesOf(dir / "arguments.log")) {
        pid_t pid = start["pid"];
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);  // a child of ours when the standard launcher started it
        standin_test::KillProcess(pid);
      }
    }
  }
  void SetUp() override {
    // The launcher runs only a program no other user could have replaced.
    if (!detail::IsTrustedProgram(fs::canonical(kStandin).string()))
      GTEST_SKIP() << "the build folder or one above it is writable by others or owned by another user";
  }

  static fs::path dataDirOf(fs::path const& home) { return home / ".torvex" / "v242" / "quarn-data"; }
  fs::path portFolder() const { return folder.path() / "tmp" / ".torvex" / "quarn"; }
  fs::path portFile() const { return portFolder() / ("quarn-service." + std::to_string(::getpid()) + ".txt"); }

  void installService() const {
    fs::path installed = installDir() / "sharedfiles" / "QUARN" / "bin" / "linux64" / "quarn-standalone-service";
    fs::create_directories(installed.parent_path());
    fs::create_symlink(kStandin, installed);
  }

  // Moves HOME and the user's consent there.
  void useHome(fs::path const& home) {
    env.set("HOME", home.string());
    folder.write(fs::relative(home / ".torvex" / "v242" / "QuarnUserConfig.txt", folder.path()),
                 "TORVEXUsageProgram=on");
    dataDirs.push_back(dataDirOf(home));
  }

  static std::vector<Json> linesOf(fs::path const& file) {
    std::vector<Json> out;
    for (auto const& line : standin_test::Lines(readFile(file))) out.push_back(Json::parse(line));
    return out;
  }
  static std::vector<Json> messagesIn(fs::path const& dataDir) {
    std::vector<Json> out;
    for (auto const& r : linesOf(dataDir / "requests.log")) {
      if (r["target"] == "/message") out.push_back(Json::parse(r["body"].get<std::string>()));
    }
    return out;
  }

  // A client of version 24.2 with the installed service, started, sending `runs` records.
  void startAndSend(int runs) {
    ASSERT_EQ(CreateQuarnClient("Sim", "24.2", "guid-1"), 0);
    EXPECT_TRUE(QuarnClient_Start());
    for (int run = 1; run <= runs; ++run) {
      EXPECT_EQ(QuarnClient_AddData_Int("Run", run), 1);
      QuarnClient_SendAll();
    }
  }

  std::vector<fs::path> dataDirs;
};

Row const kRows[] = {
    {"DeepDocumentsAtAndPastTheDepthLimit",
     [](HostileHost& h) {
       // No service program: debug mode then dumps the record, through the same serialiser
       // as a message body.
       ASSERT_EQ(CreateQuarnClient("Sim", "24.2", "guid-1"), 0);
       fs::path dumps = h.folder.path() / "dumps";
       QuarnClient_SetEnableDebugMode(1);
       QuarnClient_SetDebugDumpFolderPath(dumps.string().c_str());
       int const limit = QuarnMessageData::kMaxDepth;
       EXPECT_EQ(QuarnClient_AddJson_String(nestedObject(limit).c_str()), 1);
       EXPECT_EQ(QuarnClient_AddDataList_String("list", nestedArrays(limit).c_str()), 1);
       ::testing::internal::CaptureStderr();
       EXPECT_EQ(QuarnClient_AddJson_String(nestedObject(limit + 1).c_str()), 0);
       std::string const refusal = ::testing::internal::GetCapturedStderr();
       EXPECT_EQ(refusal.rfind("Invalid JSON input: ", 0), 0u) << refusal;
       EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << refusal;
       ::testing::internal::CaptureStderr();
       EXPECT_EQ(QuarnClient_AddJson_String(nestedObject(160000).c_str()), 0);
       EXPECT_EQ(QuarnClient_AddDataJson_String("deep", nestedArrays(100000).c_str()), 0);
       ::testing::internal::GetCapturedStderr();
       QuarnClient_SendAll();
       std::vector<fs::path> files;
       for (auto const& entry : fs::directory_iterator(dumps)) files.push_back(entry.path());
       ASSERT_EQ(files.size(), 1u);
       // Four blanks per level and line: the dump grows with the limit, not with the input.
       EXPECT_LT(fs::file_size(files[0]), 200u * 1024u);
       Json const dump = Json::parse(readFile(files[0]));
       EXPECT_EQ(dump["list"], Json::parse(nestedArrays(limit)));
       EXPECT_EQ(dump["a"], Json::parse(nestedArrays(limit - 1)));
       EXPECT_FALSE(dump.contains("deep"));
     }},
    {"NonAsciiHomeAndTemporaryFolder",
     [](HostileHost& h) {
       fs::path const home = h.folder.path() / "h\xC5\xA0me";  // "hŠme"
       fs::path const tmp = h.folder.path() / "t\xC5\xA0mp";
       fs::create_directories(tmp);
       h.env.set("TMPDIR", tmp.string());
       h.useHome(home);
       h.installService();
       fs::path const data = HostileHost::dataDirOf(home);
       // The standard launcher: its port file lies below TMPDIR.
       h.startAndSend(2);
       EXPECT_EQ(HostileHost::linesOf(data / "arguments.log").size(), 1u) << "one service for the process";
       EXPECT_EQ(HostileHost::messagesIn(data).size(), 2u);
       EXPECT_TRUE(fs::exists(tmp / ".torvex" / "quarn" / ("quarn-service." + std::to_string(::getpid()) + ".txt")));
       // The shared launcher: its port file lies beside the user file below HOME.
       h.env.set("TORVEX_QUARN_TEST_OLD_QUARN_STARTUP", "1");
       h.startAndSend(2);
       EXPECT_EQ(HostileHost::linesOf(data / "arguments.log").size(), 2u) << "one more, for the shared service";
       EXPECT_EQ(HostileHost::messagesIn(data).size(), 4u);
       EXPECT_TRUE(fs::exists(home / ".torvex" / "v242" / "quarn-service.txt"));
     }},
    {"PortBoundByAnotherUser",
     [](HostileHost& h) {
       if (::geteuid() != 0) {
         GTEST_SKIP() << "runs a listener as the user nobody, which needs root";
       }
       // The service ended without removing its port file, and `nobody` took the port.
       ForeignListener foreign;
       ASSERT_NE(foreign.Port(), 0) << "the listener of nobody did not start";
       h.folder.write(fs::relative(h.portFile(), h.folder.path()), std::to_string(foreign.Port()));
       h.installService();
       ASSERT_EQ(CreateQuarnClient("Sim", "24.2", "guid-1"), 0);
       QuarnClient_SetEnableDebugMode(1);
       ::testing::internal::CaptureStderr();
       EXPECT_TRUE(QuarnClient_Start());
       std::string const err = ::testing::internal::GetCapturedStderr();
       std::string const refusal = "no listener of this user at port " + std::to_string(foreign.Port());
       EXPECT_NE(err.find(refusal), std::string::npos) << err;
       QuarnClient_SetEnableDebugMode(0);
       EXPECT_EQ(QuarnClient_AddData_Int("Run", 1), 1);
       QuarnClient_SendAll();
       EXPECT_EQ(foreign.Stop(), 0) << "bytes sent to the listener of another user";
       EXPECT_EQ(HostileHost::messagesIn(HostileHost::dataDirOf(h.folder.path() / "home")).size(), 1u)
           << "the record went to a service of our own";
     }},
    {"PortFolderOthersMayWriteWithAPlantedLink",
     [](HostileHost& h) {
       fs::path const victim = h.folder.write("victim", "keep");
       ::chmod(victim.c_str(), 0600);
       fs::create_directories(h.portFolder());
       ::chmod(h.portFolder().c_str(), 0777);
       // As root, a folder of another user as well, which root could write all the same.
       if (::geteuid() == 0) {
         ASSERT_EQ(::chown(h.portFolder().c_str(), kNobody, kNobody), 0);
       }
       fs::create_symlink(victim, h.portFile());
       h.installService();
       ASSERT_EQ(CreateQuarnClient("Sim", "24.2", "guid-1"), 0);
       EXPECT_FALSE(QuarnClient_Start()) << "the client and the service refuse the folder";
       EXPECT_EQ(readFile(victim), "keep");
       EXPECT_TRUE(fs::is_symlink(h.portFile()));
       std::vector<fs::path> left;
       for (auto const& entry : fs::directory_iterator(h.portFolder())) left.push_back(entry.path());
       EXPECT_EQ(left.size(), 1u) << "nothing written beside the link";
       boost::system::error_code ec;
       fs::remove(HostileHost::dataDirOf(h.folder.path() / "home") / "arguments.log", ec);  // reaped: no id to stop
     }},
    {"ServiceProgramThatPrintsWithoutEnd",
     [](HostileHost& h) {
       fs::path const program = h.folder.write("chatty/service", "#!/bin/sh\nexec yes\n");
       ::chmod(program.c_str(), 0755);
       ASSERT_EQ(CreateQuarnConfigurationDefault("24.2"), 0);
       {
         std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
       }
       long const before = statusKiB("VmRSS");
       // Choosing the launcher captures what "-help" prints, for the five seconds it may run.
       EXPECT_EQ(CreateQuarnClientWithCustomServicePath("Sim", "24.2", "guid-1", program.string().c_str()), 0);
       long const growthMiB = (statusKiB("VmHWM") - before) / 1024;
       EXPECT_LT(growthMiB, 64) << "peak memory grew by " << growthMiB << " MiB";
     }},
    {"RequestLogIsTheUsersAlone",
     [](HostileHost& h) {
       h.installService();
       h.startAndSend(1);
       fs::path const data = HostileHost::dataDirOf(h.folder.path() / "home");
       ASSERT_EQ(HostileHost::messagesIn(data).size(), 1u);
       for (char const* log : {"requests.log", "arguments.log"}) {
         struct stat st {};
         ASSERT_EQ(::stat((data / log).c_str(), &st), 0) << log;
         EXPECT_EQ(st.st_mode & 0777, 0600u) << log;
       }
     }},
};

TEST_P(HostileHost, Row) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Rows, HostileHost, ::testing::ValuesIn(kRows),
                         [](::testing::TestParamInfo<Row> const& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace Torvex::testing
