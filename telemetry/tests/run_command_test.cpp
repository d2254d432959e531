#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>

#include "platform/quarn_service/tests/StandinTestSupport.h"
#include "telemetry/QuarnService.h"

// Thread starts in this program pass through here, so that a test can make the n-th one fail
// as it does when the system has no memory left for a stack.
namespace {
std::atomic<int> g_threadStartsBeforeFailure{-1};  // negative: none fails
}  // namespace

extern "C" int pthread_create(pthread_t* thread, pthread_attr_t const* attributes, void* (*body)(void*),
                              void* argument) {
  using Create = int (*)(pthread_t*, pthread_attr_t const*, void* (*)(void*), void*);
  static auto const next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  if (g_threadStartsBeforeFailure.load() == 0) {
    g_threadStartsBeforeFailure = -1;
    return EAGAIN;
  }
  if (g_threadStartsBeforeFailure.load() > 0) --g_threadStartsBeforeFailure;
  return next(thread, attributes, body, argument);
}

namespace {

using namespace standin_test;

// The launcher's process steps without a client.
class Runner : public Torvex::QuarnService {
 public:
  Runner() : QuarnService(nullptr) {}
  using QuarnService::prepareCommand;
  using QuarnService::runCommand;
};

class RunCommand : public testing::Test {
 protected:
  // A shell script in the fixture folder; `body` may use $PIDS, a file for process ids.
  std::wstring Script(std::string const& name, std::string const& body) {
    auto path = m_dir / name;
    WriteFile(path, "#!/bin/sh\nPIDS='" + Pids().string() + "'\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path.wstring();
  }
  std::filesystem::path Pids() const { return m_dir / "pids"; }
  std::vector<pid_t> StartedPids() {
    std::vector<pid_t> out;
    for (auto const& line : Lines(ReadFile(Pids()))) out.push_back(std::stoi(line));
    return out;
  }
  void TearDown() override {
    for (pid_t pid : StartedPids()) KillProcess(pid);
  }

  Folder m_dir;
  Runner m_runner;
};

TEST_F(RunCommand, ResultFollowsTheExitStatus) {
  struct Case {
    char const* body;
    bool ok;
  } cases[] = {{"exit 0", true}, {"exit 1", false}, {"exit 3", false}, {"kill -9 $$", false}};
  for (auto const& c : cases) {
    std::string output = "unchanged";
    EXPECT_EQ(m_runner.runCommand({Script("s", c.body)}, 5, &output, {}), c.ok) << c.body;
    EXPECT_EQ(m_runner.runCommand({Script("s", c.body)}, 5, nullptr, {}), c.ok) << c.body;
    EXPECT_EQ(output, "") << c.body;
  }
}

TEST_F(RunCommand, CapturesBothStreamsAndPassesArgumentsUnchanged) {
  std::string output;
  auto script = Script("s", "printf '%s|' \"$@\"; echo err >&2");
  ASSERT_TRUE(m_runner.runCommand({script, L"a b", L"$HOME", L"`x`", L"\"q\"", L"é"}, 5, &output, {}));
  EXPECT_NE(output.find("a b|$HOME|`x`|\"q\"|é|"), std::string::npos) << output;
  EXPECT_NE(output.find("err\n"), std::string::npos) << output;
}

TEST_F(RunCommand, TheChildKeepsOnlyItsStandardStreams) {
  int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(fd, 3);
  std::string output;
  auto script = Script("s", "if [ -e /proc/$$/fd/" + std::to_string(fd) + " ]; then echo leaked; fi; echo done");
  EXPECT_TRUE(m_runner.runCommand({script}, 5, &output, {}));
  ::close(fd);
  EXPECT_EQ(output, "done\n");
}

TEST_F(RunCommand, AProgramThatCannotRunSaysSo) {
  std::string output;
  auto missing = (m_dir / "missing").wstring();
  EXPECT_FALSE(m_runner.runCommand({missing, L"-help"}, 5, &output, {}));
  EXPECT_EQ(output, "Command failed: " + (m_dir / "missing").string() + " \n");
  // No search along PATH: a bare name is not looked up.
  EXPECT_FALSE(m_runner.runCommand({L"sh", L"-c", L"exit 0"}, 5, &output, {}));
  EXPECT_EQ(output, "Command failed: sh \n");
}

TEST_F(RunCommand, AHangIsKilledAtTheLimitAndReaped) {
  auto script = Script("s", "echo $$ >> \"$PIDS\"; exec sleep 30");
  EXPECT_FALSE(m_runner.runCommand({script}, 1, nullptr, {}));
  auto pids = StartedPids();
  ASSERT_EQ(pids.size(), 1u);
  // Reaped: not even a zombie is left.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pids[0])));
}

TEST_F(RunCommand, ReadersStopSoonAfterTheLimitWhenAGrandchildHoldsThePipes) {
  std::string output;
  auto script = Script("s", "sleep 30 & echo $! >> \"$PIDS\"; echo started; exit 0");
  EXPECT_TRUE(m_runner.runCommand({script}, 1, &output, {}));
  EXPECT_EQ(output, "started\n");
  EXPECT_EQ(StartedPids().size(), 1u);
}

TEST_F(RunCommand, APassingCheckEndsTheWaitAndLeavesTheChildRunning) {
  auto script = Script("s", "echo $$ >> \"$PIDS\"; exec sleep 30");
  int calls = 0;
  EXPECT_TRUE(m_runner.runCommand({script}, 5, nullptr, [&] { return ++calls == 3; }));
  EXPECT_EQ(calls, 3);
  ASSERT_TRUE(WaitFor([&] { return StartedPids().size() == 1; }));
  EXPECT_TRUE(ProcessAlive(StartedPids()[0]));
}

TEST_F(RunCommand, AReaderThatCannotStartEndsTheCallNotTheHost) {
  auto script = Script("s", "exec sleep 30");
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }  // children that earlier tests stopped and left unreaped
  for (int startsBefore : {0, 1}) {
    std::string output;
    g_threadStartsBeforeFailure = startsBefore;
    EXPECT_FALSE(m_runner.runCommand({script}, 5, &output, {})) << startsBefore;
    EXPECT_EQ(output, "Failed to start reader threads") << startsBefore;
    // Stopped and reaped: this process has no child left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << startsBefore;
  }
}

TEST(PrepareCommand, ArgumentsWithABlankAreQuoted) {
  Runner runner;
  EXPECT_EQ(runner.prepareCommand({L"/opt/q svc", L"-dataDir", L"/h/a b/quarn-data", L"-logging=false"}),
            L"\"/opt/q svc\" -dataDir \"/h/a b/quarn-data\" -logging=false");
  EXPECT_EQ(runner.prepareCommand({}), L"");
}

}  // namespace
