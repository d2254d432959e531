// User identifier, executable path and the install-folder search on a fabricated tree.

#include "telemetry/QuarnHelper.h"
#include "telemetry/QuarnInternal.h"
#include "telemetry/tests/Fixture.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using Torvex::QuarnHelper;
using Torvex::QuarnInternal;
using Torvex::testing::ScopedEnv;
using Torvex::testing::TestFolder;
namespace fs = boost::filesystem;

TEST(QuarnInternalIdentity, HashIsMd5WithEachGroupReversed) {
  // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72, MD5("") = d41d8cd98f00b204e9800998ecf8427e (RFC 1321).
  EXPECT_EQ(QuarnInternal::hashString("abc"), "98500190B04FD23C7D3F96D6727FE128");
  EXPECT_EQ(QuarnInternal::hashString(""), "D98C1DD404B2008F980980E97E42F8EC");
  EXPECT_EQ(QuarnInternal::GetUserID(),
            QuarnInternal::hashString(QuarnInternal::getUserName() + "@" + QuarnInternal::getDomainName()));
}

namespace {

// Folders with an explicit mode, so that the tree does not depend on the umask.
void makeFolders(fs::path const& path) {
  fs::path sofar;
  for (auto const& part : path) {
    sofar /= part;
    if (!fs::exists(sofar)) {
      ASSERT_EQ(mkdir(sofar.c_str(), 0755), 0) << sofar;
    }
  }
}

}  // namespace

TEST(QuarnInternalIdentity, InstallFolderSearch) {
  TestFolder folder;
  fs::path const root = folder.path();
  makeFolders(root / "a" / "v242" / "sharedfiles" / "QUARN");
  makeFolders(root / "a" / "v242" / "bin");
  makeFolders(root / "b" / "v242" / "x" / "v242" / "sharedfiles" / "QUARN");
  makeFolders(root / "c" / "v242" / "sharedfiles");
  folder.write("c/v242/sharedfiles/QUARN", "a plain file, not the marker folder");
  makeFolders(root / "elsewhere");

  struct Case {
    char const* name;
    std::string version;
    std::string exe;
    std::optional<std::string> rootVariable;
    std::string install;  // GetInstallDir
    std::string best;     // GetBestInstallDir
  } const cases[] = {
      {"variable names the executable's folder", "242", "a/v242/bin/app", "a/v242", "a/v242", "a/v242"},
      {"trailing slash kept", "242", "a/v242/bin/app", "a/v242/", "a/v242/", "a/v242/"},
      {"leading part by characters only", "24", "a/v242/bin/app", "a/v24", "a/v24", "a/v24"},
      {"variable unset: shared files decide", "242", "a/v242/bin/app", std::nullopt, "", "a/v242"},
      {"variable elsewhere: last version folder", "242", "b/v242/x/v242/bin/app", "elsewhere", "b/v242/x/v242",
       "b/v242/x/v242"},
      {"plain QUARN file passes the variable's check", "242", "c/v242/bin/app", "elsewhere", "c/v242", "c/v242"},
      {"plain QUARN file fails the upward search", "242", "c/v242/bin/app", std::nullopt, "", ""},
      {"variable kept when nothing qualifies", "242", "elsewhere/app", "a/v242", "a/v242", "a/v242"},
  };
  auto absolute = [&](std::string const& relative) {
    return relative.empty() ? std::string() : root.string() + "/" + relative;
  };
  for (auto const& c : cases) {
    ScopedEnv env;
    env.set("TORVEX_QUARN_TEST_EXE_PATH", (root / c.exe).string());
    std::string const variable = "GORM_ROOT" + c.version;
    if (c.rootVariable) {
      env.set(variable, absolute(*c.rootVariable));
    } else {
      env.unset(variable);
    }
    std::wstring const version(c.version.begin(), c.version.end());
    EXPECT_EQ(QuarnHelper::GetInstallDir(version), fs::path(absolute(c.install)).wstring()) << c.name;
    EXPECT_EQ(QuarnInternal::GetBestInstallDir(version), fs::path(absolute(c.best)).wstring()) << c.name;
  }
}

TEST(QuarnInternalIdentity, ExecutablePathAndItsOverride) {
  ScopedEnv env;
  env.unset("TORVEX_QUARN_TEST_EXE_PATH");
  EXPECT_EQ(fs::path(QuarnInternal::GetExePath()).filename(), "telemetry_identity_test");
  env.set("TORVEX_QUARN_TEST_EXE_PATH", "/opt/v1/bin/x");
  EXPECT_EQ(QuarnInternal::GetExePath(), L"/opt/v1/bin/x");
}

TEST(QuarnInternalIdentity, OperatingSystemDetailsSkipBlankReleaseFiles) {
  TestFolder folder;
  auto const missing = (folder.path() / "missing").string();
  auto const empty = folder.write("redhat", "").string();
  auto const blank = folder.write("suse", "  \n").string();
  auto const centos = folder.write("centos", "CentOS Stream release 9\nsecond line\n").string();
  using Details = std::map<std::string, std::string>;
  EXPECT_EQ(QuarnInternal::GetOperatingSystemDetails({empty, blank, centos}, "false"),
            (Details{{"Distribution", "CentOS Stream release 9"}, {"Platform", "Linux"}}));
  EXPECT_EQ(QuarnInternal::GetOperatingSystemDetails({missing, empty}, "printf 'Description:\\t Debian 12 \\nx\\n'"),
            (Details{{"Distribution", "Debian 12"}, {"Platform", "Linux"}}));
  EXPECT_EQ(QuarnInternal::GetOperatingSystemDetails({missing}, "echo 'Description:   '"),
            (Details{{"Distribution", "Unknown"}, {"Platform", "Linux"}}));
  std::string const longLine = std::string(3000, 'x');
  auto const cut = QuarnInternal::GetOperatingSystemDetails({missing}, "printf 'Description:" + longLine + "'");
  EXPECT_EQ(cut.at("Distribution"), std::string(1023, 'x'));
}
