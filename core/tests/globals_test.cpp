#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <variant>

#include "core/Globals.h"

namespace {

using Value = std::variant<int, long long, bool, double>;

struct Row { const char* name; Value actual; Value expected; };
// Read during static initialisation, before any test can change a global, so
// the check holds in any test order.
const Row kAtLoad[] = {
    {"kMyRank", kMyRank, 0},
    {"kWorldSize", kWorldSize, 0},
    {"kMPIControl", kMPIControl, 0},
    {"kFEMComm", static_cast<long long>(kFEMComm), 0LL},
    {"kFEMGroup", static_cast<long long>(kFEMGroup), 0LL},
    {"kSurfComm", static_cast<long long>(kSurfComm), 0LL},
    {"kSurfGroup", static_cast<long long>(kSurfGroup), 0LL},
    {"kInvComm", static_cast<long long>(kInvComm), 0LL},
    {"kInvGroup", static_cast<long long>(kInvGroup), 0LL},
    {"kLocalFEMRank", kLocalFEMRank, 0},
    {"kLocalSRank", kLocalSRank, 0},
    {"kInvertRank", kInvertRank, 0},
    {"kVERBOSITY", kVERBOSITY, 0},
    {"kElmerOut", kElmerOut, false},
    {"OSLinux", OSLinux, false},
    {"kObjCast", kObjCast, false},
    {"kCSRLight", kCSRLight, true},
    {"kQuilletCoupled", kQuilletCoupled, false},
    {"kQuilletScalarIn", kQuilletScalarIn, false},
    {"kQuilletScalarOut", kQuilletScalarOut, false},
    {"kQuilletVectorIn", kQuilletVectorIn, false},
    {"kQuilletVectorOut", kQuilletVectorOut, false},
    {"kG4Standalone", kG4Standalone, false},
    {"kTransportDisableTracking", kTransportDisableTracking, false},
    {"kPlumeSim", kPlumeSim, false},
    {"kPlumeRun", kPlumeRun, false},
    {"kPlumeBarrier", kPlumeBarrier, true},
    {"kIonizingSwitch", kIonizingSwitch, true},
    {"kDeltaOneStep", kDeltaOneStep, -1.0},
    {"kG4Cut", kG4Cut, 1e-4},
    {"kBERT", kBERT, false},
    {"kBERT_HP", kBERT_HP, false},
    {"kBERT_NIEL", kBERT_NIEL, false},
    {"kMyGPE", kMyGPE, 0},
    {"kXGrid", kXGrid, 100},
    {"kYGrid", kYGrid, 100},
    {"kZGrid", kZGrid, 100},
    {"kElmerStart", kElmerStart, 0},
    {"tpart", tpart, 0.0},
    {"treaction", treaction, 0.0},
    {"trefresh", trefresh, 0.0},
    {"telupdate", telupdate, 0.0},
    {"tprop", tprop, 0.0},
    {"treflect", treflect, 0.0},
    {"tfieldupdates", tfieldupdates, 0.0},
    {"tscattercharge", tscattercharge, 0.0},
    {"tsheath", tsheath, 0.0},
    {"kElmerTotalTimes", kElmerTotalTimes, 0},
    {"kSElmerTotalTimes", kSElmerTotalTimes, 0},
};
const std::ostream* const kLogAtLoad = kGCout;
const std::ostream* const kConsoleAtLoad = kConsole;
const void* const kOldBufferAtLoad = old_buffer;

TEST(Globals, LoadValues) {
  for (const Row& r : kAtLoad) EXPECT_EQ(r.actual, r.expected) << r.name;
  EXPECT_EQ(kLogAtLoad, &std::cout);
  EXPECT_EQ(kConsoleAtLoad, &std::cout);
  EXPECT_EQ(kOldBufferAtLoad, nullptr);
}

struct LayoutGuard {
  int rank = kMyRank, size = kWorldSize;
  std::ostream* log = kGCout;
  std::ostream* console = kConsole;
  ~LayoutGuard() {
    kMyRank = rank;
    kWorldSize = size;
    kGCout = log;
    kConsole = console;
  }
};

TEST(LogStreams, OnlyTheControlRankOpensAndTruncatesTheLog) {
  LayoutGuard guard;
  const std::string path = ::testing::TempDir() + "durava_log_test.out";
  { std::ofstream(path) << "old contents\n"; }

  kMyRank = 1;  // not the control rank: the file is left alone
  kWorldSize = 2;
  ASSERT_TRUE(tarrow::OpenLogFile(path));
  EXPECT_EQ(kGCout, &std::cout);
  { std::ifstream in(path); std::string line; std::getline(in, line); EXPECT_EQ(line, "old contents"); }

  kMyRank = 0;
  ASSERT_TRUE(tarrow::OpenLogFile(path));
  EXPECT_NE(kGCout, &std::cout);
  *kGCout << "fresh" << std::endl;
  tarrow::CloseLogFile();
  EXPECT_EQ(kGCout, &std::cout);
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "fresh\n");
  std::remove(path.c_str());

  EXPECT_FALSE(tarrow::OpenLogFile("/nonexistent-dir/durava.out"));
  EXPECT_EQ(kGCout, &std::cout);
}

TEST(LogStreams, NonControlRanksAreSilencedAndTheSurfaceSolverCanReattach) {
  LayoutGuard guard;
  std::ostringstream log, console;
  kGCout = &log;
  kConsole = &console;
  kMyRank = 0;
  kWorldSize = 3;
  tarrow::SilenceNonControlRanks();  // the control rank keeps its streams
  *kGCout << "a";
  EXPECT_EQ(log.str(), "a");

  kMyRank = 2;
  tarrow::SilenceNonControlRanks();
  *kGCout << "hidden";
  *kConsole << "hidden";
  EXPECT_EQ(log.str(), "a");
  EXPECT_EQ(console.str(), "");
  tarrow::ReattachLog();
  *kGCout << "b";
  tarrow::DetachLog();
  *kGCout << "hidden";
  tarrow::ReattachLog();
  *kGCout << "c";
  EXPECT_EQ(log.str(), "abc");
}

}  // namespace
