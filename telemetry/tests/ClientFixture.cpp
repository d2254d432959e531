#include "telemetry/tests/ClientFixture.h"

namespace Torvex::testing {

ClientFixture::ClientFixture() {
  env.set("HOME", (folder.path() / "home").string());
  env.set("TMPDIR", (folder.path() / "tmp").string());
  env.set("TORVEX_QUARN_TEST_EXE_PATH", (installDir() / "bin" / "host-app").string());
  env.unset("GORM_ROOT242");
  env.unset("TORVEX_QUARN_DEBUG_LOG_OVERRIDE");
  env.unset("TORVEX_QUARN_TEST_OLD_QUARN_STARTUP");
  env.set("TZ", "UTC0");
  fs::create_directories(installDir() / "sharedfiles" / "QUARN");
  fs::create_directories(folder.path() / "tmp");
  setConsent(true, true, true);
}

void ClientFixture::setConsent(bool user, bool global, bool region) {
  fs::path const globalFile = installDir() / "sharedfiles" / "globalsettings" / "TORVEXUsageProgram.txt";
  fs::path const regionFile = installDir() / "sharedfiles" / "etc" / "QuarnRC.xml";
  boost::system::error_code ec;
  for (auto const& file : {userFile(), globalFile, regionFile}) fs::remove(file, ec);
  if (user) folder.write(fs::relative(userFile(), folder.path()), "TORVEXUsageProgram=on");
  if (global) folder.write(fs::relative(globalFile, folder.path()), "TORVEXUsageProgram=on\n");
  if (region) {
    folder.write(fs::relative(regionFile, folder.path()),
                 "<analytics><server>https://analytics.example</server><blocked/></analytics>");
  }
}

}  // namespace Torvex::testing
