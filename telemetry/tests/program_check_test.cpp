#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/quarn_service/tests/StandinTestSupport.h"
#include "telemetry/QuarnProgramCheck.h"

namespace {

using standin_test::Folder;
using standin_test::WriteFile;
using Torvex::detail::IsTrustedProgram;

// The fixtures live below the build folder, whose own folders must pass the check for any
// of this to mean something.
class ProgramCheck : public testing::Test {
 protected:
  void SetUp() override {
    if (!IsTrustedProgram(std::filesystem::canonical("/proc/self/exe").string()))
      GTEST_SKIP() << "the build folder or one above it is writable by others or owned by another user";
  }
};

TEST_F(ProgramCheck, FolderModesAndOwners) {
  Folder dir;
  auto base = std::filesystem::canonical(dir.Path());
  struct Case {
    char const* what;
    mode_t folderMode;
    mode_t fileMode;
    bool folderForeign;  // owned by another user
    bool fileForeign;
    bool trusted;
  } cases[] = {
      {"plain", 0755, 0755, false, false, true},
      {"group-writable", 0775, 0775, false, false, true},
      {"world-writable folder", 0777, 0755, false, false, false},
      {"sticky world-writable folder", 01777, 0755, false, false, true},
      {"world-writable program", 0755, 0757, false, false, false},
      {"foreign folder", 0755, 0755, true, false, false},
      {"foreign program", 0755, 0755, false, true, false},
  };
  int n = 0;
  for (auto const& c : cases) {
    if ((c.folderForeign || c.fileForeign) && ::geteuid() != 0) continue;
    auto folder = base / ("case" + std::to_string(n++));
    auto program = folder / "quarn-standalone-service";
    WriteFile(program, "#!/bin/sh\nexit 0\n");
    ::chmod(program.c_str(), c.fileMode);
    ::chmod(folder.c_str(), c.folderMode);
    if (c.folderForeign) {
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    if (c.fileForeign) {
      ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(IsTrustedProgram(program.string()), c.trusted) << c.what;
    ::chmod(folder.c_str(), 0755);
  }
}

TEST_F(ProgramCheck, PathsThatAreNotAPlainAbsoluteFile) {
  Folder dir;
  auto base = std::filesystem::canonical(dir.Path());
  WriteFile(base / "svc", "#!/bin/sh\n");
  ::chmod((base / "svc").c_str(), 0755);
  std::filesystem::create_symlink(base / "svc", base / "link");
  EXPECT_TRUE(IsTrustedProgram((base / "svc").string()));
  EXPECT_FALSE(IsTrustedProgram((base / "link").string()));
  EXPECT_FALSE(IsTrustedProgram((base / "missing").string()));
  EXPECT_FALSE(IsTrustedProgram(base.string()));
  EXPECT_FALSE(IsTrustedProgram("svc"));
  EXPECT_FALSE(IsTrustedProgram(""));
}

}  // namespace
