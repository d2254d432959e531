#pragma once
// A host with an install folder of version 24.2, a home and a temporary folder, all inside a
// test folder, with consent granted by default; and the recording seam bound.

#include "telemetry/tests/Fixture.h"
#include "telemetry/tests/RecordingServiceSeam.h"

#include <gtest/gtest.h>

namespace Torvex::testing {

class ClientFixture : public ::testing::Test {
protected:
  ClientFixture();

  // The three consent files; a missing one is absent.
  void setConsent(bool user, bool global, bool region);
  fs::path installDir() const { return folder.path() / "inst" / "v242"; }
  fs::path userFile() const { return folder.path() / "home" / ".torvex" / "v242" / "QuarnUserConfig.txt"; }

  TestFolder folder;
  ScopedEnv env;
  RecordingServiceSeam seam;
  RecordingServiceSeam::Binding binding{seam};
};

}  // namespace Torvex::testing
