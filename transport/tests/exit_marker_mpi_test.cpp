// The exit marker of the field solver, seen by the control rank alone (each
// rank works in a folder of its own here): every rank stops the run in the
// same order, and none when the marker is absent.
#include <gtest/gtest.h>
#include <fstream>

#include "core/tests/CoreTestSupport.h"
#include "transport/tests/ActionHarness.h"

namespace {

using namespace actiontest;

bool StoppedAtRunStart(bool marker) {
  coretest::ScratchDir folder;
  Harness h;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  if (marker && kMyRank == kMPIControl) std::ofstream("az94lgg2y_EMexit.txt") << "stop\n";
  h.Begin();
  h.run.EndOfRunAction(nullptr);
  const bool stopped = h.X().status.message().find("az94lgg2y_EMexit.txt") != std::string::npos;
  EXPECT_EQ(h.run.fScoring->MergeFactors().empty(), stopped);
  return stopped;
}

TEST(ExitMarker, ControlRanksAnswerReachesEveryRank) {
  EXPECT_TRUE(StoppedAtRunStart(true)) << "rank " << kMyRank;
  EXPECT_FALSE(StoppedAtRunStart(false)) << "rank " << kMyRank;
}

}  // namespace
