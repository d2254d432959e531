// What the telemetry library costs its host when it talks to the local service: one
// loopback exchange, the requests of a Send, a whole Send (the difference is host-data
// collection), replies delayed by d, a stalled service, and the CPU a failed start burns.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>

#include "platform/quarn_service/StandinServer.h"
#include "telemetry/QuarnClient.h"
#include "telemetry/QuarnConfiguration.h"
#include "telemetry/QuarnHttpRequest.h"
#include "telemetry/QuarnService.h"
#include "telemetry/tests/Fixture.h"

namespace {

using Torvex::detail::HttpRequest;
using namespace std::chrono_literals;
namespace fs = Torvex::testing::fs;

// A host with consent given, its home and temporary folder in a fixture folder, and a
// client whose service program is missing, so that it only ever talks to the service the
// benchmark serves.
struct Host {
  Host() {
    env.set("HOME", (folder.path() / "home").string());
    env.set("TMPDIR", (folder.path() / "tmp").string());
    env.set("TORVEX_QUARN_TEST_EXE_PATH", (folder.path() / "inst" / "v242" / "bin" / "app").string());
    env.set("TZ", "UTC0");
    fs::create_directories(folder.path() / "tmp");
    fs::create_directories(folder.path() / "inst" / "v242" / "sharedfiles" / "QUARN");
    folder.write("home/.torvex/v242/QuarnUserConfig.txt", "TORVEXUsageProgram=on");
    folder.write("inst/v242/sharedfiles/globalsettings/TORVEXUsageProgram.txt", "TORVEXUsageProgram=on\n");
    folder.write("inst/v242/sharedfiles/etc/QuarnRC.xml", "<analytics><blocked/></analytics>");
    config = std::make_unique<Torvex::QuarnConfiguration>(std::wstring(L"24.2"));
  }
  fs::path portFile() const {
    return folder.path() / "tmp" / ".torvex" / "quarn" / ("quarn-service." + std::to_string(::getpid()) + ".txt");
  }
  std::unique_ptr<Torvex::QuarnClient> client() const {
    return std::make_unique<Torvex::QuarnClient>(L"Bench", L"24.2", L"guid", (folder.path() / "none").wstring().c_str(),
                                                 config.get());
  }
  // A stand-in on a thread, published in the client's port file.
  std::unique_ptr<quarn_standin::ServerThread> serve(std::string const& faults = "") const {
    quarn_standin::Settings s;
    s.faults = quarn_standin::ParseFaults(faults);
    s.faults.idle = 0ms;
    auto server = std::make_unique<quarn_standin::ServerThread>(s);
    quarn_standin::WritePortFile(portFile().string(), server->Port());
    return server;
  }

  Torvex::testing::TestFolder folder;
  Torvex::testing::ScopedEnv env;
  std::unique_ptr<Torvex::QuarnConfiguration> config;
};

Host& TheHost() {
  static Host host;
  return host;
}

// A record of the usual size: the standard entries and a few of the host's own.
std::string const kMessage =
    R"j({"ApplicationGuid":"guid","ApplicationName":"Bench","ApplicationVersion":"24.2","Quarn.MessageID":)j"
    R"j("0f8fad5b-d9cb-469f-a165-70867728950e","Runs":3,"SessionID":"reg-1","System.CountryCode":"Unknown(Linux)",)j"
    R"j("System.NumLogicalProcessors":8,"System.ProcessorName":"CPU","System.TimeZone":"UTC+0000",)j"
    R"j("System.TotalPhysicalMemoryInBytes":25769803776,"System.UserID":"0123456789ABCDEF0123456789ABCDEF"})j";

void BM_LoopbackExchange(benchmark::State& state) {
  auto server = TheHost().serve();
  std::string port = std::to_string(server->Port()), reply;
  for (auto _ : state) {
    if (!HttpRequest("localhost", port, "/applications", 0, "", reply, false)) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_LoopbackExchange)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The three requests of a Send to a service that holds the registration: service check,
// registration check, message. Arg: the service's delay per reply in milliseconds.
void BM_SendRequests(benchmark::State& state) {
  auto server = TheHost().serve("delay=" + std::to_string(state.range(0)));
  std::string port = std::to_string(server->Port()), reply;
  HttpRequest("localhost", port, "/applications", 1, R"({"ApplicationName": "Bench"})", reply, false);
  for (auto _ : state) {
    bool ok = HttpRequest("localhost", port, "/applications", 0, "", reply, false) &&
              HttpRequest("localhost", port, "/applications", 0, "", reply, false) &&
              HttpRequest("localhost", port, "/message", 1, kMessage, reply, false);
    if (!ok) state.SkipWithError("request failed");
  }
  state.counters["bound_ms"] = 3.0 * static_cast<double>(state.range(0)) + 2.0;
}
BENCHMARK(BM_SendRequests)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole Send: the requests above plus the host data the client collects each time.
void BM_ClientSend(benchmark::State& state) {
  auto server = TheHost().serve();
  auto client = TheHost().client();
  if (!client->Start()) state.SkipWithError("no service");
  for (auto _ : state) {
    client->AddData("Runs", 3);
    client->Send(nullptr);
  }
}
BENCHMARK(BM_ClientSend)->Unit(benchmark::kMillisecond)->UseRealTime();

// A service that never answers: Send gives up after one request's limit, since the launcher
// has nothing to start.
void BM_StalledServiceSend(benchmark::State& state) {
  auto server = TheHost().serve("noanswer");
  auto client = TheHost().client();
  for (auto _ : state) {
    client->AddData("Runs", 3);
    client->Send(nullptr);
  }
  state.counters["limit_ms"] = static_cast<double>(Torvex::detail::kRequestLimit.count());
}
BENCHMARK(BM_StalledServiceSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

class Runner : public Torvex::QuarnService {
 public:
  Runner() : QuarnService(nullptr) {}
  using QuarnService::runCommand;
};

double CpuSeconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// A start whose service never answers: the wait loop runs its 5 s with the client's service
// check each round. Arg 0: no port file; 1: a stale one naming a closed port, so that every
// round makes a refused connection. Reported: the share of one core this process used.
void BM_FailedStartCpu(benchmark::State& state) {
  boost::system::error_code ec;
  fs::remove(TheHost().portFile(), ec);
  if (state.range(0) == 1) TheHost().serve();  // gone at once, its port file left behind
  auto client = TheHost().client();
  Runner runner;
  for (auto _ : state) {
    double cpu0 = CpuSeconds();
    auto wall0 = std::chrono::steady_clock::now();
    bool ok = runner.runCommand({L"/bin/sleep", L"30"}, 5, nullptr, [&] { return client->IsServiceRunning(); });
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    if (ok) state.SkipWithError("the start should fail");
    state.counters["cpu_share"] = (CpuSeconds() - cpu0) / wall;
  }
}
BENCHMARK(BM_FailedStartCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
