// The client with its real protocol and launcher, against the stand-in service: started by
// the launcher, or served from a thread of the test with the port file written here.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/quarn_service/StandinServer.h"
#include "platform/quarn_service/tests/StandinTestSupport.h"
#include "telemetry/QuarnClient.h"
#include "telemetry/QuarnConfiguration.h"
#include "telemetry/QuarnProgramCheck.h"
#include "telemetry/QuarnService.h"
#include "telemetry/tests/ClientFixture.h"
#include "telemetry/tests/ScriptedPeer.h"

namespace Torvex::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
std::string const kStandin = TD_QUARN_STANDIN_PATH;
std::string const kFaults = quarn_standin::kFaultVariable;

// Reaches the launcher a client chose.
struct LauncherOf : QuarnServiceSeam {
  static QuarnService* of(QuarnClient& client) { return service(client); }
};

class ServiceTest : public ClientFixture {
 protected:
  ServiceTest() {
    QuarnServiceSeam::Bind(nullptr);  // the real protocol and launcher, not the double
    env.set(kFaults, "idle=20000");   // a service left behind by a failed test ends by itself
  }
  ~ServiceTest() override { stopServices(); }
  void SetUp() override {
    // The launcher runs only a program no other user could have replaced.
    if (!detail::IsTrustedProgram(fs::canonical(kStandin).string()))
      GTEST_SKIP() << "the build folder or one above it is writable by others or owned by another user";
  }

  fs::path portFile() const {
    return folder.path() / "tmp" / ".torvex" / "quarn" / ("quarn-service." + std::to_string(::getpid()) + ".txt");
  }
  fs::path dataDir() const { return userFile().parent_path() / "quarn-data"; }
  fs::path regionFile() const { return installDir() / "sharedfiles" / "etc" / "QuarnRC.xml"; }
  fs::path installedService() const {
    return installDir() / "sharedfiles" / "QUARN" / "bin" / "linux64" / "quarn-standalone-service";
  }
  void installService() {
    fs::create_directories(installedService().parent_path());
    fs::create_symlink(kStandin, installedService());
  }

  // A client of version 24.2 that finds the service in the fixture's install folder.
  std::unique_ptr<QuarnClient> installedClient(wchar_t const* name = L"Sim") {
    return std::make_unique<QuarnClient>(name, L"24.2", L"guid-1", L"", false);
  }
  // A client whose service program does not exist, so that its launcher starts nothing.
  std::unique_ptr<QuarnClient> clientWithoutProgram(wchar_t const* name = L"Sim") {
    return std::make_unique<QuarnClient>(name, L"24.2", L"guid-1", (folder.path() / "none" / "svc").wstring().c_str(),
                                         &config);
  }

  std::vector<Json> requests(fs::path const& dir) const {
    std::vector<Json> out;
    for (auto const& line : standin_test::Lines(readFile(dir / "requests.log"))) out.push_back(Json::parse(line));
    return out;
  }
  std::vector<Json> requests() const { return requests(dataDir()); }
  static std::vector<std::string> targets(std::vector<Json> const& log) {
    std::vector<std::string> out;
    for (auto const& r : log) out.push_back(r["method"].get<std::string>() + " " + r["target"].get<std::string>());
    return out;
  }
  std::vector<Json> starts(fs::path const& dir) const {
    std::vector<Json> out;
    for (auto const& line : standin_test::Lines(readFile(dir / "arguments.log"))) out.push_back(Json::parse(line));
    return out;
  }

  // Stops every service that logged a start in `dir`, by its process id.
  void stopServices(fs::path const& dir) {
    for (auto const& s : starts(dir)) {
      pid_t pid = s["pid"];
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);  // a child of ours when the standard launcher started it
      standin_test::KillProcess(pid);
    }
  }
  void stopServices() {
    stopServices(dataDir());
    for (auto const& dir : extraDataDirs) stopServices(dir);
  }

  QuarnConfiguration config{std::wstring(L"24.2")};
  std::vector<fs::path> extraDataDirs;
};

TEST_F(ServiceTest, TheLauncherStartsTheServiceAndTheClientRegistersSendsAndUnregisters) {
  installService();
  auto client = installedClient();
  ASSERT_TRUE(client->Start());
  auto started = starts(dataDir());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["arguments"],
            Json({fs::canonical(kStandin).string(), "-dataDir", dataDir().string(), "-globalConfigFile",
                  regionFile().string(), "-httpInfoFile", portFile().string(), "-logging=false"}));
  EXPECT_TRUE(client->IsServiceRunning());

  client->AddData("Runs", 3);
  client->Send(nullptr);
  client->Send(nullptr);  // nothing new to send
  client->Stop();

  auto log = requests();
  auto seen = targets(log);
  // The launcher's check polls until the service answers; then one registration.
  // After it: the check above, the service and registration checks of Send, its message, and
  // Stop's service check and unregistration.
  ASSERT_GE(seen.size(), 8u);
  std::vector<std::string> tail(seen.end() - 7, seen.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"POST /applications", "GET /applications", "GET /applications",
                                            "GET /applications", "POST /message", "GET /applications",
                                            "DELETE /applications/reg-1"}));
  for (auto const& r : log) {
    EXPECT_EQ(r["headers"]["Host"], "localhost");
    EXPECT_EQ(r["headers"]["User-Agent"], "Boost.Beast/266");
  }
  Json message = Json::parse(log[log.size() - 3]["body"].get<std::string>());
  EXPECT_EQ(message["Runs"], 3);
  EXPECT_EQ(message["SessionID"], "reg-1");
  EXPECT_EQ(message["ApplicationName"], "Sim");
  EXPECT_EQ(message["ApplicationGuid"], "guid-1");
  EXPECT_TRUE(message["QuarnServiceStartTimeMS"].is_number_integer());
  EXPECT_EQ(message["Quarn.MessageID"].get<std::string>().size(), 36u);
}

TEST_F(ServiceTest, CreateChoosesTheLauncherByTheServiceHelp) {
  struct Case {
    char const* what;
    std::string program;  // empty: none installed
    std::string faults;
    bool legacyVariable;
    bool legacy;
  } cases[] = {
      {"help names -dataDir string", kStandin, "", false, false},
      {"help of the older service", kStandin, "oldhelp", false, true},
      {"no program", "", "", false, false},
      {"empty help", "script:exit 0", "", false, false},
      {"test variable, help not run", "script:touch \"$0.ran\"; echo old", "", true, true},
  };
  for (auto const& c : cases) {
    boost::system::error_code ec;
    fs::remove_all(installedService().parent_path(), ec);
    fs::create_directories(installedService().parent_path());
    if (c.program.rfind("script:", 0) == 0) {
      folder.write(fs::relative(installedService(), folder.path()), "#!/bin/sh\n" + c.program.substr(7) + "\n");
      ::chmod(installedService().c_str(), 0755);
    } else if (!c.program.empty()) {
      fs::create_symlink(c.program, installedService());
    }
    env.set(kFaults, c.faults);
    if (c.legacyVariable) {
      env.set("TORVEX_QUARN_TEST_OLD_QUARN_STARTUP", "1");
    } else {
      env.unset("TORVEX_QUARN_TEST_OLD_QUARN_STARTUP");
    }
    auto client = installedClient();
    auto* launcher = LauncherOf::of(*client);
    ASSERT_NE(launcher, nullptr) << c.what;
    EXPECT_EQ(dynamic_cast<LegacySharedQuarnService*>(launcher) != nullptr, c.legacy) << c.what;
    if (c.legacyVariable) {
      EXPECT_FALSE(fs::exists(installedService().string() + ".ran")) << c.what;
    }
  }
}

TEST_F(ServiceTest, TheStandardStartFollowsTheServiceProcess) {
  installService();
  struct Case {
    char const* faults;
    bool ok;
  } cases[] = {{"exit=0", true}, {"exit=1", false}, {"noportfile,idle=60000", false}};
  for (auto const& c : cases) {
    env.set(kFaults, c.faults);
    auto client = installedClient();
    boost::system::error_code ec;
    fs::remove(dataDir() / "arguments.log", ec);
    EXPECT_EQ(LauncherOf::of(*client)->Start(), c.ok) << c.faults;
    auto started = starts(dataDir());
    fs::remove(dataDir() / "arguments.log", ec);  // the process is gone: no id to stop later
    ASSERT_EQ(started.size(), 1u) << c.faults;
    // Ended by itself or killed at the limit: reaped either way, not even a zombie left.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(started[0]["pid"].get<int>()))) << c.faults;
  }
}

TEST_F(ServiceTest, TheLegacyServiceGetsAHomePathWithShellCharactersUnchanged) {
  installService();
  fs::path home = folder.path() / "ho$me `q\" x";
  env.set("HOME", home.string());
  env.set("TORVEX_QUARN_TEST_OLD_QUARN_STARTUP", "1");
  fs::path user = home / ".torvex" / "v242" / "QuarnUserConfig.txt";
  folder.write(fs::relative(user, folder.path()), "TORVEXUsageProgram=on");
  extraDataDirs.push_back(user.parent_path() / "quarn-data");

  auto client = installedClient();
  std::wstring command = client->GetServiceCommand();
  EXPECT_NE(command.find(L" -userConfigFile=\"" + folder.path().wstring()), std::wstring::npos) << "unquoted";
  EXPECT_NE(command.find(L"ho\\$me \\`q\\\" x"), std::wstring::npos) << "unescaped";

  ASSERT_TRUE(client->Start());
  auto started = starts(user.parent_path() / "quarn-data");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["arguments"], Json({fs::canonical(kStandin).string(), "-userConfigFile=" + user.string(),
                                           "-globalConfigFile=" + regionFile().string(), "-logging=false"}));
  EXPECT_TRUE(fs::exists(user.parent_path() / "quarn-service.txt"));
}

TEST_F(ServiceTest, TheLegacyStartGivesUpWhenTheServiceNeverAnswers) {
  installService();
  env.set("TORVEX_QUARN_TEST_OLD_QUARN_STARTUP", "1");
  env.set(kFaults, "noportfile,idle=20000");
  auto client = installedClient();
  EXPECT_FALSE(client->Start());
  EXPECT_EQ(starts(dataDir()).size(), 1u) << "started once, detached, and left running";
}

TEST_F(ServiceTest, AProgramInAFolderOthersMayWriteCountsAsMissing) {
  fs::path dir = folder.path() / "shared";
  fs::create_directories(dir);
  fs::copy_file(kStandin, dir / "quarn-standalone-service");
  ::chmod((dir / "quarn-standalone-service").c_str(), 0755);
  auto program = (dir / "quarn-standalone-service").wstring();
  for (mode_t mode : {0777, 01777}) {
    ::chmod(dir.c_str(), mode);
    QuarnClient client(L"Sim", L"24.2", L"guid-1", program.c_str(), &config);
    bool sticky = mode & S_ISVTX;
    EXPECT_EQ(client.GetServiceCommand().empty(), !sticky) << std::oct << mode;
    if (!sticky) {
      EXPECT_FALSE(client.Start());
    }
  }
  ::chmod(dir.c_str(), 0755);
  EXPECT_FALSE(fs::exists(dataDir() / "arguments.log")) << "no service started";
}

TEST_F(ServiceTest, ARelativeProgramPathIsTakenFromTheCurrentFolder) {
  QuarnClient client(L"Sim", L"24.2", L"guid-1", L"no/such/../svc", &config);
  EXPECT_EQ(client.GetStandaloneServicePath(), (fs::current_path() / "no" / "svc").wstring());
}

TEST_F(ServiceTest, WithoutConsentNoRequestAndNoProcess) {
  installService();
  fs::path own = folder.path() / "own-service";  // the test stops this one itself
  standin_test::Child service({kStandin, "-dataDir", own.string(), "-httpInfoFile", portFile().string()});
  ASSERT_TRUE(standin_test::WaitFor([&] { return fs::exists(portFile()); }));
  setConsent(false, true, true);
  auto client = installedClient();
  client->AddData("Runs", 1);
  EXPECT_FALSE(client->Start());
  client->Send(nullptr);
  EXPECT_FALSE(client->IsServiceRunning());
  EXPECT_TRUE(starts(dataDir()).empty()) << "no service started";
  EXPECT_TRUE(requests(own).empty());
}

// The service on a thread of the test, found through the port file written here.
class ThreadServiceTest : public ServiceTest {
 protected:
  void SetUp() override {}  // no program is run
  void serve(std::string const& faults = "", std::string const& idPrefix = "reg-") {
    quarn_standin::Settings s;
    s.faults = quarn_standin::ParseFaults(faults);
    s.faults.idle = 0ms;
    s.dataFolder = dataDir().string();
    s.idPrefix = idPrefix;
    server = std::make_unique<quarn_standin::ServerThread>(s);
    ASSERT_TRUE(quarn_standin::WritePortFile(portFile().string(), server->Port()));
  }
  std::unique_ptr<quarn_standin::ServerThread> server;
};

TEST_F(ThreadServiceTest, TheServiceCheckNeedsASuccessStatus) {
  for (auto [status, running] : {std::pair{200, true}, {204, true}, {404, false}, {500, false}}) {
    serve("status=" + std::to_string(status));
    EXPECT_EQ(clientWithoutProgram()->IsServiceRunning(), running) << status;
  }
}

TEST_F(ThreadServiceTest, PortFileTable) {
  serve();
  std::string port = std::to_string(server->Port());
  struct Case {
    char const* what;
    std::string content;
    mode_t mode;
    bool link;
    bool running;
  } cases[] = {
      {"line feed", port + "\n", 0644, false, true}, {"blanks", "  " + port + " \t", 0644, false, true},
      {"nothing", "", 0644, false, false},           {"blanks only", " \n", 0644, false, false},
      {"service name", "http", 0644, false, false},  {"writable by others", port, 0666, false, false},
      {"a link", port, 0644, true, false},
  };
  auto client = clientWithoutProgram();
  for (auto const& c : cases) {
    boost::system::error_code ec;
    fs::remove(portFile(), ec);
    fs::path target = c.link ? folder.path() / "real-port.txt" : portFile();
    folder.write(fs::relative(target, folder.path()), c.content);
    ::chmod(target.c_str(), c.mode);
    if (c.link) fs::create_symlink(target, portFile());
    EXPECT_EQ(client->IsServiceRunning(), c.running) << c.what;
  }
}

TEST_F(ThreadServiceTest, ARegistrationIsKeptWhileListedAndReplacedWhenForgotten) {
  serve();
  auto client = clientWithoutProgram();
  ASSERT_TRUE(client->Start());
  ASSERT_TRUE(client->Start());
  auto seen = targets(requests());
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "POST /applications"), 1);

  serve("forget");
  auto forgetful = clientWithoutProgram();
  ASSERT_TRUE(forgetful->Start());
  ASSERT_TRUE(forgetful->Start());
  forgetful->AddData("x", 1);
  forgetful->Send(nullptr);
  auto log = requests();
  EXPECT_EQ(Json::parse(log.back()["body"].get<std::string>())["SessionID"], "reg-3");
}

TEST_F(ThreadServiceTest, RequestBodies) {
  serve("", "a b/%");
  auto client = clientWithoutProgram(L"Sim \"Q\" \\ é");
  ASSERT_TRUE(client->Start());
  client->AddData("k", 5);
  client->Send(L"k");
  client->Send(nullptr);
  client->Stop();
  auto log = requests();
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[1]["body"], "{\"ApplicationName\": \"Sim \\\"Q\\\" \\\\ é\"}");
  std::vector<Json> messages;
  for (auto const& r : log) {
    if (r["target"] == "/message") messages.push_back(Json::parse(r["body"].get<std::string>()));
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], 5);
  EXPECT_EQ(messages[1]["k"], 5);
  EXPECT_EQ(messages[1]["SessionID"], "a b/%1");
  // The id the service chose travels percent-encoded, and the service knew it.
  EXPECT_EQ(log.back()["target"], "/applications/a%20b%2F%251");
  auto list =
      standin_test::RawExchange(server->Port(), "GET /applications HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(Json::parse(standin_test::BodyOf(*list))["applications"], Json::array());
}

// A held registration is checked against a list the service may garble; only a number
// beyond a double's range is an error, the rest leads to a new registration.
TEST_F(ServiceTest, MalformedApplicationListsInTheRegistrationCheck) {
  struct Case {
    std::string body;
    bool secondStart;
    char const* message;  // in debug mode
  } cases[] = {
      {"not json", true, "Invalid JSON from GET /applications: "},
      {R"({"applications":[{"id":"reg"})", true, "Invalid JSON from GET /applications: "},
      {R"({"applications":"reg"})", true, nullptr},
      {R"([{"id":"x"}])", true, nullptr},
      {R"({"applications":[{"id":1e999}]})", false, nullptr},
  };
  for (auto const& c : cases) {
    quarn_test::ScriptedPeer peer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" +
                                  c.body);
    ASSERT_TRUE(quarn_standin::WritePortFile(portFile().string(), peer.Port()));
    auto client = clientWithoutProgram();
    client->SetEnableDebugMode(true);
    ASSERT_TRUE(client->Start()) << c.body;  // the reply body is the id now held
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(client->Start(), c.secondStart) << c.body;
    std::string err = ::testing::internal::GetCapturedStderr();
    if (c.message) {
      EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    } else {
      EXPECT_EQ(err, "") << c.body;
    }
  }
}

TEST_F(ThreadServiceTest, StalledAndClosingPeersGiveFalse) {
  for (char const* faults : {"noanswer", "close"}) {
    serve(faults);
    auto client = clientWithoutProgram();
    client->AddData("x", 1);
    EXPECT_FALSE(client->IsServiceRunning()) << faults;
    EXPECT_FALSE(client->Start()) << faults;
  }
}

}  // namespace
}  // namespace Torvex::testing
