// Consent files, the region file, test-bench answers and the paths derived from a version.

#include "telemetry/QuarnConfiguration.h"
#include "telemetry/QuarnHelper.h"
#include "telemetry/tests/Fixture.h"

#include <gtest/gtest.h>

using Torvex::QuarnConfiguration;
using Torvex::testing::ScopedEnv;
using Torvex::testing::TestFolder;
namespace fs = boost::filesystem;

namespace {

// The order is global, region, user, as in the constructor. All three have the same type, so a
// swapped pair would still compile.
QuarnConfiguration withFiles(fs::path const& global, fs::path const& region, fs::path const& user) {
  return QuarnConfiguration(global.wstring(), region.wstring(), user.wstring());
}

}  // namespace

TEST(QuarnConfiguration, ConsentFileContents) {
  // Blanks are ignored even inside the name, and so is white space at the end: "  TORVEXUsage
  // Program=on \r\n\t" counts as "TORVEXUsageProgram=on". A tab before the value, a capital ON or
  // a second line makes the file a refusal.
  struct Case {
    char const* content;
    bool consent;
  } const cases[] = {
      {"TORVEXUsageProgram=on", true},
      {"TORVEXUsageProgram = on\n", true},
      {"  TORVEXUsage Program=on \r\n\t", true},
      {"TORVEXUsageProgram=ON", false},
      {"TORVEXUsageProgram=on\nsecond=line\n", false},
      {"TORVEXUsageProgram=\ton", false},
      {"TORVEXUsageProgram=off", false},
      {"", false},
  };
  TestFolder folder;
  for (auto const& c : cases) {
    auto const file = folder.write("switch.txt", c.content);
    // One file serves as both global and user switch, so each content is checked against both
    // readers. The region file does not exist and plays no part here.
    auto const config = withFiles(file, folder.path() / "none.xml", file);
    EXPECT_EQ(config.IsAllowedByGlobalConfiguration(), c.consent) << c.content;
    EXPECT_EQ(config.IsEnabledByUser(), c.consent) << c.content;
  }
  auto const missing = withFiles(folder.path() / "no-switch", folder.path() / "none.xml", folder.path() / "no-user");
  EXPECT_FALSE(missing.IsAllowedByGlobalConfiguration());
  EXPECT_FALSE(missing.IsEnabledByUser());
  // A missing user file refuses consent just as "off" does. Only HasUserConfiguration tells a user
  // who has not answered from one who said no.
  EXPECT_FALSE(missing.HasUserConfiguration());
  // Empty paths must behave like missing files: consent and region are refused and no exception is
  // raised.
  auto const empty = QuarnConfiguration(std::wstring(), std::wstring(), std::wstring());
  EXPECT_FALSE(empty.IsEnabledByUser());
  EXPECT_FALSE(empty.HasUserConfiguration());
  EXPECT_FALSE(empty.IsAllowedInRegion());
}

TEST(QuarnConfiguration, SavingCreatesTheUserFolder) {
  TestFolder folder;
  // None of the folders from home downwards exists, so saving has to create the whole chain.
  fs::path const user = folder.path() / "home" / ".torvex" / "v242" / "QuarnUserConfig.txt";
  auto const config = withFiles(folder.path() / "g", folder.path() / "r", user);
  config.SaveUserSetting(true);
  // The whole content is compared: there is no line end, and the later save with false must
  // replace the text rather than add to it.
  EXPECT_EQ(Torvex::testing::readFile(user), "TORVEXUsageProgram=on");
  EXPECT_TRUE(config.IsEnabledByUser());
  EXPECT_TRUE(config.HasUserConfiguration());
  config.SaveUserSetting(false);
  EXPECT_EQ(Torvex::testing::readFile(user), "TORVEXUsageProgram=off");
  EXPECT_FALSE(config.IsEnabledByUser());
  // A stored "off" is still an answer, so the user counts as configured.
  EXPECT_TRUE(config.HasUserConfiguration());
  // A folder that cannot be made: nothing happens, no message.
  folder.write("blocker", "");
  // The blocker is a plain file, so no folder can be made at that path and u.txt has nowhere to
  // go.
  auto const blocked = withFiles(folder.path() / "g", folder.path() / "r", folder.path() / "blocker" / "u.txt");
  ::testing::internal::CaptureStderr();
  blocked.SaveUserSetting(true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The failed save raises nothing and prints nothing. A caller can notice it only by asking
  // whether a user configuration exists.
  EXPECT_FALSE(blocked.HasUserConfiguration());
}

TEST(QuarnConfiguration, RegionFile) {
  ScopedEnv env;
  env.set("TZ", "CET-1");  // a fixed zone without summer time: "CET+0100" all year
  // The zone cases below compare with this text, so the test stops if the host reports anything
  // else.
  ASSERT_EQ(Torvex::QuarnHelper::GetTimezone(), L"CET+0100");
  // A region is allowed only if the file is well formed, has analytics as its document element and
  // contains a blocked element that does not name this host. Zones must match exactly, so a
  // leading blank prevents a match. The host's geoid is -1, which 244 does not match, and the note
  // element is ignored even though it holds the host's zone.
  struct Case {
    char const* name;
    std::string xml;
    bool allowed;
  } const cases[] = {
      {"empty blocked element", "<analytics><blocked/></analytics>", true},
      {"other zone", "<analytics><blocked><tzone>PST-0800</tzone></blocked></analytics>", true},
      {"host's zone", "<analytics><blocked><tzone>CET+0100</tzone></blocked></analytics>", false},
      {"zone with a blank", "<analytics><blocked><tzone> CET+0100</tzone></blocked></analytics>", true},
      {"geoid -1 blocks every host here", "<analytics><blocked><geoid>-1</geoid></blocked></analytics>", false},
      {"other geoid", "<analytics><blocked><geoid>244</geoid><note>CET+0100</note></blocked></analytics>", true},
      {"without blocked", "<analytics><server>https://a.example</server></analytics>", false},
      {"other document element", "<settings><blocked/></settings>", false},
      {"not well formed", "<analytics><blocked></analytics>", false},
      {"not XML", "TORVEXUsageProgram=on", false},
  };
  TestFolder folder;
  for (auto const& c : cases) {
    auto const region = folder.write("QuarnRC.xml", c.xml);
    EXPECT_EQ(withFiles(folder.path() / "g", region, folder.path() / "u").IsAllowedInRegion(), c.allowed) << c.name;
  }
  // A missing region file refuses, as a malformed one does.
  EXPECT_FALSE(withFiles(folder.path() / "g", folder.path() / "missing.xml", folder.path() / "u").IsAllowedInRegion());
}

TEST(QuarnConfiguration, AnalyticsServerUrl) {
  TestFolder folder;
  // The bytes C3 A9 in the file are UTF-8 for U+00E9 and must arrive as that one wide character.
  auto const region = folder.write("r.xml", "<analytics><server>https://caf\xC3\xA9.example/x</server></analytics>");
  EXPECT_EQ(withFiles(folder.path() / "g", region, folder.path() / "u").GetAnalyticsServerUrl(),
            L"https://caf\u00E9.example/x");
  // A file without a server element and a file that is missing both give an empty address, not an
  // error.
  auto const noServer = folder.write("s.xml", "<analytics><blocked/></analytics>");
  EXPECT_EQ(withFiles(folder.path() / "g", noServer, folder.path() / "u").GetAnalyticsServerUrl(), L"");
  EXPECT_EQ(withFiles(folder.path() / "g", folder.path() / "missing", folder.path() / "u").GetAnalyticsServerUrl(),
            L"");
}

TEST(QuarnConfiguration, DialogHelpMenuAndTestBench) {
  TestFolder folder;
  ScopedEnv env;
  // These variables may be set in the environment the tests run in, and would then change the
  // answers below.
  for (char const* name : {"TESTBENCH_RUN", "ARM_RUN", "DURM_ENABLE_TB_DATA_ANALYTICS"}) env.unset(name);
  auto const on = folder.write("g", "TORVEXUsageProgram=on");
  auto const region = folder.write("r.xml", "<analytics><blocked/></analytics>");
  fs::path const user = folder.path() / "u";
  auto const config = withFiles(on, region, user);
  // The dialog is due because the global switch and the region allow it, the user file does not
  // exist yet and no test bench is running.
  EXPECT_TRUE(config.ShouldShowDialogBoxAtStartup());
  EXPECT_TRUE(config.ShouldShowHelpMenuItem());
  EXPECT_FALSE(config.IsRunningWithinTestbench());
  EXPECT_FALSE(config.IsAllowedForTestbenchRuns());
  // This variable permits analytics in test-bench runs but does not itself mark a run as one, so
  // the dialog stays due.
  env.set("DURM_ENABLE_TB_DATA_ANALYTICS", "1");
  EXPECT_TRUE(config.IsAllowedForTestbenchRuns());
  EXPECT_TRUE(config.ShouldShowDialogBoxAtStartup());
  // A variable that is set but empty does not count as a test-bench run.
  env.set("ARM_RUN", "");
  EXPECT_FALSE(config.IsRunningWithinTestbench());
  env.set("TESTBENCH_RUN", "yes");
  EXPECT_TRUE(config.IsRunningWithinTestbench());
  EXPECT_FALSE(config.ShouldShowDialogBoxAtStartup());
  // With the test bench gone again, only the saved answer can suppress the dialog in the next
  // check.
  env.unset("TESTBENCH_RUN");
  config.SaveUserSetting(false);
  EXPECT_FALSE(config.ShouldShowDialogBoxAtStartup());  // the user has answered
  EXPECT_TRUE(config.ShouldShowHelpMenuItem());
  // The help menu item depends on the global switch: without that file it disappears, although
  // region and user file are unchanged.
  EXPECT_FALSE(withFiles(folder.path() / "missing", region, user).ShouldShowHelpMenuItem());
}

TEST(QuarnConfiguration, PathsDerivedFromTheVersion) {
  TestFolder folder;
  ScopedEnv env;
  env.set("HOME", (folder.path() / "home").string());
  // The program path and the root variable both point into v242. The version 24.2 loses its dot to
  // give that folder name and the ending of GORM_ROOT242.
  env.set("TORVEX_QUARN_TEST_EXE_PATH", (folder.path() / "v242" / "bin" / "app").string());
  env.set("GORM_ROOT242", (folder.path() / "v242").string());
  QuarnConfiguration const config(std::string("24.2"));
  std::wstring const install = (folder.path() / "v242").wstring();
  EXPECT_EQ(config.GetGlobalConfigFile(), install + L"/sharedfiles/globalsettings/TORVEXUsageProgram.txt");
  EXPECT_EQ(config.GetRegionConfigFile(), install + L"/sharedfiles/etc/QuarnRC.xml");
  EXPECT_EQ(config.GetUserConfigFile(), (folder.path() / "home").wstring() + L"/.torvex/v242/QuarnUserConfig.txt");
  // No install folder anywhere: the paths start at the root.
  env.unset("GORM_ROOT242");
  // The program now lies outside a v242 folder and the root variable is gone, so the install
  // prefix is empty and the path begins with /sharedfiles.
  env.set("TORVEX_QUARN_TEST_EXE_PATH", (folder.path() / "app").string());
  EXPECT_EQ(QuarnConfiguration(std::wstring(L"24.2")).GetRegionConfigFile(), L"/sharedfiles/etc/QuarnRC.xml");
}
