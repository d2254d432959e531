// The circuit object with the real engine library: set-up, the exchange at
// field times, the refusals the engine's answers lead to, and the queries.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>

#include "circuit/CircuitAll.h"
#include "circuit/tests/CaseDirectory.h"

namespace {

using circuittest::CaseDirectory;
using tarrow::CircuitAll;

constexpr double kRC = 1e-3, kDt = kRC / 20;
constexpr const char* kWhere = "durava.call line 12 (\"Boundary 2 = rc.cir v1 out\")";

std::size_t Threads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

struct Engine {
  std::ostringstream logged;
  std::ostream* log = &logged;
  CircuitAll c;
  explicit Engine(tarrow::CircuitDefinition d) {
    c.log = &log;
    c.circuitDefinitions = {d};
  }
  void SetUp(double step = kDt) { c.CircuitFirst({step, {kWhere}, TD_NGSPICE_LIBRARY}); }
  std::string Log() { return logged.str(); }
};

constexpr const char* kLowPass = "RC low-pass\nV1 in 0 external\nR1 in out 1k\nC1 out 0 1u\n.end\n";

TEST(RealEngine, TheLowPassProbeFollowsOneMinusItsExponentialAtEveryFieldTimeAndTheEngineEndsWithNoThreadLeft) {
  CaseDirectory dir("rc");
  dir.Write("rc.cir", kLowPass);
  const std::size_t before = Threads();
  Engine e({"rc.cir", "v1", "out", "Null", "Null", "Null", "Null"});
  e.SetUp();
  ASSERT_TRUE(e.c.circuitOk) << e.Log();
  for (int k = 1; k <= 40; ++k) {
    const double t = k * kDt;
    ASSERT_EQ(e.c.awaitPause(), "");
    e.c.updateCircuitSourceValue("v1", 1.0);
    ASSERT_EQ(e.c.catchUp(t), "");
    EXPECT_NEAR(e.c.getCircuitProbeValue("out"), 1.0 - std::exp(-t / kRC), 2e-4) << "t = " << t;
    e.c.setSimSyncTimestep(kDt, t);
    e.c.resumeSimulation();
  }
  e.c.cleanup();
  EXPECT_EQ(Threads(), before);
  EXPECT_NE(e.Log().find("Circuit engine shut down"), std::string::npos) << e.Log();
}

TEST(RealEngine, AProbeOrSourceTheEngineDoesNotUseFailsTheSetUpNamingWhatItDoesUse) {
  const struct {
    tarrow::CircuitDefinition d;
    const char* message;
  } cases[] = {
      {{"rc.cir", "v1", "v(out)", "Null", "Null", "Null", "Null"},
       "the circuit probe \"v(out)\" is not a vector the engine reports for this circuit; it reports: "},
      {{"rc.cir", "V1", "out", "Null", "Null", "Null", "Null"},
       "the circuit source \"V1\" is never asked for by the engine; it asks for: v1 "},
  };
  for (const auto& c : cases) {
    CaseDirectory dir("signals");
    dir.Write("rc.cir", kLowPass);
    Engine e(c.d);
    e.SetUp();
    EXPECT_FALSE(e.c.circuitOk);
    EXPECT_NE(e.Log().find(std::string(kWhere) + ": " + c.message), std::string::npos) << e.Log();
    EXPECT_TRUE(e.c.cleanedUp);
  }
}

TEST(RealEngine, ACircuitTheEngineRejectsFailsTheSetUpWithTheEnginesOwnMessage) {
  CaseDirectory dir("rejected");
  dir.Write("bad.cir", "bad\nV1 in 0 external\nR1 in\nX1 a b nosuch\n");
  Engine e({"bad.cir", "v1", "in", "Null", "Null", "Null", "Null"});
  e.SetUp();
  EXPECT_FALSE(e.c.circuitOk);
  EXPECT_NE(e.Log().find("stderr Error: unknown subckt: x1 a b nosuch"), std::string::npos) << e.Log();
  EXPECT_NE(e.Log().find("Error Setting Up Circuit Simulation\nthe engine refused the circuit"), std::string::npos)
      << e.Log();
}

TEST(RealEngine, ControlLinesAreLoggedAsSentAndARefusedOneSendsNone) {
  {
    CaseDirectory dir("controls");
    dir.Write("rc.cir", kLowPass);
    dir.Write("ngspice_controls.dat", "set temp = 50\n\noption reltol = 1e-4\n");
    Engine e({"rc.cir", "v1", "out", "Null", "Null", "Null", "Null"});
    e.SetUp();
    EXPECT_TRUE(e.c.circuitOk) << e.Log();
    EXPECT_NE(e.Log().find("ngspice control: set temp = 50\nngspice control: \nngspice control: option reltol"),
              std::string::npos)
        << e.Log();
  }
  CaseDirectory dir("controls_refused");
  dir.Write("rc.cir", kLowPass);
  dir.Write("ngspice_controls.dat", "set temp = 50\nshell touch made_by_engine\n");
  Engine e({"rc.cir", "v1", "out", "Null", "Null", "Null", "Null"});
  e.SetUp();
  EXPECT_FALSE(e.c.circuitOk);
  EXPECT_NE(e.Log().find("ngspice_controls.dat line 2: \"shell\" is not a setting"), std::string::npos) << e.Log();
  EXPECT_EQ(e.Log().find("ngspice control:"), std::string::npos) << "nothing is sent";
  EXPECT_FALSE(std::filesystem::exists("made_by_engine"));
}

TEST(RealEngine, ASineRunAveragesOverItsLastCyclesToTheSine) {
  CaseDirectory dir("sine");
  CircuitAll c;
  c.library.LoadInitial(L"" TD_NGSPICE_LIBRARY);
  ASSERT_TRUE(c.library.isLoaded());
  ASSERT_TRUE(c.initialize());
  ASSERT_TRUE(c.buildCircuit({"sine", "V1 a 0 sin(0 1 1k)", "R1 a 0 1k", ".tran 1u 10m", ".end"}));
  ASSERT_TRUE(c.command("run"));
  EXPECT_EQ(c.getCurrentPlot(), "tran1");
  const std::vector<std::string> vecs = c.getAllVecs("tran1");
  EXPECT_NE(std::find(vecs.begin(), vecs.end(), "a"), vecs.end());
  EXPECT_EQ(c.getVectorInfo("nosuch").v_length, 0);
  const tarrow::AveragedCycles a = c.extractAndAverageCycles("a", 1e-3, 1e-5, 20, 0.0);
  EXPECT_NEAR(a.startTime, 0.0, 1e-9) << "10 periods hold 9 whole cycles after the first";
  ASSERT_EQ(a.rows[0].size(), a.rows[1].size());
  ASSERT_GT(a.rows[0].size(), 95u);
  for (std::size_t k = 0; k < a.rows[0].size(); ++k)
    EXPECT_NEAR(a.rows[1][k], std::sin(2 * std::numbers::pi * 1e3 * a.rows[0][k]), 2e-3) << a.rows[0][k];
  c.unloadLibrary();
  EXPECT_FALSE(c.library.isLoaded());
}

}  // namespace
