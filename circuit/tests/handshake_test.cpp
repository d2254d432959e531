// The pause hand-shake between the solver thread and the engine's thread,
// with the engine's run played by a thread of its own (FakeEngine.h), and
// the worked examples of the callbacks and the base-voltage table. Built a
// second time under ThreadSanitizer (circuit_handshake_tsan).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "circuit/CircuitAll.h"
#include "circuit/tests/CaseDirectory.h"
#include "circuit/tests/FakeEngine.h"

namespace {

using circuittest::FakeEngine;
using tarrow::CircuitAll;

constexpr double kRC = 1e-3, kDt = 5e-5, kFirstPause = 1e-13;

double PausedAt(CircuitAll& c) {
  std::lock_guard<std::mutex> l(c.callbackContext.syncMutex);
  return c.callbackContext.paused ? c.callbackContext.pausedAt : -1.0;
}

// The circuit object as the set-up leaves it: one source, one probe, the
// first pause a hair after the start.
void SetUpSignals(CircuitAll& c) {
  c.addCircuitSource("v1");
  c.updateCircuitSourceValue("v1", 0.0);
  c.addCircuitProbe("out");
  c.callbackContext.syncTime = kFirstPause;
  c.ngSpice_SetBkpt(kFirstPause);
}

// One exchange as the coupling makes it before a field solve at `time`.
double Exchange(CircuitAll& c, double time, double input, std::string& failure) {
  failure = c.awaitPause();
  if (!failure.empty()) return 0.0;
  c.updateCircuitSourceValue("v1", input);
  failure = c.catchUp(time);
  if (!failure.empty()) return 0.0;
  const double probe = c.getCircuitProbeValue("out");
  c.setSimSyncTimestep(kDt, time);
  c.resumeSimulation();
  return probe;
}

TEST(Handshake, TheProbeAtEverySolveIsTheCircuitAtTheFieldTime) {
  CircuitAll c;
  FakeEngine engine(c, kRC);
  SetUpSignals(c);
  engine.Start();
  std::string failure;
  for (int k = 1; k <= 40; ++k) {
    const double t = k * kDt;
    const double probe = Exchange(c, t, 1.0, failure);
    ASSERT_EQ(failure, "") << "solve " << k;
    // The unit step reaches the circuit at the first pause.
    EXPECT_NEAR(probe, 1.0 - std::exp(-(t - kFirstPause) / kRC), 1e-12) << "t = " << t;
  }
  c.cleanup();
  EXPECT_FALSE(engine.Running());
}

TEST(Handshake, AResumeBeforeAPauseIsNotCarriedOverOneDuringOrAfterItReleasesTheEngine) {
  CircuitAll c;
  FakeEngine engine(c, kRC, 1e-6);
  SetUpSignals(c);
  c.callbackContext.syncTime = 1e-3;
  c.ngSpice_SetBkpt(1e-3);
  engine.HoldAt(5e-4);
  engine.Start();
  // Before: the engine is still on its way to the pause; the resume finds no
  // one waiting and is not carried over.
  engine.WaitHeld();
  c.resumeSimulation();
  engine.Release();
  ASSERT_EQ(c.awaitPause(), "");
  EXPECT_DOUBLE_EQ(PausedAt(c), 1e-3);
  // During: the paused engine goes on to the next synchronisation time.
  c.setSimSyncTimestep(kDt, 1e-3);
  c.resumeSimulation();
  ASSERT_EQ(c.awaitPause(), "");
  EXPECT_DOUBLE_EQ(PausedAt(c), 1e-3 + kDt);
  // After, with the time left where it is (a solve repeated at one field
  // time): the engine goes one time point on and pauses again.
  c.resumeSimulation();
  ASSERT_EQ(c.awaitPause(), "");
  EXPECT_NEAR(PausedAt(c), 1e-3 + kDt + 1e-6, 1e-15);
  EXPECT_EQ(c.getCircuitProbeValue("out"), 0.0) << "the source stayed at 0 V";
}

TEST(Handshake, StoppingAnEngineThatWaitsInTheSynchronisationCallbackEndsItsRunBeforeTheQuit) {
  std::ostringstream logged;
  std::ostream* log = &logged;
  CircuitAll c;
  c.log = &log;
  FakeEngine engine(c, kRC);
  SetUpSignals(c);
  engine.Start();
  ASSERT_EQ(c.awaitPause(), "");
  const auto t0 = std::chrono::steady_clock::now();
  c.cleanup();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_FALSE(engine.Running());
  EXPECT_EQ(engine.Commands("bg_halt"), 1);
  EXPECT_EQ(engine.Commands("quit"), 1);
  EXPECT_NE(logged.str().find("Circuit engine shut down"), std::string::npos);
  c.cleanup();
  EXPECT_EQ(engine.Commands("quit"), 1) << "nothing is sent a second time";
}

TEST(Handshake, AnEngineThatCannotBeStoppedIsParkedOnAContextThatOutlivesTheObject) {
  std::ostringstream logged;
  std::ostream* log = &logged;
  auto c = std::make_unique<CircuitAll>();
  c->log = &log;
  c->endWait = std::chrono::milliseconds(50);
  CircuitAll::CallbackContext* context = &c->callbackContext;
  {
    FakeEngine engine(*c, kRC, 1e-7);
    SetUpSignals(*c);
    engine.IgnoreHalt();
    engine.Start();
    ASSERT_EQ(c->awaitPause(), "");
    c->cleanup();
    EXPECT_EQ(engine.Commands("quit"), 0) << "no quit to an engine that still runs";
    EXPECT_NE(logged.str().find("it is parked at a time point"), std::string::npos) << logged.str();
    c.reset();
    // The run stops at its next time point and waits there, on the kept context.
    {
      std::unique_lock<std::mutex> l(context->syncMutex);
      context->syncCondition.wait(l, [&] { return context->paused; });
    }
    const int reports = engine.Reports();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(engine.Reports(), reports);
    EXPECT_TRUE(engine.Running());
    std::lock_guard<std::mutex> l(context->dataMutex);
    EXPECT_EQ(context->owner, nullptr);
  }
  delete context;  // the process would keep it; the test ends the run first
}

TEST(Handshake, NothingIsSentToAnEngineNeverBoundAndQuitOnceToOneNeverStarted) {
  {
    CircuitAll c;
    c.cleanup();
    EXPECT_TRUE(c.cleanedUp);
  }
  int quits = 0;
  {
    CircuitAll c;
    FakeEngine engine(c);
    c.cleanup();
    quits = engine.Commands("quit");
    EXPECT_EQ(engine.Commands("bg_halt"), 0) << "no run to halt";
  }
  EXPECT_EQ(quits, 1);
}

TEST(Handshake, AnEngineWhoseRunEndsStopsTheExchangeNamingItsLastErrorLine) {
  std::ostringstream logged;
  std::ostream* log = &logged;
  CircuitAll c;
  c.log = &log;
  FakeEngine engine(c, kRC, 1.3e-5, 2e-4);
  SetUpSignals(c);
  engine.Start();
  std::string failure;
  int k = 1;
  for (; k <= 40 && failure.empty(); ++k) Exchange(c, k * kDt, 1.0, failure);
  EXPECT_EQ(k - 1, 5) << "the run ends between the fourth and the fifth solve";
  EXPECT_NE(failure.find("run ended"), std::string::npos) << failure;
  EXPECT_NE(failure.find("Error: timestep too small"), std::string::npos) << failure;
  // The engine's line reaches the log from the solver's thread.
  EXPECT_NE(logged.str().find("stderr Error: timestep too small"), std::string::npos);
}

// ---- the callbacks' worked examples ----

vecvaluesall Record(std::vector<vecvalues>& v, std::vector<pvecvalues>& p) {
  p.clear();
  for (vecvalues& x : v) p.push_back(&x);
  return vecvaluesall{static_cast<int>(v.size()), 0, p.data()};
}

TEST(Callbacks, SynchronisationTimesFollowTheFieldTimeOrTheEnginesOwn) {
  CircuitAll c;
  c.callbackContext.engineTime = 2e-6;
  c.setSimSyncTimestep(1e-9, 0.0);
  EXPECT_DOUBLE_EQ(c.callbackContext.syncTime, 2.001e-6);
  EXPECT_EQ(c.callbackContext.engineTime, 2e-6);
  c.setSimSyncTimestep(1e-9, 3e-6);
  EXPECT_EQ(c.callbackContext.engineTime, 3e-6);
  EXPECT_DOUBLE_EQ(c.callbackContext.syncTime, 3.001e-6);
  // No synchronisation time: the callback returns at once, redo flag unchanged.
  c.callbackContext.syncTime = 0.0;
  double step = 1e-9;
  EXPECT_EQ(CircuitAll::ng_sync(1.0, &step, 1e-9, 1, 0, 0, &c.callbackContext), 1);
}

TEST(Callbacks, ProbesKeepTheFirstValueOfATimePointAndNeverFindTheTimeVector) {
  CircuitAll c;
  c.addCircuitProbe("out");
  c.addCircuitProbe("time");
  std::vector<pvecvalues> p;
  std::vector<vecvalues> v{{const_cast<char*>("time"), 1e-6, 0, true, false},
                           {const_cast<char*>("out"), 0.25, 0, false, false}};
  vecvaluesall first = Record(v, p);
  CircuitAll::ng_data(&first, 2, 0, &c.callbackContext);
  v[1].creal = 0.75;  // the same time point reported again
  vecvaluesall again = Record(v, p);
  CircuitAll::ng_data(&again, 2, 0, &c.callbackContext);
  EXPECT_EQ(c.getCircuitProbeValue("out"), 0.25);
  EXPECT_EQ(c.getCircuitProbeValue("time"), 0.0);
  EXPECT_EQ(c.getCurrentSimTime(), 1e-6);
  EXPECT_EQ(c.missingSignals().probes, std::vector<std::string>{"time"});
}

TEST(Callbacks, AVoltageRequestTakesTheCircuitSourceOverAPowerSourceAndLeavesUnknownNames) {
  CircuitAll c;
  c.addVoltagePowerSource("v1", "in", 1e-6, 2, 1.0, 0.1, 0.01, 0.001);
  c.addCircuitSource("v1");
  c.updateCircuitSourceValue("v1", 7.5);
  std::vector<pvecvalues> p;
  std::vector<vecvalues> v{{const_cast<char*>("time"), 1e-9, 0, true, false},
                           {const_cast<char*>("in"), 0.0, 0, false, false},
                           {const_cast<char*>("v1#branch"), 0.0, 0, false, false}};
  vecvaluesall record = Record(v, p);
  CircuitAll::ng_data(&record, 3, 0, &c.callbackContext);
  ASSERT_TRUE(c.powerSources[0].areVectorsFound());
  double value = -1.0;
  CircuitAll::ng_vsrcdata(&value, 1e-9, const_cast<char*>("v1"), 0, &c.callbackContext);
  EXPECT_EQ(value, 7.5);
  value = -1.0;
  CircuitAll::ng_vsrcdata(&value, 1e-9, const_cast<char*>("v9"), 0, &c.callbackContext);
  EXPECT_EQ(value, -1.0);
  const CircuitAll::MissingSignals m = c.missingSignals();
  EXPECT_TRUE(m.sources.empty());
  EXPECT_EQ(m.requestedSources, (std::vector<std::string>{"v1", "v9"}));
}

// ---- engine queries and the base-voltage table ----

std::string TableFile(const char* name, const char* text) {
  std::ofstream(name) << text;
  return name;
}

TEST(BaseVoltage, TheTableRepeatsItsPeriodAndInterpolatesWithinIt) {
  // Of this process alone: the test runs in two builds side by side.
  circuittest::CaseDirectory dir("base_voltage_" + std::to_string(getpid()));
  CircuitAll c;
  ASSERT_TRUE(c.readVoltageData(TableFile("base_two.dat", "0 1\n1 3\n")));
  const struct {
    double time, voltage;
  } twoRows[] = {{2.5, 2.0}, {0.0, 1.0}, {1.0, 1.0}};
  for (const auto& r : twoRows) EXPECT_DOUBLE_EQ(c.getInterpolatedVoltage(r.time), r.voltage) << r.time;
  ASSERT_TRUE(c.readVoltageData(TableFile("base_three.dat", "0 0\n0.5 1\n1 0\n")));
  const struct {
    double time, voltage;
  } threeRows[] = {{0.25, 0.5}, {1.75, 0.5}, {2.0, 0.0}, {0.5, 1.0}, {-0.25, 0.0}};
  for (const auto& r : threeRows) EXPECT_DOUBLE_EQ(c.getInterpolatedVoltage(r.time), r.voltage) << r.time;
  EXPECT_EQ(c.findInterpolationIndex(0.5), 2u) << "a time equal to a table time counts it";
  ASSERT_TRUE(c.readVoltageData(TableFile("base_late.dat", "0.1 4\n0.2 5\n")));
  EXPECT_EQ(c.getInterpolatedVoltage(0.05), 4.0);
  // A header ends the table at once; a file that does not open leaves the old one.
  EXPECT_FALSE(c.readVoltageData("base_missing.dat"));
  EXPECT_EQ(c.getInterpolatedVoltage(0.15), 4.5);
  ASSERT_TRUE(c.readVoltageData(TableFile("base_header.dat", "time volts\n0 1\n")));
  EXPECT_EQ(c.getInterpolatedVoltage(0.3), 0.0);
}

const char* gLoaderText = nullptr;

TEST(Queries, ResetAndTheAnswersWithoutAnEngineRecord) {
  tarrow::Loader loader = tarrow::SystemLoader();
  loader.error = [] { return const_cast<char*>(gLoaderText); };
  CircuitAll c(loader);
  EXPECT_FALSE(c.checkNgSpiceRunningState()) << "before any thread report";
  c.addCircuitProbe("out");
  c.addSheathVoltage("vs", 1, 0.1, 0.01);
  c.callbackContext.engineTime = 4e-6;
  EXPECT_TRUE(c.resetSimulation());
  EXPECT_TRUE(c.sheathVoltages.empty());
  EXPECT_EQ(c.getCurrentSimTime(), 0.0);
  EXPECT_EQ(c.circuitProbes.size(), 1u);
  c.ngGet_Vec_Info = [](char*) -> pvector_info { return nullptr; };
  const vector_info none = c.getVectorInfo("nosuch");
  EXPECT_EQ(none.v_name, nullptr);
  EXPECT_EQ(none.v_length, 0);
  gLoaderText = "libx.so: \xff\xfe cannot open";
  EXPECT_EQ(c.getLastError(), L"libx.so: \xFFFD\xFFFD cannot open");
  gLoaderText = nullptr;
  EXPECT_EQ(c.getLastError(), L"");
}

}  // namespace
