// The exit marker of the field solver, seen by the control rank alone (each
// rank works in a folder of its own here): every rank stops the run in the
// same order, and none when the marker is absent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "transport/tests/ActionHarness.h"

namespace {

using namespace actiontest;

class OwnFolder {
 public:
  OwnFolder() {
    char name[] = "/tmp/td_exit_marker_XXXXXX";
    path_ = mkdtemp(name);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~OwnFolder() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_, old_;
};

bool StoppedAtRunStart(bool marker) {
  OwnFolder folder;
  Harness h;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  if (marker && kMyRank == kMPIControl) std::ofstream("az94lgg2y_EMexit.txt") << "stop\n";
  h.Begin();
  h.run.EndOfRunAction(nullptr);
  const bool stopped = h.X().failure.find("az94lgg2y_EMexit.txt") != std::string::npos;
  EXPECT_EQ(h.run.fScoring->MergeFactors().empty(), stopped);
  return stopped;
}

TEST(ExitMarker, ControlRanksAnswerReachesEveryRank) {
  EXPECT_TRUE(StoppedAtRunStart(true)) << "rank " << kMyRank;
  EXPECT_FALSE(StoppedAtRunStart(false)) << "rank " << kMyRank;
}

}  // namespace
