// The surface-kinetics hooks against a fake library: the shutdown only when
// coupled on the control rank, the error stack as the library walks it, and
// the set-up file's optional entries and unit flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "plasma/ChemistryHooks.h"

namespace tarrow {
namespace {

class FakeLibrary final : public KineticsLibrary {
 public:
  std::vector<std::string> messages;
  int skipAt = -1;  // the index the library moves past on its own
  std::vector<std::string> calls;
  int unitFlag = -1;
  void Finish() override { calls.push_back("finish"); }
  const char* GetErrorMessages(int* index) override {
    calls.push_back("get " + std::to_string(*index));
    if (*index == skipAt) ++*index;
    const auto k = static_cast<std::size_t>(*index);
    return k < messages.size() ? messages[k].c_str() : nullptr;
  }
  void EraseErrorMessages() override { calls.push_back("erase"); }
  void SetUnitSystem(int* flag) override { unitFlag = *flag; }
};

TEST(ChemistryHooks, FinishActsOnlyWhenCoupledOnTheControlRank) {
  for (const auto& [coupled, control] : {std::pair{false, true}, std::pair{true, false}}) {
    FakeLibrary lib;
    std::ostringstream out;
    PyrolanFinish(coupled, control, lib, out);
    EXPECT_TRUE(lib.calls.empty());
    EXPECT_EQ(out.str(), "");
  }
  FakeLibrary lib;
  lib.messages = {"a", "b", "c"};
  std::ostringstream out;
  PyrolanFinish(true, true, lib, out);
  EXPECT_EQ(out.str(), "Print error stack in PYROLAN:\na\nb\nc\n");
  EXPECT_EQ(lib.calls, (std::vector<std::string>{"finish", "get 0", "get 1", "get 2", "get 3", "erase"}));
}

TEST(ChemistryHooks, ErrorStackFollowsTheLibrarysIndex) {
  FakeLibrary lib;
  lib.messages = {"a", "b", "c", "d"};
  lib.skipAt = 1;  // moves 1 to 2: the next call asks for 3
  std::ostringstream out;
  GetErrorMessages(lib, out);
  EXPECT_EQ(out.str(), "a\nc\nd\n");
  EXPECT_EQ(lib.calls, (std::vector<std::string>{"get 0", "get 1", "get 3", "get 4"}));
  FakeLibrary empty;
  std::ostringstream none;
  GetErrorMessages(empty, none);
  EXPECT_EQ(none.str(), "No Errors Encountered\n");
}

struct SetUpFile {
  int notCgs = -1, surface = -1, transport = -1, steady = -1, turbulence = -1;
  double mixing = -1.0;
  char gas[8] = "", thermo[32] = "", transportFile[32] = "unset", surfaceFile[32] = "unset";
  FakeLibrary lib;
  std::string printed;
  void Read(const std::string& text) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::rewind(f);
    std::ostringstream out;
    getProblemSetup(f, &notCgs, &surface, &transport, &steady, &turbulence, &mixing, {gas, sizeof gas},
                    {thermo, sizeof thermo}, {transportFile, sizeof transportFile},
                    {surfaceFile, sizeof surfaceFile}, lib, out);
    std::fclose(f);
    printed = out.str();
  }
};

TEST(ChemistryHooks, ProblemSetUpReadsOnlyTheEntriesItsFlagsAsk) {
  SetUpFile all;
  all.Read("reactor [units:cgs] case\n1\ntransport?\n1\nsteady?\n0\nturbulence\n2\nmixing\n1.5e-3\ngas\n"
           "gas.inp\nthermo\ntherm.dat\ntransport data\ntran.dat\nsurface\nsurf.inp\n");
  EXPECT_EQ(all.lib.unitFlag, 1);
  EXPECT_EQ(all.notCgs, 0);
  EXPECT_EQ(std::string(all.transportFile), "tran.dat");
  EXPECT_EQ(std::string(all.surfaceFile), "surf.inp");
  EXPECT_EQ(all.printed,
            "Surface Chemistry? 1\nUse PYROLAN Transport Properties? 1\nSteady State? 0\n"
            "Turbulence model = 2, Scalar mixing time =  1.500000e-03\nGas Chemistry Input File: gas.inp\n"
            "Thermo Data File: therm.dat\nTransport Data File: tran.dat\nSurface Input File: surf.inp\n");

  // No turbulence, transport or surface entries; a name longer than its
  // buffer is cut to the buffer, and the next entry is still read.
  SetUpFile few;
  few.Read("plain header\n0\nlabel\n0\nlabel\n1\nlabel\n0\nlabel\nverylongname\nlabel\nthermo.dat\n");
  EXPECT_EQ(few.lib.unitFlag, 0);
  EXPECT_EQ(few.notCgs, 1);
  EXPECT_EQ(few.mixing, -1.0);
  EXPECT_EQ(std::string(few.gas), "verylon");
  EXPECT_EQ(std::string(few.thermo), "thermo.dat");
  EXPECT_EQ(std::string(few.transportFile), "unset");
  EXPECT_EQ(std::string(few.surfaceFile), "unset");
}

// Bound to the kinetics layer: the set-up file's unit flag reaches the
// library, whose complaint (no chemistry set yet) the shutdown lists and
// erases; uncoupled, the shutdown leaves the stack as it was.
TEST(ChemistryHooks, BoundToTheKineticsLayer) {
  KineticsLibrary& lib = ZyketicsCalls();
  lib.Finish();
  lib.EraseErrorMessages();
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fputs("[units:cgs]\n0\nl\n0\nl\n1\nl\n0\nl\ngas.inp\nl\ntherm.dat\n", f);
  std::rewind(f);
  int notCgs = -1, surface = -1, transport = -1, steady = -1, turbulence = -1;
  double mixing = 0;
  char gas[16] = "", thermo[16] = "", tran[16] = "", surf[16] = "";
  std::ostringstream printed;
  getProblemSetup(f, &notCgs, &surface, &transport, &steady, &turbulence, &mixing, {gas, sizeof gas},
                  {thermo, sizeof thermo}, {tran, sizeof tran}, {surf, sizeof surf}, lib, printed);
  std::fclose(f);
  EXPECT_EQ(notCgs, 0);

  std::ostringstream uncoupled;
  PyrolanFinish(false, true, lib, uncoupled);
  EXPECT_EQ(uncoupled.str(), "");
  std::ostringstream stack;
  GetErrorMessages(lib, stack);
  EXPECT_NE(stack.str().find("ZykSetUnitSystem"), std::string::npos) << stack.str();

  std::ostringstream out;
  PyrolanFinish(true, true, lib, out);
  EXPECT_EQ(out.str(), "Print error stack in PYROLAN:\n" + stack.str());
  std::ostringstream after;
  GetErrorMessages(lib, after);
  EXPECT_EQ(after.str(), "No Errors Encountered\n");
}

}  // namespace
}  // namespace tarrow
