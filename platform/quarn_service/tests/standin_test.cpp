#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/quarn_service/StandinOptions.h"
#include "platform/quarn_service/StandinServer.h"
#include "platform/quarn_service/tests/StandinTestSupport.h"

namespace {

using namespace quarn_standin;
using namespace standin_test;
using Json = nlohmann::json;

bool Parse(std::vector<std::string> args, Options& out, std::string& error) {
  std::vector<char const*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  return ParseArguments(static_cast<int>(argv.size()), argv.data(), out, error);
}

TEST(StandinOptions, StandardAndSharedCommandLines) {
  Options o;
  std::string error;
  ASSERT_TRUE(
      Parse({"svc", "-dataDir", "/d", "-globalConfigFile", "/g.xml", "-httpInfoFile", "/p/port.txt", "-logging=false"},
            o, error))
      << error;
  EXPECT_EQ(o.dataDir, "/d");
  EXPECT_EQ(o.globalConfigFile, "/g.xml");
  EXPECT_EQ(o.PortFile(), "/p/port.txt");
  EXPECT_FALSE(o.logging);
  EXPECT_FALSE(o.Shared());
  EXPECT_EQ(o.arguments.size(), 8u);

  ASSERT_TRUE(Parse(
      {"svc", "-userConfigFile=/h/a $`b/QuarnUserConfig.txt", "-globalConfigFile=/g.xml", "-logging=false"}, o, error))
      << error;
  EXPECT_TRUE(o.Shared());
  EXPECT_EQ(o.PortFile(), "/h/a $`b/quarn-service.txt");
  EXPECT_EQ(o.DataFolder(), "/h/a $`b/quarn-data");
}

TEST(StandinOptions, RefusedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"svc", "-bogus", "x", "-httpInfoFile", "/p"}, "not defined: -bogus"},
      {{"svc", "-httpInfoFile"}, "needs an argument"},
      {{"svc", "-dataDir", "/d"}, "neither"},
      {{"svc", "-httpInfoFile", "/p", "-logging=maybe"}, "invalid boolean"},
      {{"svc", "stray"}, "unexpected argument"},
  };
  for (auto const& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, o, error)) << c.args[1];
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  Options o;
  std::string error;
  EXPECT_TRUE(Parse({"svc", "-help"}, o, error));
  EXPECT_TRUE(o.help);
}

TEST(StandinFaults, Words) {
  std::string warnings;
  Faults f = ParseFaults("status=404,delay=250,noanswer,close,exit=1,noportfile,forget,oldhelp,idle=0", &warnings);
  EXPECT_EQ(warnings, "");
  EXPECT_EQ(f.status, 404);
  EXPECT_EQ(f.delay.count(), 250);
  EXPECT_TRUE(f.noAnswer && f.earlyClose && f.noPortFile && f.forgetRegistrations && f.oldHelp);
  EXPECT_EQ(f.exitCode, 1);
  EXPECT_EQ(f.idle.count(), 0);

  f = ParseFaults("status=abc,exit=7,delay=-1,nonsense,,exit=0", &warnings);
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(f.delay.count(), 0);
  EXPECT_EQ(f.exitCode, 0);
  EXPECT_EQ(Lines(warnings).size(), 4u) << warnings;
}

std::string Get(std::string const& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
}

std::string Post(std::string const& target, std::string const& body, std::string const& method = "POST") {
  return method + " " + target +
         " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(StandinServer, RegistrationLifecycleAndRequestLog) {
  Folder dir;
  Settings s;
  s.dataFolder = dir.Path();
  s.idPrefix = "a b/%";
  ServerThread server(s);

  auto reply = RawExchange(server.Port(), Post("/applications", R"({"ApplicationName": "Sim \"2\""})"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(StatusOf(*reply), 200);
  std::string id = BodyOf(*reply);
  EXPECT_EQ(id, "a b/%1");

  reply = RawExchange(server.Port(), Get("/applications"));
  Json list = Json::parse(BodyOf(*reply));
  ASSERT_EQ(list["applications"].size(), 1u);
  EXPECT_EQ(list["applications"][0]["id"], id);
  EXPECT_EQ(list["applications"][0]["name"], "Sim \"2\"");

  // The id travels percent-encoded; a raw one or an unknown one is not found.
  EXPECT_EQ(StatusOf(*RawExchange(server.Port(), Post("/applications/a%20b%2F%252", "", "DELETE"))), 404);
  EXPECT_EQ(StatusOf(*RawExchange(server.Port(), Post("/applications/a%2", "", "DELETE"))), 400);
  EXPECT_EQ(StatusOf(*RawExchange(server.Port(), Post("/applications/a%20b%2F%251", "", "DELETE"))), 200);
  list = Json::parse(BodyOf(*RawExchange(server.Port(), Get("/applications"))));
  EXPECT_TRUE(list["applications"].empty());

  EXPECT_EQ(StatusOf(*RawExchange(server.Port(), Post("/message", R"({"a":1})"))), 200);
  EXPECT_EQ(StatusOf(*RawExchange(server.Port(), Post("/message", "{"))), 400);
  EXPECT_EQ(StatusOf(*RawExchange(server.Port(), Post("/applications", R"({"Name": "x"})"))), 400);
  EXPECT_EQ(StatusOf(*RawExchange(server.Port(), Get("/elsewhere"))), 404);

  auto lines = Lines(ReadFile(dir / "requests.log"));
  ASSERT_EQ(lines.size(), 10u);
  Json first = Json::parse(lines[0]);
  EXPECT_EQ(first["method"], "POST");
  EXPECT_EQ(first["target"], "/applications");
  EXPECT_EQ(first["version"], 11);
  EXPECT_EQ(first["headers"]["Content-Type"], "application/json");
  EXPECT_EQ(first["body"], R"({"ApplicationName": "Sim \"2\""})");
  EXPECT_EQ(Json::parse(lines[2])["target"], "/applications/a%20b%2F%252");
}

TEST(StandinServer, FaultsShapeTheReplies) {
  {
    Settings s;
    s.faults = ParseFaults("status=204");
    ServerThread server(s);
    auto reply = RawExchange(server.Port(), Get("/applications"));
    EXPECT_EQ(StatusOf(*reply), 204);
    EXPECT_EQ(BodyOf(*reply), "");
  }
  {
    Settings s;
    s.faults = ParseFaults("forget");
    ServerThread server(s);
    EXPECT_EQ(BodyOf(*RawExchange(server.Port(), Post("/applications", R"({"ApplicationName": "x"})"))), "reg-1");
    EXPECT_EQ(Json::parse(BodyOf(*RawExchange(server.Port(), Get("/applications"))))["applications"], Json::array());
  }
  {
    Settings s;
    s.faults = ParseFaults("close");
    ServerThread server(s);
    EXPECT_EQ(*RawExchange(server.Port(), Get("/applications")), "");
  }
  {
    Settings s;
    s.faults = ParseFaults("noanswer");
    ServerThread server(s);
    EXPECT_EQ(*RawExchange(server.Port(), Get("/applications"), 300ms), "");
  }
  {
    Settings s;
    s.faults = ParseFaults("delay=200");
    ServerThread server(s);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(StatusOf(*RawExchange(server.Port(), Get("/applications"))), 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  }
}

TEST(StandinServer, OversizedBodyIsRefused) {
  Settings s;
  ServerThread server(s);
  std::string head = "POST /message HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2000000\r\n\r\n";
  EXPECT_EQ(StatusOf(*RawExchange(server.Port(), head + std::string(1000, ' '))), 413);
}

TEST(StandinServer, PortFileWrittenThenRenamed) {
  Folder dir;
  auto file = dir / "a" / "b" / "port.txt";
  ASSERT_TRUE(WritePortFile(file, 4711));
  EXPECT_EQ(ReadFile(file), "4711");
  ASSERT_TRUE(WritePortFile(file, 80));
  EXPECT_EQ(ReadFile(file), "80");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(StandinServer, PortFileNeverFollowsALinkNorUsesASharedFolder) {
  Folder dir;
  auto victim = dir / "victim";
  WriteFile(victim, "keep");
  struct Case {
    char const* what;
    std::filesystem::perms mode;
    bool otherOwner;  // needs root
    bool written;
  } cases[] = {
      {"own", std::filesystem::perms(0755), false, true},
      {"others may write", std::filesystem::perms(0777), false, false},
      {"others may write, sticky", std::filesystem::perms(01777), false, false},
      {"another user's", std::filesystem::perms(0755), true, false},
  };
  for (auto const& c : cases) {
    if (c.otherOwner && ::geteuid() != 0) continue;
    auto folder = dir / c.what;
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, c.mode);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    // A link planted at the temporary name, pointing at a file the service may write.
    std::filesystem::create_symlink(victim, folder / ("port.txt.tmp." + std::to_string(::getpid())));
    EXPECT_EQ(WritePortFile(folder / "port.txt", 4711), c.written) << c.what;
    EXPECT_EQ(ReadFile(victim), "keep") << c.what;
    EXPECT_EQ(std::filesystem::is_regular_file(folder / "port.txt"), c.written) << c.what;
  }
}

std::string const kProgram = TD_QUARN_STANDIN_PATH;

std::string RunForOutput(std::vector<std::string> args, std::string const& env, int& exitCode) {
  Folder dir;
  auto out = dir / "out.txt";
  std::string cmd;
  for (auto& a : args) cmd += "'" + a + "' ";
  std::string line = env + " " + cmd + " >'" + out.string() + "' 2>&1";
  exitCode = WEXITSTATUS(std::system(line.c_str()));
  return ReadFile(out);
}

TEST(StandinProgram, HelpNamesTheDataOptionUnlessOld) {
  int code = -1;
  std::string help = RunForOutput({kProgram, "-help"}, "", code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(help.find("-dataDir string"), std::string::npos);
  help = RunForOutput({kProgram, "-help"}, std::string(kFaultVariable) + "=oldhelp", code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(help.find("-dataDir string"), std::string::npos);
  EXPECT_NE(help.find("-userConfigFile"), std::string::npos);
  RunForOutput({kProgram, "-unknown"}, "", code);
  EXPECT_EQ(code, 2);
}

TEST(StandinProgram, ServesAtThePublishedPortAndEndsWhenIdle) {
  Folder dir;
  auto portFile = dir / "tmp" / ".torvex" / "quarn" / "quarn-service.1.txt";
  Child svc({kProgram, "-dataDir", (dir / "data").string(), "-globalConfigFile", "/r.xml", "-httpInfoFile",
             portFile.string(), "-logging=false"},
            {std::string(kFaultVariable) + "=idle=600"});
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(portFile); }));
  int port = std::stoi(ReadFile(portFile));
  auto reply = RawExchange(static_cast<unsigned short>(port), Get("/applications"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(StatusOf(*reply), 200);
  EXPECT_EQ(Json::parse(BodyOf(*reply)), Json::parse(R"({"applications":[]})"));

  auto status = svc.Wait(5000ms);
  ASSERT_TRUE(status) << "the service did not end when idle";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_FALSE(std::filesystem::exists(portFile));
  Json start = Json::parse(ReadFile(dir / "data" / "arguments.log"));
  EXPECT_EQ(start["pid"], svc.Pid());
  Json args = start["arguments"];
  EXPECT_EQ(args.size(), 8u);
  EXPECT_EQ(args[6], portFile.string());
  EXPECT_EQ(Lines(ReadFile(dir / "data" / "requests.log")).size(), 1u);
}

TEST(StandinProgram, SharedModeAndStartFaults) {
  Folder dir;
  auto user = dir / "home" / ".torvex" / "v1" / "QuarnUserConfig.txt";
  auto portFile = user.parent_path() / "quarn-service.txt";
  {
    Child svc({kProgram, "-userConfigFile=" + user.string(), "-globalConfigFile=/r.xml", "-logging=false"},
              {std::string(kFaultVariable) + "=idle=5000"});
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(portFile); }));
    EXPECT_TRUE(RawExchange(static_cast<unsigned short>(std::stoi(ReadFile(portFile))), Get("/applications")));
    ::kill(svc.Pid(), SIGTERM);
    ASSERT_TRUE(svc.Wait(3000ms));
    EXPECT_EQ(Json::parse(Lines(ReadFile(user.parent_path() / "quarn-data" / "arguments.log")).at(0))["arguments"][1],
              "-userConfigFile=" + user.string());
  }
  for (std::string fault : {"exit=0", "exit=1"}) {
    Child svc({kProgram, "-httpInfoFile", (dir / "p.txt").string()}, {std::string(kFaultVariable) + "=" + fault});
    auto status = svc.Wait(3000ms);
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), fault == "exit=0" ? 0 : 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "p.txt"));
  }
  {
    Child svc({kProgram, "-httpInfoFile", (dir / "p.txt").string()},
              {std::string(kFaultVariable) + "=noportfile,idle=300"});
    EXPECT_TRUE(svc.Wait(3000ms));
    EXPECT_FALSE(std::filesystem::exists(dir / "p.txt"));
  }
}

}  // namespace
