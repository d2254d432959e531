#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "core/Globals.h"
#include "core/tests/RootFixture.h"
#include "driver/DriverStatics.h"
#include "driver/RunFile.h"

namespace tarrow::driver {
namespace {

using RunFile = roottest::FreshGlobals;

// One read from the globals' load values; the process values it sets are
// read back from the globals.
struct Read {
  RunFileResult result;
  RunFileRecord s;
  FemMatrix solver;
  std::string log;
};

Read ReadText(const std::string& text, RunFileContext ctx = {}) {
  roottest::kStateAtLoad.Restore();
  Read r;
  std::istringstream in(text);
  std::ostringstream log;
  r.result = ReadRunFile(in, ctx, r.s, r.solver, log);
  r.log = log.str();
  return r;
}

bool Logged(const Read& r, const std::string& what) { return r.log.find(what) != std::string::npos; }

const char* kFull =
    "vuzUvoriz TRUE VERBOSE=1 ELMER_OUT\n"
    "Surface TRUE 4\n"
    "Background TRUE 2.0 3.0 0.5\n"
    "Flux x TRUE\n"
    "Energy 1.25\n"
    "Plume TRUE FALSE\n"
    "Neighbour 2 DEBUG\n"
    "ESD TRUE 0.2 5e5 1e-6 2e3 1e-10\n"
    "Models PIC TRUE fluid TRUE Legacy\n"
    "2 3\n";

TEST_F(RunFile, TenLinesSetEveryValue) {
  Read r = ReadText(kFull, {4, 8, false});
  ASSERT_TRUE(r.result.ok) << r.result.error;
  const RunFileRecord& s = r.s;
  EXPECT_EQ(kVERBOSITY, 1);
  EXPECT_TRUE(kElmerOut);
  EXPECT_TRUE(kFemStart);
  EXPECT_TRUE(s.surfaceChargingOn);
  EXPECT_EQ(s.surfaceWriteInterval, 4);
  EXPECT_TRUE(s.backgroundFieldOn);
  EXPECT_DOUBLE_EQ(s.backgroundEpsMin, 2.0);
  EXPECT_DOUBLE_EQ(s.backgroundEpsMax, 3.0);
  EXPECT_DOUBLE_EQ(kDeltaOneStep, 0.5);
  EXPECT_TRUE(s.fluxSourceOn);
  EXPECT_DOUBLE_EQ(s.energyThreshold, 1.25);
  EXPECT_TRUE(kPlumeSim);
  EXPECT_FALSE(kPlumeBarrier);
  EXPECT_EQ(r.solver.neighbourOrder, 2);
  EXPECT_TRUE(s.neighbourOrderSet);
  EXPECT_TRUE(s.surfaceDebug);
  EXPECT_TRUE(s.esdOn);
  EXPECT_DOUBLE_EQ(s.esdEnhancement, 0.2);
  EXPECT_DOUBLE_EQ(s.channelConductivity, 5e5);
  EXPECT_DOUBLE_EQ(s.esdDelay, 1e-6);
  EXPECT_DOUBLE_EQ(s.postArcConductivity, 2e3);
  EXPECT_DOUBLE_EQ(s.esdSmallDt, 1e-10);
  EXPECT_FALSE(kObjCast);
  EXPECT_TRUE(s.picEnabled);
  EXPECT_TRUE(s.fluidEnabled);
  EXPECT_TRUE(s.fluidLegacy);
  EXPECT_TRUE(s.spaceDuravaHeaderDue);
  EXPECT_EQ(s.fieldRanks, 2);
  EXPECT_EQ(s.inversionRanks, 3);
  // F below the main-host count grows to it; the nearest-neighbour order
  // leaves the inversion to one rank.
  EXPECT_EQ(kLocalFEMRank, 4);
  EXPECT_EQ(kLocalSRank, 4);
  EXPECT_EQ(kInvertRank, 1);
  for (const char* m : {"vuzUvoriz is True", "Surface Charging is True", "Nearest Neighbor Order 2",
                        "Electrostatic Discharge Model is On", "Channel Conductivity: 5.000000e+05",
                        "Processes for FEM/Surface Charging/PIC Calculations: 4",
                        "Processes for PIC, Fluid and Quillet Simulations set by MPI_COMM_WORLD",
                        "Processes for Matrix Inversion: 1", "Particle-in-Cell Model is On",
                        "Fluid Model is On", "Flux Source is On", "Plume Simulation is On",
                        "Write Out Every 4 TimeSteps"})
    EXPECT_TRUE(Logged(r, m)) << m;
}

TEST_F(RunFile, FluxSourceAndPlumeAreSwitchedOffVisiblyWithoutSurfaceCharging) {
  std::string text = kFull;
  text.replace(text.find("Surface TRUE 4"), 14, "Surface FALSE 4");
  Read r = ReadText(text);
  ASSERT_TRUE(r.result.ok) << r.result.error;
  EXPECT_FALSE(r.s.fluxSourceOn);
  EXPECT_FALSE(kPlumeSim);
  EXPECT_TRUE(Logged(r, "Flux Source and Plume are Off: they charge the surface, and surface charging (line 2) is off"));
  EXPECT_FALSE(Logged(r, "Flux Source is On"));
}

TEST_F(RunFile, DefaultsWhereLinesAreShortOrMissing) {
  // Five lines: 6 to 10 are skipped and every main-host rank joins each group.
  Read r = ReadText("a FALSE\nb FALSE\nc FALSE\nd x y\ne\n", {3, 3, false});
  ASSERT_TRUE(r.result.ok);
  EXPECT_FALSE(kFemStart);
  EXPECT_FALSE(r.s.backgroundFieldOn);
  EXPECT_FALSE(r.s.esdOn);
  EXPECT_DOUBLE_EQ(r.s.energyThreshold, 0.5);
  EXPECT_TRUE(kPlumeBarrier);
  EXPECT_FALSE(r.s.spaceDuravaHeaderDue);
  EXPECT_EQ(kLocalFEMRank, 3);
  EXPECT_EQ(kInvertRank, 3);
  EXPECT_EQ(r.s.fieldRanks, -1);

  // A line 8 holding only its label leaves the discharge model off; a token
  // that merely contains the flag counts.
  r = ReadText("a NOTTRUE\nb\nc\nd\ne\nf\ng\nESD\nh\n");
  EXPECT_TRUE(kFemStart);
  EXPECT_FALSE(r.s.esdOn);
  EXPECT_FALSE(Logged(r, "Electrostatic"));
  EXPECT_TRUE(ReadText("").result.ok);
}

TEST_F(RunFile, BackgroundBoundsAndNeighbourOrder) {
  Read r = ReadText("a\nb\nBackground TRUE 2.0 1.5 0\n");
  EXPECT_DOUBLE_EQ(r.s.backgroundEpsMax, 2.2);
  EXPECT_TRUE(Logged(r, "kminEps = 2\n"));
  EXPECT_TRUE(Logged(r, "kmaxEps = 2.2\n"));
  EXPECT_FALSE(Logged(r, "kDeltaOneStep"));

  struct Case {
    const char* line7;
    int order;
  } cases[] = {{"Order 3 and 2", 3}, {"Line1 full", 1}, {"Full", 0}, {"x2 y1", 2}};
  for (const Case& c : cases) {
    r = ReadText(std::string("a\nb TRUE 1\nc\nd\ne\nf\n") + c.line7 + "\n");
    EXPECT_EQ(r.solver.neighbourOrder, c.order > 0 ? c.order : 1) << c.line7;
    EXPECT_EQ(r.s.neighbourOrderSet, c.order > 0) << c.line7;
    EXPECT_TRUE(Logged(r, c.order ? "Nearest Neighbor Order" : "Full Matrix Surface Charging")) << c.line7;
  }
}

TEST_F(RunFile, FemSolverPairsShiftTheLinesThatFollow) {
  // The three pairs are read word-wise after line 7; line 8 is the rest of the
  // line holding the layer count, so the ESD line here becomes line 9.
  Read r = ReadText(
      "a\nSurface TRUE 1\nc\nd\ne\nf\nSurf FEMSOLVER\nGround 3\nVacuum 5\nLayers 4\n"
      "OBJECT CAST ESD TRUE\n");
  ASSERT_TRUE(r.result.ok) << r.result.error;
  EXPECT_TRUE(r.solver.femSolver);
  EXPECT_EQ(r.s.groundBoundary, 2);
  EXPECT_EQ(r.s.vacuumBoundary, 4);
  EXPECT_EQ(r.s.surfaceFemLayers, 4);
  EXPECT_TRUE(Logged(r, "Ground and Vacuum: 3 5\nLayers: 4\n"));
  EXPECT_FALSE(r.s.esdOn);
  EXPECT_TRUE(kObjCast);

  // Pairs on one line; a layer count below 1 becomes 2; without surface
  // charging the switch is cleared again.
  r = ReadText("a\nb\nc\nd\ne\nf\nFEMSOLVER\nG 1 V 2 L 0\nESD TRUE\n");
  ASSERT_TRUE(r.result.ok) << r.result.error;
  EXPECT_EQ(r.s.surfaceFemLayers, 2);
  EXPECT_FALSE(r.solver.femSolver);
  EXPECT_FALSE(r.s.esdOn);  // the rest of the pair line is line 8
}

TEST_F(RunFile, NonsenseIsRejectedNamingTheLine) {
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"a\nSurface TRUE 0\n", "globalSim.dat line 2: "},
      {"a\nSurface TRUE -3\n", "globalSim.dat line 2: "},
      {"a\nSurface TRUE 2.5\n", "globalSim.dat line 2: "},
      {"a\nb\nc\nd\ne\nf\ng\nh\ni\n0 2\n", "globalSim.dat line 10: the field-solver"},
      {"a\nb\nc\nd\ne\nf\ng\nh\ni\n2 -4\n", "globalSim.dat line 10: the matrix-inversion"},
      {"a\nb\nc\nd\ne\nf\ng\nh\ni\nfour\n", "globalSim.dat line 10: "},
      {"a\nb\nc\nd\ne\nf\nFEMSOLVER\nGround x\n", "globalSim.dat line 8: FEMSOLVER needs the ground body"},
      {"a\nb\nc\nd\ne\nf\nFEMSOLVER\nGround 1\nVacuum 0\n", "globalSim.dat line 9: FEMSOLVER needs the vacuum"},
  };
  for (const Case& c : cases) {
    Read r = ReadText(c.text);
    EXPECT_FALSE(r.result.ok) << c.text;
    EXPECT_EQ(r.result.error.rfind(c.expect, 0), 0u) << r.result.error;
  }
}

// A number on the background, energy or discharge line must read as a whole
// finite word; a malformed one used to drop itself and the rest of its line.
TEST_F(RunFile, MalformedNumbersNameTheLineAndWord) {
  const std::string head = "a\nb\n";
  struct Case {
    std::string text;
    const char* expect;
  } cases[] = {
      {head + "Background TRUE 2.0 1.5x 0\n", "globalSim.dat line 3: the background maximum permittivity (word 4) must be a finite number, not \"1.5x\""},
      {head + "Background TRUE nan\n", "globalSim.dat line 3: the background minimum permittivity (word 3) must be a finite number, not \"nan\""},
      {head + "Background FALSE 1 2 inf\n", "globalSim.dat line 3: the one-step delta (word 5) must be a finite number, not \"inf\""},
      {head + "c\nd\nEnergy 1e999\n", "globalSim.dat line 5: the energy threshold (word 2) must be a finite number, not \"1e999\""},
      {head + "c\nd\nEnergy -INF\n", "globalSim.dat line 5: the energy threshold (word 2) must be a finite number, not \"-INF\""},
      {head + "c\nd\ne\nf\ng\nESD TRUE 0.3x 2e6\n", "globalSim.dat line 8: the field enhancement factor (word 3) must be a finite number, not \"0.3x\""},
      {head + "c\nd\ne\nf\ng\nESD TRUE 0.3 2e6 1e-6 2e3 NaN\n", "globalSim.dat line 8: the small time step (word 7) must be a finite number, not \"NaN\""},
      // The pairs after FEMSOLVER shift line 8 onto the line of the layer count.
      {"a\nb\nc\nd\ne\nf\nFEMSOLVER\nG 1 V 2 L 3 ESD TRUE 0.2 x\n", "globalSim.dat line 8: the channel conductivity (word 4) must be a finite number, not \"x\""},
      {"a\nb\nc\nd\ne\nf\nFEMSOLVER\nG 1\nV 2\nL 3 ESD TRUE 0.2 inf\n", "globalSim.dat line 10: the channel conductivity (word 4)"},
  };
  for (const Case& c : cases) {
    Read r = ReadText(c.text);
    EXPECT_FALSE(r.result.ok) << c.text;
    EXPECT_EQ(r.result.error.rfind(c.expect, 0), 0u) << r.result.error;
    EXPECT_FALSE(Logged(r, "Electrostatic")) << "nothing of a refused line is echoed";
  }
  // Short lines keep their defaults; a tiny number is a number.
  Read r = ReadText(head + "Background TRUE 2.0\nd\nEnergy\nf\ng\nESD TRUE 1e-320\n");
  ASSERT_TRUE(r.result.ok) << r.result.error;
  EXPECT_DOUBLE_EQ(r.s.backgroundEpsMax, -1.0);
  EXPECT_DOUBLE_EQ(r.s.energyThreshold, 0.5);
  EXPECT_GT(r.s.esdEnhancement, 0.0);
  EXPECT_DOUBLE_EQ(r.s.channelConductivity, 1e6);
}

TEST_F(RunFile, ProcessCounts) {
  const std::string head = "a\nb\nc\nd\ne\nf\ng\nh\ni\n";
  struct Case {
    std::string line10, line7;
    RunFileContext ctx;
    int fem, invert;
  } cases[] = {
      {"2 5", "g", {4, 8, false}, 4, 4},   // M capped by the main-host count
      {"2 5", "g", {4, 4, false}, 4, 4},   // M not below the world size changes nothing
      {"6 2", "g", {4, 8, false}, 4, 2},   // F above the main-host count changes nothing
      {"-1 -1", "g", {3, 3, false}, 3, 3},
      {"2 5", "Order 1", {4, 8, false}, 4, 1},
  };
  for (const Case& c : cases) {
    std::string text = "a\nb\nc\nd\ne\nf\n" + c.line7 + "\nh\ni\n" + c.line10 + "\n";
    Read r = ReadText(text, c.ctx);
    ASSERT_TRUE(r.result.ok) << r.result.error;
    EXPECT_EQ(kLocalFEMRank, c.fem) << c.line10;
    EXPECT_EQ(kInvertRank, c.invert) << c.line10 << " " << c.line7;
  }
}

TEST_F(RunFile, OptionFiles) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("td_options_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
  std::ostringstream log;

  OptionFileSettings o = ReadOptionFiles(dir.string(), log);
  EXPECT_FALSE(o.surfaceMeshTolerance);
  EXPECT_EQ(log.str(), "");

  write("SurfaceMeshTolerance.in", "3\n");
  write("SurfaceSimAccuracy.in", "1\n");
  write("SurfaceMeshStable.in", "1\n");
  o = ReadOptionFiles(dir.string(), log);
  ASSERT_TRUE(o.surfaceMeshTolerance);
  EXPECT_DOUBLE_EQ(*o.surfaceMeshTolerance, 1e-3);
  EXPECT_TRUE(o.surfaceSimAccuracy);
  EXPECT_TRUE(o.surfaceMeshStable);
  EXPECT_NE(log.str().find("Surface Mesh Tolerance: 3 digits, or 0.001 tolerance"), std::string::npos);
  EXPECT_NE(log.str().find("Surface Mesh Stability is ON"), std::string::npos);

  write("SurfaceMeshTolerance.in", "12\n");
  write("SurfaceMeshStable.in", "2\n");
  o = ReadOptionFiles(dir.string(), log);
  EXPECT_FALSE(o.surfaceMeshTolerance);
  EXPECT_FALSE(o.surfaceMeshStable);
  EXPECT_EQ(o.error, "");

  // Only a regular file is read: a directory or a FIFO in its place is named
  // (a FIFO without a writer would block the read for ever).
  fs::remove(dir / "SurfaceSimAccuracy.in");
  fs::create_directory(dir / "SurfaceSimAccuracy.in");
  o = ReadOptionFiles(dir.string(), log);
  EXPECT_EQ(o.error, "SurfaceSimAccuracy.in is a directory, not a file");
  fs::remove(dir / "SurfaceSimAccuracy.in");
  fs::remove(dir / "SurfaceMeshStable.in");
  ASSERT_EQ(::mkfifo((dir / "SurfaceMeshStable.in").c_str(), 0600), 0);
  o = ReadOptionFiles(dir.string(), log);
  EXPECT_EQ(o.error.rfind("SurfaceMeshStable.in is not a regular file", 0), 0u) << o.error;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarrow::driver
