// The run modes, set-up order, time loop and exits of the driver on small
// case directories, with the solvers replaced by a recording stand-in. Every
// rank runs every test and checks its own exit code and calls.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/tests/RootFixture.h"
#include "driver/Driver.h"
#include "driver/DriverStatics.h"
#include "driver/tests/RecordingPort.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace tarrow::driver {
namespace {

namespace fs = std::filesystem;
using testing_support::RecordingPort;
using Trace = std::vector<std::string>;

class Modes : public roottest::FreshGlobals {
 protected:
  void SetUp() override {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &rank_);
    WMPI_Comm_size(WMPI_COMM_WORLD, &size_);
    savedLog_ = kGCout;
    savedConsole_ = kConsole;
    kGCout = &log_;
    kConsole = &console_;
  }
  void TearDown() override {
    kGCout = savedLog_;
    kConsole = savedConsole_;
    WMPI_Test_SetProcessorName(nullptr);
  }

  // A private copy of the named case (made by rank 0, which then runs
  // `prepare` in it) that the run may write into.
  std::string CaseCopy(const std::string& name, const std::function<void(const fs::path&)>& prepare = {}) {
    fs::path to = fs::current_path() / ("run_" + name + "_np" + std::to_string(size_));
    if (rank_ == 0) {
      fs::remove_all(to);
      fs::create_directories(to);
      fs::path from = fs::path(TD_DRIVER_CASES) / name;
      if (fs::exists(from)) fs::copy(from, to, fs::copy_options::recursive);
      if (prepare) prepare(to);
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
    return to.string();
  }

  int RunCase(const std::string& name, std::vector<const char*> args = {},
              const std::function<void(const fs::path&)>& prepare = {}) {
    args.insert(args.begin(), "tarrow_durava");
    // Each run starts from the process state a program starts with.
    roottest::kStateAtLoad.Restore();
    kGCout = &log_;
    kConsole = &console_;
    DriverOptions o;
    o.dir = CaseCopy(name, prepare);
    o.ownStreams = false;
    SolverPort p = port_.Port();
    return RunDriver(static_cast<int>(args.size()), args.data(), o, p);
  }

  bool Logged(const std::string& what) const { return log_.str().find(what) != std::string::npos; }
  bool Control() const { return rank_ == 0; }

  int rank_ = 0, size_ = 1;
  RecordingPort port_;
  std::ostringstream log_, console_;
  std::ostream* savedLog_ = nullptr;
  std::ostream* savedConsole_ = nullptr;
};

TEST_F(Modes, ObjectCastAndSweepsRunOnlyTheirSetUpAndEndCleanly) {
  EXPECT_EQ(RunCase("objcast"), 0);
  EXPECT_EQ(port_.trace, (Trace{"ReadFirst", "NumIInit", "SurfInit", "SurfInitialCallObjectCast"}));
  if (Control()) {
    EXPECT_TRUE(Logged("Exiting...\n"));
  }

  port_ = RecordingPort{};
  port_.firstPass.femSweepMode = true;
  EXPECT_EQ(RunCase("charging"), 0);
  EXPECT_EQ(port_.trace, (Trace{"ReadFirst", "NumIInit", "FemSweepsInit"}));
  if (Control()) {
    EXPECT_TRUE(Logged("Exiting (Sweeps)...\n"));
  }
}

TEST_F(Modes, SurfaceAloneRunsTheSurfaceModelWithoutTimeLoop) {
  EXPECT_EQ(RunCase("surface_only"), 0);
  EXPECT_EQ(port_.trace, (Trace{"ReadFirst", "NumIInit", "SurfInit", "?SurfInitialCall", "StartSurfRun",
                                "FinishSurf", "SurfFinalCall"}));
  if (Control()) {
    EXPECT_FALSE(Logged("FEM Solver Exiting Correctly"));
    EXPECT_TRUE(Logged("Total PIC Time 0\n"));
    EXPECT_TRUE(Logged("Finished...total time is "));
  }
}

TEST_F(Modes, ChargingRunSetUpOrderAndSteps) {
  port_.SetIntervals({2}, {1e-6}, {1});
  EXPECT_EQ(RunCase("charging"), 0);
  Trace expected{"ReadFirst", "NumIInit", "FemAllInit", "G4Init", "GeneralReadCalls", "?GeneralFillCalls",
                 "GeneralInitialMatrices", "GeneralBuildMatrices", "?GeneralBoundaryChecks", "PrintPreResults",
                 "?ResultsWritten", "CouplingRegister", "ResizeSpeciesTables", "DataResize"};
  for (int step = 0; step < 2; ++step) {
    for (const char* c : {"GeneralPotentialSolve(1e-06)", "FemPrintResults", "FemFlushtoMain"}) expected.push_back(c);
    if (Control()) expected.push_back("PrintResults");
    expected.push_back("?ResultsWritten");  // every rank agrees on the writers after each output
  }
  EXPECT_EQ(port_.trace, expected);
  EXPECT_EQ(port_.stepCounter, 0);
  EXPECT_TRUE(port_.storedOptions);
  EXPECT_TRUE(port_.driver.vuzUvorizOn);
  if (Control()) {
    EXPECT_TRUE(Logged("Using Quasistatic Solver"));
    EXPECT_TRUE(Logged("\nFEM Solver Exiting Correctly\n"));
    EXPECT_FALSE(Logged("Main Test"));  // trace labels only with VERBOSE=1
    EXPECT_TRUE(fs::exists(fs::current_path() / ("run_charging_np" + std::to_string(size_)) /
                           "vuzUVORIZ_results.dat"));
  }
}

TEST_F(Modes, OutputStepsOfTwoIntervals) {
  // 3 steps of 1e-6 s writing every 2, then 2 steps of 1e-5 s writing every 1.
  port_.SetIntervals({3, 2}, {1e-6, 1e-5}, {2, 1});
  EXPECT_EQ(RunCase("charging"), 0);
  Trace expected{"GeneralPotentialSolve(1e-06)", "PrintResults", "GeneralPotentialSolve(1e-06)",
                 "GeneralPotentialSolve(1e-06)", "PrintResults", "GeneralPotentialSolve(1e-05)", "PrintResults",
                 "GeneralPotentialSolve(1e-05)", "PrintResults"};
  if (!Control()) std::erase(expected, "PrintResults");
  EXPECT_EQ(port_.Only({"GeneralPotentialSolve", "PrintResults"}), expected);
  EXPECT_NEAR(port_.femTime, 2.3e-5, 1e-18);
  EXPECT_EQ(kElmerTotalTimes, 4);
}

TEST_F(Modes, RanksOffTheMainHostSkipTheFieldWork) {
  if (size_ < 3) GTEST_SKIP() << "needs a rank off the main host and two on it";
  WMPI_Test_SetProcessorName(rank_ == size_ - 1 ? "elsewhere" : "main");
  port_.SetIntervals({2}, {1e-6}, {1});
  EXPECT_EQ(RunCase("charging"), 0);
  const bool field = rank_ < size_ - 1;
  EXPECT_EQ(kFEMComm == WMPI_COMM_NULL, !field);
  EXPECT_EQ(port_.Count("GeneralReadCalls"), 1u);
  EXPECT_EQ(port_.Count("?GeneralFillCalls"), 1u);
  for (const char* c : {"GeneralInitialMatrices", "GeneralBuildMatrices", "?GeneralBoundaryChecks",
                        "GeneralPotentialSolve(1e-06)", "FemPrintResults"})
    EXPECT_EQ(port_.Count(c) > 0, field) << c;
  EXPECT_EQ(port_.Count("PrintPreResults"), 1u);  // the writers decide who writes
}

TEST_F(Modes, RanksOffTheMainHostFollowTheControlRanksTimes) {
  if (size_ < 3) GTEST_SKIP() << "needs a rank off the main host and two on it";
  // The off-host rank solves no field and holds no fluid model, so its own
  // field and fluid times stand still; it must still take every per-step
  // decision with the field ranks.
  const bool offHost = rank_ == size_ - 1;
  WMPI_Test_SetProcessorName(offHost ? "elsewhere" : "main");
  port_.SetIntervals({4}, {1.0}, {1});
  port_.fluidStep = offHost ? 0.0 : 0.5;
  EXPECT_EQ(RunCase("charging_fluid"), 0);
  EXPECT_EQ(port_.Count("IterateFluid"), 7u);  // 1 + 2 + 2 + 2 to stay past the field time

  // Mesh motion due at 1.5 s: every rank remeshes on the third step.
  port_ = RecordingPort{};
  port_.SetIntervals({4}, {1.0}, {1});
  port_.caseInput.meshMotion = true;
  port_.caseInput.transportCoupled = true;
  port_.motionTimes = {1.5};
  EXPECT_EQ(RunCase("charging"), 0);
  EXPECT_EQ(port_.Only({"ReMeshforMotion", "G4NextRun"}),
            (Trace{"G4NextRun", "G4NextRun", "ReMeshforMotion", "G4NextRun", "G4NextRun"}));
}

TEST_F(Modes, MainHostPlacementIsChecked) {
  if (size_ < 3) GTEST_SKIP() << "needs ranks on two hosts in round-robin order";
  // Round-robin over two hosts: the main host holds ranks 0, 2, …
  WMPI_Test_SetProcessorName(rank_ % 2 == 0 ? "main" : "elsewhere");
  EXPECT_EQ(RunCase("charging"), 1);
  EXPECT_TRUE(port_.trace.empty());
  if (Control()) {
    EXPECT_NE(console_.str().find("fill the control rank's host"), std::string::npos);
  }

  // Every rank but the control rank elsewhere.
  WMPI_Test_SetProcessorName(rank_ == 0 ? "main" : "elsewhere");
  log_.str("");
  EXPECT_EQ(RunCase("charging"), 1);
  EXPECT_TRUE(Logged("Not enough processes allocated to the Main Host Computer.\nExiting tarrow_durava..."));
}

struct FailedCheck {
  const char* caseName;
  Check check;
  bool onLastRankOnly;
  const char* message;
  const char* cause = nullptr;  // what the failing rank's check leaves
};

TEST_F(Modes, UnusableHdf5SettingsOnOneRankStopEveryRankBeforeAnyResult) {
  port_.SetIntervals({1}, {1e-6}, {1});
  port_.caseInput.hdf5Parallel = true;
  port_.results[Check::ResultSettings] = rank_ != size_ - 1;
  EXPECT_EQ(RunCase("charging"), 1);
  EXPECT_EQ(port_.Count("PrintPreResultsHDF5Parallel"), 0u);
  EXPECT_EQ(port_.Count("GeneralPotentialSolve(1e-06)"), 0u);
  if (Control()) {
    EXPECT_TRUE(Logged("Result File Settings Check Failed\n"));
  }
}

TEST_F(Modes, AWriterFailingOnOneRankMidRunStopsEveryRankAfterThatOutput) {
  port_.SetIntervals({4}, {1e-6}, {1});
  // The set-up writes and the first output succeed; the second output fails.
  if (rank_ == size_ - 1) port_.writesBeforeFailure = 2;
  EXPECT_EQ(RunCase("charging"), 1);
  EXPECT_EQ(port_.Count("GeneralPotentialSolve(1e-06)"), 2u);
  if (Control()) {
    EXPECT_TRUE(Logged("Result Writing Failed\n"));
  }
}

TEST_F(Modes, FailedChecksStopEveryRank) {
  const FailedCheck cases[] = {
      {"charging", Check::GeneralFillCalls, true, "vuzUvoriz Files Quality Checks Failed"},
      {"charging", Check::GeneralBoundaryChecks, false, "vuzUvoriz Boundary Checks Failed"},
      {"charging_surface", Check::SurfInitialCall, false, "Surface Charging Files Quality Checks Failed"},
      {"charging_pic", Check::GeneralQualityCheck, true, "SurfaceKinetics Quality Checks Failed"},
      {"charging_pic", Check::PicVolumeCheck, true, "PIC Volume Definition Check Failed", "Please check durava.call format"},
      {"charging", Check::ResultsWritten, true, "Result Writing Failed"},
      // The cause the failing rank's check names is every rank's stop message.
      {"charging_surface", Check::SurfInitialCall, false, "Surface Charging Files Quality Checks Failed",
       "timeSteps.dat line 1: the first step -1e-05 s must be above 0"},
      {"charging", Check::ResultsWritten, true, "Result Writing Failed",
       "HDF5 result file DURAVA_results.h5, H5Dwrite: no space left on the device"},
      {"charging", Check::ResultSettings, true, "Result File Settings Check Failed",
       "HDF5 deflate level 12, check: outside 0-9"},
  };
  for (const FailedCheck& c : cases) {
    port_ = RecordingPort{};
    port_.SetIntervals({1}, {1e-6}, {1});
    port_.caseInput.kineticSurfaces = true;
    const bool failsHere = c.onLastRankOnly ? rank_ == size_ - 1 : rank_ == 0;
    port_.results[c.check] = !failsHere;
    if (c.check == Check::ResultSettings) port_.caseInput.hdf5Parallel = true;
    if (c.cause) port_.causes[c.check] = c.cause;
    log_.str("");
    EXPECT_EQ(RunCase(c.caseName), 1) << c.message;
    EXPECT_EQ(port_.Count("GeneralPotentialSolve(1e-06)") + port_.Count("UpdateNew(1e-06)"), 0u) << c.message;
    if (Control()) {
      const std::string stop =
          std::string(c.message) + "\n" + (c.cause ? c.cause : RecordingPort::CheckName(c.check) + std::string(" failed here"));
      EXPECT_TRUE(Logged(stop + "\n")) << stop;
      EXPECT_TRUE(Logged("Exiting...")) << c.message;
    }
  }
}

TEST_F(Modes, RunFileProblemsStopEveryRank) {
  EXPECT_EQ(RunCase("bad_interval"), 1);
  EXPECT_EQ(port_.trace, (Trace{"ReadFirst", "NumIInit"}));
  if (Control()) {
    EXPECT_TRUE(Logged("globalSim.dat line 2: the surface write interval"));
  }

  log_.str("");
  console_.str("");
  EXPECT_EQ(RunCase("no_such_case"), 1);
  const char* lines = "Error opening globalSim.dat\nglobalSim.dat is required to run Tarrow-Zadizi\nExiting...\n";
  EXPECT_TRUE(Logged(lines));
  EXPECT_NE(console_.str().find(lines), std::string::npos);

  // Only regular files are read: a run file that is a directory or empty, or
  // an option file that is a FIFO (which would block the read), stops every rank.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    const char* message;
  } files[] = {
      {"run file a directory",
       [](const fs::path& d) {
         fs::remove(d / "globalSim.dat");
         fs::create_directory(d / "globalSim.dat");
       },
       "Error opening globalSim.dat: it is a directory, not a file\nglobalSim.dat is required"},
      {"run file empty", [](const fs::path& d) { std::ofstream(d / "globalSim.dat", std::ios::trunc); },
       "Error reading globalSim.dat: the file is empty\nExiting...\n"},
      {"option file a FIFO", [](const fs::path& d) { ::mkfifo((d / "SurfaceMeshStable.in").c_str(), 0600); },
       "Error opening SurfaceMeshStable.in is not a regular file"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    log_.str("");
    EXPECT_EQ(RunCase("charging", {}, f.prepare), 1);
    if (Control()) {
      EXPECT_TRUE(Logged(f.message)) << log_.str();
    }
  }

  // A schedule the loop cannot run.
  port_ = RecordingPort{};
  port_.SetIntervals({2}, {1e-6}, {0});
  log_.str("");
  EXPECT_EQ(RunCase("charging"), 1);
  EXPECT_EQ(port_.Count("GeneralPotentialSolve(1e-06)"), 0u);
  if (Control()) {
    EXPECT_TRUE(Logged("interval 1 writes every 0 steps"));
  }
}

TEST_F(Modes, DischargeLoopSettlesOrStopsAtItsBound) {
  // The arc count never changes: the first pass finds the repeat, five more follow.
  port_.SetIntervals({1}, {1e-6}, {1});
  port_.arcs = [](int) { return 2; };
  EXPECT_EQ(RunCase("charging_esd"), 0);
  Trace solves{"GeneralPotentialSolve(1e-06)"};
  for (int i = 0; i < 6; ++i) solves.push_back("GeneralPotentialSolve(1e-09)");
  EXPECT_EQ(port_.Only({"GeneralPotentialSolve"}), solves);
  EXPECT_EQ(port_.Count("DischargePath"), 7u);
  EXPECT_EQ(port_.Count("ManageESD"), 7u);
  EXPECT_EQ(port_.Only({"ClearFieldDischargeSet", "SoftenConductivity"}),
            (Trace{"ClearFieldDischargeSet", "SoftenConductivity"}));

  // An arc count that keeps changing: the loop ends at its bound with a log line.
  port_ = RecordingPort{};
  port_.SetIntervals({1}, {1e-6}, {1});
  port_.arcs = [](int n) { return n + 1; };
  log_.str("");
  EXPECT_EQ(RunCase("charging_esd"), 0);
  EXPECT_EQ(port_.Count("GeneralPotentialSolve(1e-09)"), static_cast<size_t>(kMaxDischargePasses));
  if (Control()) {
    EXPECT_TRUE(Logged("Discharge loop stopped after 50 passes"));
  }

  // A count that settles just before the bound still gets its five passes.
  port_ = RecordingPort{};
  port_.SetIntervals({1}, {1e-6}, {1});
  port_.arcs = [](int n) { return n < kMaxDischargePasses - 2 ? n + 1 : 100; };
  log_.str("");
  EXPECT_EQ(RunCase("charging_esd"), 0);
  EXPECT_EQ(port_.Count("GeneralPotentialSolve(1e-09)"), static_cast<size_t>(kMaxDischargePasses - 1 + 5));
  EXPECT_FALSE(Logged("Discharge loop stopped"));
}

TEST_F(Modes, SurfaceCatchUpFollowsTheFieldTimeAndStopsWhenStalled) {
  port_.SetIntervals({3}, {1.0}, {1});
  port_.surfaceStep = 0.25;
  EXPECT_EQ(RunCase("charging_surface"), 0);
  EXPECT_EQ(port_.Count("SurfNextRun"), 8u);
  EXPECT_DOUBLE_EQ(port_.surfTime, 2.0);
  if (Control()) {
    EXPECT_TRUE(Logged("Main Test A103\n"));
    EXPECT_TRUE(Logged("PIC Test B120\n"));
  }

  port_ = RecordingPort{};
  port_.SetIntervals({3}, {1.0}, {1});
  port_.surfaceStep = 0.0;
  log_.str("");
  EXPECT_EQ(RunCase("charging_surface"), 1);
  EXPECT_EQ(port_.Count("SurfNextRun"), 1u);
  if (Control()) {
    EXPECT_TRUE(Logged("The surface charging time stopped advancing"));
  }
}

TEST_F(Modes, SurfaceSynchronisedStepsWriteOnGlobalSteps) {
  port_.caseInput.surfaceSync = true;
  port_.SetIntervals({100}, {1.0}, {1});  // replaced by the surface steps
  port_.surfaceDts = {1.0, 1.0, 1.0, 1.0, 1.0};
  port_.surfaceStep = 1.0;
  EXPECT_EQ(RunCase("charging_surface"), 0);
  // Write interval 2 from the run file, five one-step intervals.
  EXPECT_EQ(port_.caseInput.intervalSteps.size(), 5u);
  EXPECT_EQ(port_.Count("GeneralPotentialSolve(1)"), 5u);
  EXPECT_EQ(port_.Count("PrintResults"), Control() ? 3u : 0u);
  EXPECT_EQ(kElmerTotalTimes, 3);  // the headers announce the frames the loop writes
}

TEST_F(Modes, ARefusedTransportSetUpStopsEveryRank) {
  // The last rank refuses an input file: every rank stops before the start-up,
  // and the control rank logs the last rank's message.
  port_.SetIntervals({10}, {1e-6}, {1});
  if (rank_ == size_ - 1)
    port_.failures[Call::ExtractInit] =
        RunStatus::Failed("Error in spectrum.dat, line 5: the particle count must be a whole number");
  EXPECT_EQ(RunCase("charging", {"--transport-only"}), 1);
  EXPECT_EQ(port_.Count("ExtractInit"), 1u);
  EXPECT_EQ(port_.Count("G4InitialCall"), 0u);
  if (Control()) {
    EXPECT_TRUE(Logged("Error in spectrum.dat, line 5: the particle count must be a whole number\n"));
  }
}

TEST_F(Modes, StandAloneTransportAndStackUpStop) {
  port_.SetIntervals({10, 20, 30}, {1e-6, 2e-6, 3e-6}, {1, 1, 1});
  EXPECT_EQ(RunCase("charging", {"--transport-only"}), 0);
  Trace expected{"ExtractInit", "G4InitialCall"};
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {"NextRunPrep", "G4NextRun"});
  EXPECT_EQ(port_.Only({"ExtractInit", "G4InitialCall", "NextRunPrep", "G4NextRun", "GeneralFillCalls"}), expected);
  EXPECT_DOUBLE_EQ(port_.currentDt, 3e-6);
  EXPECT_TRUE(kTransportDisableTracking);

  port_ = RecordingPort{};
  kG4Standalone = false;
  port_.caseInput.adaptiveMesh = port_.caseInput.adaptiveStackUp = true;
  console_.str("");
  EXPECT_EQ(RunCase("charging"), 0);
  EXPECT_EQ(port_.trace.back(), "?ReMeshforAdaptive");
  if (Control()) {
    EXPECT_NE(console_.str().find("Finished Adaptive Mesh, Exiting..."), std::string::npos);
  }
}

// A remeshing that fails on one rank only still stops every rank, before
// any matrix is built.
TEST_F(Modes, FailedRemeshingStopsEveryRank) {
  for (const bool surface : {false, true}) {
    port_ = RecordingPort{};
    port_.SetIntervals({1}, {1e-6}, {1});
    port_.caseInput.adaptiveMesh = !surface;
    port_.solverBase.femSolver = surface;
    port_.results[Check::ReMeshforAdaptive] = rank_ != size_ - 1;
    log_.str("");
    EXPECT_EQ(RunCase(surface ? "charging_surface" : "charging"), 1);
    EXPECT_EQ(port_.Count("GeneralPotentialSolve(1e-06)"), 0u);
    EXPECT_EQ(port_.Count("ResizeMatrices"), 0u);
    if (Control()) {
      EXPECT_TRUE(Logged("Adaptive Remeshing Failed\n"));
    }
  }
}

TEST_F(Modes, CoSimulationWritesEveryPartnerStep) {
  port_.SetIntervals({1}, {1.0}, {5});
  port_.partnerSteps = 3;
  port_.partnerDt = 0.5;
  EXPECT_EQ(RunCase("charging", {"--quilletlink", "--qlport", "4000"}), 0);
  EXPECT_EQ(port_.Count("CreateParticipant"), 1u);
  EXPECT_EQ(port_.Count("GeneralPotentialSolve(0.5)"), 3u);
  EXPECT_EQ(port_.Count("PrintResults"), Control() ? 3u : 0u);
  EXPECT_EQ(port_.Only({"CouplingReadMesh", "InitializeAnalysis", "UpdateInputs", "CouplingUpdateOut", "Disconnect"}),
            (Trace{"CouplingReadMesh", "InitializeAnalysis", "UpdateInputs", "CouplingUpdateOut", "UpdateInputs",
                   "CouplingUpdateOut", "UpdateInputs", "CouplingUpdateOut", "Disconnect"}));
}

TEST_F(Modes, APartnerLeftWithAnErrorEndsEveryRankWithoutFinishing) {
  port_.SetIntervals({1}, {1.0}, {5});
  port_.partnerSteps = 3;
  port_.partnerDt = 0.5;
  if (rank_ == size_ - 1)
    port_.failures[Call::Disconnect] = RunStatus::Failed("Co-Simulation Failed\nthe partner refused the leave");
  EXPECT_EQ(RunCase("charging", {"--quilletlink", "--qlport", "4000"}), 1);
  if (Control()) {
    EXPECT_TRUE(Logged("Co-Simulation Failed\nthe partner refused the leave\n"));
    EXPECT_FALSE(Logged("Finished...total time is "));
  }
}


TEST_F(Modes, ResultWritersFollowTheOutputSwitches) {
  const std::string textFile = "run_charging_np" + std::to_string(size_) + "/vuzUVORIZ_results.dat";
  struct Case {
    bool serial, perRank;
    Trace writers;
  } cases[] = {
      {true, false, {"PrintPreResultsHDF5", "FemFlushtoMain", "PrintResultsHDF5"}},
      {false, true, {"ElementPartitionNodes", "PrintPreResultsHDF5Parallel", "PrintResultsHDF5Parallel"}},
  };
  for (const Case& c : cases) {
    port_ = RecordingPort{};
    port_.SetIntervals({1}, {1e-6}, {1});
    port_.caseInput.hdf5Serial = c.serial;
    port_.caseInput.hdf5Parallel = c.perRank;
    EXPECT_EQ(RunCase("charging"), 0);
    Trace expected = c.writers;
    if (!Control() && c.serial) std::erase(expected, "PrintResultsHDF5");
    EXPECT_EQ(port_.Only({"PrintPreResults", "PrintPreResultsHDF5", "PrintPreResultsHDF5Parallel",
                          "ElementPartitionNodes", "FemFlushtoMain", "PrintResults", "PrintResultsHDF5",
                          "PrintResultsHDF5Parallel"}),
              expected);
    // HDF5 output without "ELMER_OUT" creates no text result file.
    EXPECT_FALSE(fs::exists(fs::current_path() / textFile));
  }
}

TEST_F(Modes, AResultFileThatCannotBeOpenedStopsBeforeTheLoop) {
  // The case holds a directory where "vuzUVORIZ_results.dat" would go.
  port_.SetIntervals({2}, {1e-6}, {1});
  EXPECT_EQ(RunCase("unwritable_results"), 1);
  EXPECT_EQ(port_.Count("GeneralPotentialSolve(1e-06)"), 0u);
  if (Control()) {
    EXPECT_TRUE(Logged("vuzUVORIZ_results.dat cannot be opened for writing"));
  }

  // The final results of an adaptive ElmerPost run: the run completes, but
  // does not end as a success.
  port_ = RecordingPort{};
  port_.SetIntervals({2}, {1e-6}, {1});
  port_.caseInput.adaptiveMesh = true;
  log_.str("");
  EXPECT_EQ(RunCase("unwritable_final"), 1);
  EXPECT_EQ(port_.Count("GeneralPotentialSolve(1e-06)"), 2u);
  if (Control()) {
    EXPECT_TRUE(Logged("vuzUVORIZ_results_final.dat cannot be opened for writing"));
    EXPECT_FALSE(Logged("Finished...total time is"));
  }
}

// The surface chemistry opens every step, over the driver's step length.
TEST_F(Modes, KineticSurfacesStepFirstOverTheStepLength) {
  port_.SetIntervals({2, 1}, {1e-6, 2e-6}, {1, 1});
  port_.caseInput.kineticSurfaces = true;
  EXPECT_EQ(RunCase("charging_pic"), 0);
  EXPECT_EQ(port_.Only({"SurfKinInit", "?GeneralQualityCheck", "ManageKinetics", "UpdateNew"}),
            (Trace{"SurfKinInit", "?GeneralQualityCheck", "ManageKinetics(1e-06)", "UpdateNew(1e-06)",
                   "ManageKinetics(1e-06)", "UpdateNew(1e-06)", "ManageKinetics(2e-06)", "UpdateNew(2e-06)"}));
}

TEST_F(Modes, ParticleStepsReplaceTheFieldSolve) {
  port_.SetIntervals({3}, {1e-6}, {2});
  EXPECT_EQ(RunCase("charging_pic"), 0);
  Trace expected{"PICInit", "?PicVolumeCheck", "InitialDensity"};
  for (int step = 0; step < 3; ++step) {
    expected.push_back("UpdateNew(1e-06)");
    if (step % 2 == 0) {
      expected.push_back("PICFlushtoMain");
      if (Control()) expected.push_back("PrintPICResults");
    }
  }
  expected.push_back("PICFinalInfo");
  EXPECT_EQ(port_.Only({"PICInit", "?PicVolumeCheck", "InitialDensity", "UpdateNew", "PICFlushtoMain",
                        "PrintPICResults", "GeneralPotentialSolve", "PICFinalInfo"}),
            expected);
  EXPECT_EQ(port_.Count("MarkMatricesForPic"), 1u);
  if (Control()) {
    EXPECT_TRUE(Logged("Particle-in-Cell Model is On"));
    EXPECT_TRUE(Logged("Total PIC Time: "));
  }
}

// A particle step failing on one rank: no other call of the field step and no
// particle or field frame runs after it, and every rank stops.
TEST_F(Modes, AFailedParticleStepWritesNothingAndStopsEveryRank) {
  port_.SetIntervals({3}, {1e-6}, {1});
  if (rank_ == size_ - 1)
    port_.stepFailures[StepCall::UpdateNew] = RunStatus::Failed("Particle Step Failed\nno finite sub-step count");
  EXPECT_EQ(RunCase("charging_pic"), 1);
  EXPECT_EQ(port_.Count("UpdateNew(1e-06)"), 1u);
  for (const char* later : {"PICFlushtoMain", "PrintPICResults", "FemPrintResults", "PrintResults"})
    EXPECT_EQ(port_.Count(later), 0u) << later;
  if (Control()) {
    EXPECT_TRUE(Logged("Particle Step Failed\nno finite sub-step count\n"));
  }
}

TEST_F(Modes, FluidCyclesRepeatTheFirstIntervalUntilTheyEnd) {
  port_.caseInput.fluidCyclesCoupled = true;
  port_.SetIntervals({3}, {1.0}, {1});
  port_.cyclesEndWithFluid = true;
  port_.fluidStepsLeft = 4;
  port_.fluidStep = 0.5;
  EXPECT_EQ(RunCase("charging"), 0);
  // Three steps of the first pass; the second pass ends on its first step,
  // which neither solves nor writes.
  EXPECT_EQ(port_.Count("IterateFluid"), 4u);
  EXPECT_EQ(port_.Count("GeneralPotentialSolve(1)"), 3u);
  EXPECT_EQ(port_.Count("PrintResults"), Control() ? 3u : 0u);
  EXPECT_DOUBLE_EQ(port_.femSteadyTime, 2.0);
  EXPECT_DOUBLE_EQ(port_.femTime, 0.0);  // each pass starts again from time 0
}

TEST_F(Modes, MeshMotionAtItsEventTime) {
  port_.caseInput.meshMotion = true;
  port_.motionTimes = {1.5};
  port_.SetIntervals({4}, {1.0}, {1});
  EXPECT_EQ(RunCase("charging"), 0);
  EXPECT_EQ(port_.Only({"ReMeshforMotion", "GeneralPotentialSolve"}),
            (Trace{"GeneralPotentialSolve(1)", "GeneralPotentialSolve(1)", "ReMeshforMotion",
                   "GeneralPotentialSolve(1)", "GeneralPotentialSolve(1)"}));
  if (Control()) {
    EXPECT_TRUE(Logged("\n**********************************\nCalling Mesh Motion Update\n"));
  }
}

// A motion that fails on one rank ends the run with code 1 on every rank,
// before the next step's work.
TEST_F(Modes, FailedMeshMotionEndsTheRun) {
  port_.caseInput.meshMotion = true;
  port_.motionTimes = {1.5};
  port_.SetIntervals({4}, {1.0}, {1});
  if (rank_ == size_ - 1) port_.results[Check::MeshMotion] = false;
  EXPECT_EQ(RunCase("charging"), 1);
  EXPECT_EQ(port_.Only({"ReMeshforMotion", "NextMotionEvent", "GeneralPotentialSolve"}),
            (Trace{"GeneralPotentialSolve(1)", "GeneralPotentialSolve(1)", "ReMeshforMotion"}));
  if (Control()) {
    EXPECT_TRUE(Logged("Mesh Motion Update Failed"));
  }
}

TEST_F(Modes, ElmerPostOutputWithHeadersAndFinalResults) {
  // Two intervals of 10 steps writing every 5 and every 3: 2 + 4 frames.
  port_.SetIntervals({10, 10}, {1e-6, 1e-6}, {5, 3});
  port_.caseInput.hdf5Serial = true;  // text results are still written with "ELMER_OUT"
  port_.caseInput.adaptiveMesh = true;
  port_.caseInput.evaluateFlux = true;
  EXPECT_EQ(RunCase("charging_elmer"), 0);
  EXPECT_EQ(kElmerTotalTimes, 6);
  EXPECT_EQ(port_.Only({"PrintElmerHeader", "PrintEFluxHeader"}),
            (Trace{"PrintElmerHeader(6)", "PrintEFluxHeader(6, 0)", "PrintEFluxHeader(6, 1)", "PrintEFluxHeader(6, 2)"}));
  Trace finalResults{"FemFlushtoMain"};
  if (Control()) finalResults.insert(finalResults.end(), {"ResetFieldWriterFirst", "PrintFinalEHeader(1)", "PrintResults", "?ResultsWritten"});
  const size_t finalStart = port_.trace.size() - finalResults.size();
  EXPECT_EQ(Trace(port_.trace.begin() + static_cast<long>(finalStart), port_.trace.end()), finalResults);
  if (Control()) {
    const fs::path dir = fs::current_path() / ("run_charging_elmer_np" + std::to_string(size_));
    for (const char* f : {"vuzUVORIZ_results.dat", "vuzUVORIZ_results_final.dat", "fluxDURAVA1_results.dat",
                          "fluxDURAVA3_results.dat"})
      EXPECT_TRUE(fs::exists(dir / f)) << f;
  }
}

// A surface result that one rank could not write, in the catch-up loop or
// in the finishing run of a coupled or a surface-only run, ends every rank
// with 1 and the message.
TEST_F(Modes, AnUnwrittenSurfaceResultStopsEveryRank) {
  const struct {
    const char* mode;
    Call failing;
  } cases[] = {{"surface_only", Call::FinishSurf}, {"charging_surface", Call::FinishSurf},
               {"charging_surface", Call::SurfNextRun}};
  for (const auto& c : cases) {
    port_ = RecordingPort{};
    port_.SetIntervals({3}, {1.0}, {1});
    port_.surfaceStep = 0.25;
    if (rank_ == size_ - 1)
      port_.failures[c.failing] = RunStatus::Failed("Surface Results Writing Failed\nHDF5 result file x.h5: H5Fopen");
    log_.str("");
    EXPECT_EQ(RunCase(c.mode), 1) << c.mode;
    if (Control()) {
      EXPECT_TRUE(Logged("Surface Results Writing Failed\n")) << c.mode;
      EXPECT_FALSE(Logged("Finished...total time is ")) << c.mode;
    }
  }
}

TEST_F(Modes, TransportOnlyNeedsTheFieldSolverStart) {
  port_.SetIntervals({1}, {1e-6}, {1});
  EXPECT_EQ(RunCase("surface_only", {"--transport-only"}), 0);
  EXPECT_EQ(port_.Count("ExtractInit"), 0u);
  EXPECT_EQ(port_.Count("FinishSurf"), 1u);
}

}  // namespace
}  // namespace tarrow::driver

namespace tarrow::driver {
namespace {

TEST_F(Modes, ModelsNotBuiltStopEveryRankBeforeTheyAreSetUp) {
  // Known from the run file and the first pass: nothing but the start-up runs.
  port_.unbuiltAnswers[Stage::RunFile] = "Surface charging is not built yet (globalSim.dat line 2: x)";
  EXPECT_EQ(RunCase("charging_surface"), 1);
  EXPECT_EQ(port_.trace, (Trace{"ReadFirst", "NumIInit"}));
  if (Control()) {
    EXPECT_TRUE(Logged("Surface charging is not built yet (globalSim.dat line 2: x)\n"));
    EXPECT_TRUE(Logged("Exiting..."));
  }

  // Known after the keyword pass: the run stops before the case checks and
  // before any result file exists. Only the last rank finding it stops all.
  port_ = RecordingPort{};
  port_.SetIntervals({1}, {1e-6}, {1});
  if (rank_ == size_ - 1) port_.unbuiltAnswers[Stage::CaseFile] = "HDF5 output is not built yet (durava.call line 3: \"HDF5 = 1\")";
  log_.str("");
  EXPECT_EQ(RunCase("charging"), 1);
  EXPECT_EQ(port_.trace.back(), "GeneralReadCalls");
  if (Control()) {
    EXPECT_TRUE(Logged("HDF5 output is not built yet (durava.call line 3: \"HDF5 = 1\")"));
    EXPECT_FALSE(fs::exists(fs::current_path() / ("run_charging_np" + std::to_string(size_)) / "vuzUVORIZ_results.dat"));
  }
}

// Every check that can stop the run comes before the text result files are
// emptied, and none is emptied while another cannot be opened.
TEST_F(Modes, AFailingCaseLeavesTheResultsOfAnEarlierRunAsTheyWere) {
  const std::string earlier = "results of an earlier run\n";
  auto earlierResults = [&](bool fluxBlocked) {
    return [&, fluxBlocked](const fs::path& dir) {
      for (const char* f : {"vuzUVORIZ_results.dat", "picDURAVA_results.dat", "fluxDURAVA1_results.dat"})
        std::ofstream(dir / f) << earlier;
      if (fluxBlocked) fs::create_directory(dir / "fluxDURAVA2_results.dat");
    };
  };
  auto kept = [&](const std::string& name, const char* file) {
    std::ifstream in(fs::current_path() / ("run_" + name + "_np" + std::to_string(size_)) / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str() == earlier;
  };
  struct Failing {
    const char* caseName;
    void (*set)(RecordingPort&);
    const char* message;
  };
  const Failing cases[] = {
      {"charging", [](RecordingPort& p) { p.caseInput.intervalWriteEvery = {0}; }, "Time Intervals Check Failed"},
      {"charging_pic", [](RecordingPort& p) { p.results[Check::PicVolumeCheck] = false; },
       "PIC Volume Definition Check Failed"},
      {"charging_pic",
       [](RecordingPort& p) {
         p.caseInput.kineticSurfaces = true;
         p.results[Check::GeneralQualityCheck] = false;
       },
       "SurfaceKinetics Quality Checks Failed"},
      // The particle set-up's late checks (its sheath lines, found with the face tables).
      {"charging_pic",
       [](RecordingPort& p) { p.failures[Call::InitialDensity] = RunStatus::Failed("the sheath line failed here"); },
       "the sheath line failed here"},
      {"charging_elmer", [](RecordingPort& p) { p.caseInput.evaluateFlux = true; },
       "fluxDURAVA2_results.dat cannot be opened for writing"},
  };
  for (const Failing& c : cases) {
    port_ = RecordingPort{};
    port_.SetIntervals({1}, {1e-6}, {1});
    c.set(port_);
    log_.str("");
    const bool flux = port_.caseInput.evaluateFlux;
    EXPECT_EQ(RunCase(c.caseName, {}, earlierResults(flux)), 1) << c.message;
    if (Control()) {
      EXPECT_TRUE(Logged(c.message)) << c.message;
      EXPECT_TRUE(kept(c.caseName, "vuzUVORIZ_results.dat")) << c.message;
      EXPECT_TRUE(kept(c.caseName, "picDURAVA_results.dat")) << c.message;
      EXPECT_TRUE(kept(c.caseName, "fluxDURAVA1_results.dat")) << c.message;
    }
  }
}

TEST_F(Modes, AFailedSurfaceCheckStopsAfterTheCouplingWakeAndMatchingSteps) {
  port_.SetIntervals({1}, {1e-6}, {1});
  port_.driver.surfaceFieldCoupling = true;
  port_.results[Check::SurfInitialCall] = rank_ != 0;  // the control rank's answer counts
  EXPECT_EQ(RunCase("charging_surface"), 1);
  const Trace expected = {"?SurfInitialCall", "NodalWakeReduce", "IndependentBoundaries"};
  EXPECT_EQ(port_.Only({"?SurfInitialCall", "NodalWakeReduce", "IndependentBoundaries", "?GeneralBoundaryChecks"}),
            expected);
  EXPECT_FALSE(port_.driver.surfaceFieldCoupling);  // no independent surface boundaries
  if (Control()) {
    EXPECT_TRUE(Logged("ReadNew::WakeReduce()\nReadNew::IndependentBoundaries()\n"));
    EXPECT_TRUE(Logged("Surface Charging Files Quality Checks Failed\n"));
  }
}

// Without the particle mover, whose own phases refresh the rates, the
// collision phase opens every global step ahead of the fluid steps; with it
// only the first. A reader's problem stops the run before the fluid step.
TEST_F(Modes, TheCollisionPhaseOpensEveryStepOfAFluidRunWithoutParticles) {
  struct Row {
    const char* name;
    const char* caseName;
    bool failing;
    int code;
    unsigned phases, fluidSteps;
  };
  const Row rows[] = {
      {"fluid alone", "charging_fluid", false, 0, 3, 3},
      {"with particles", "charging_pic", false, 0, 1, 0},
      {"a reader fails", "charging_fluid", true, 1, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    port_ = RecordingPort{};
    port_.SetIntervals({3}, {1e-6}, {1});
    port_.caseInput.importFluidRates = true;
    if (row.failing) port_.failures[Call::ManageScattering] = RunStatus::Failed("durava.scattering.rates line 3: bad");
    EXPECT_EQ(RunCase(row.caseName), row.code);
    EXPECT_EQ(port_.Count("CleanContainers"), row.phases);
    EXPECT_EQ(port_.Count("ManageScattering"), row.phases);
    EXPECT_EQ(port_.Count("MergeContainers"), row.phases);
    EXPECT_EQ(port_.Count("IterateFluid"), row.fluidSteps);
    if (row.fluidSteps > 0) {
      const Trace phase{"CleanContainers", "ManageScattering", "MergeContainers", "IterateFluid"};
      Trace expected;
      for (unsigned k = 0; k < row.fluidSteps; ++k) expected.insert(expected.end(), phase.begin(), phase.end());
      EXPECT_EQ(port_.Only({"CleanContainers", "ManageScattering", "MergeContainers", "IterateFluid"}), expected);
    }
  }
}

}  // namespace
}  // namespace tarrow::driver
