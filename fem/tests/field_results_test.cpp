// Field results on a small quadrilateral grid over 1-4 ranks (the last rank
// owning no node when there are several): the gather onto the control rank,
// the progress statistics, the golden log and plot lines, and the background
// B that the solves must not add again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "fem/FemAll.h"
#include "fem/FieldResults.h"
#include "fem/NodalGather.h"
#include "linalg/CSRFormat.h"
#include "linalg/tests/TestLayouts.h"
#include "root/ProgramRoot.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Results : ::testing::Test {
  std::unique_ptr<ReadNew> root = std::make_unique<ReadNew>();
  ReadNew& rn = *root;
  tarrow::FemAll& f = rn.femAll;
  testlayout::Mesh mesh = testlayout::QuadGrid(4, 4);
  std::ostringstream log, console;
  std::ostream *savedLog = kGCout, *savedConsole = kConsole;
  FemMatrix* savedPatternOwner = PatternOwner();

  void SetUp() override {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    kMPIControl = 0;
    kFEMComm = WMPI_COMM_WORLD;
    SetPatternOwner(&rn);
    if (kWorldSize > 1)
      testlayout::OwnAllButLast(mesh, kWorldSize);
    else
      testlayout::OwnSlabs(mesh, 1);
    testlayout::SetupGroup(rn, mesh, kWorldSize);
    testlayout::BuildLayout(rn, mesh, 1, rn.nodeLayout);
    rn.meshNodeCoords.assign(static_cast<std::size_t>(mesh.nodeCount), {0, 0, 0});
    const init_parvector& L = rn.layouts[static_cast<std::size_t>(rn.nodeLayout)];
    for (auto* v : {&f.potential, &f.potentialOld}) v->resize(L);
    f.eField.assign(3, parvector<double>(L));
    f.bField.assign(3, parvector<double>(L));
    f.gradPotential.assign(4, parvector<double>(L));
    f.ownedNodeCount = Owned().size();
    f.globalNodeCount = static_cast<std::uint64_t>(mesh.nodeCount);
    kGCout = &log;
    kConsole = &console;
  }
  void TearDown() override {
    kGCout = savedLog;
    kConsole = savedConsole;
    SetPatternOwner(savedPatternOwner);
  }
  const std::vector<int>& Owned() const { return rn.rankNodes[static_cast<std::size_t>(kMyRank)]; }
  // Owned values from a function of the global node.
  void Fill(parvector<double>& v, double (*value)(int)) {
    std::vector<double>& own = v.slots[static_cast<std::size_t>(kMyRank)];
    for (std::size_t p = 0; p < Owned().size(); ++p) own[p] = value(Owned()[p]);
  }
};

TEST_F(Results, GatherPlacesEveryOwnedValueAtItsNodeOnTheControlRankOnly) {
  Fill(f.potential, [](int g) { return 0.5 * g - 3.0; });
  std::vector<double> buffer;
  tarrow::GatherToControl(rn, f.potential, rn.meshNodeCoords.size(), buffer);
  if (kMyRank == kMPIControl) {
    ASSERT_EQ(f.potential.fullValues.size(), 16u);
    for (int g = 0; g < 16; ++g) EXPECT_EQ(f.potential.fullValues[static_cast<std::size_t>(g)], 0.5 * g - 3.0);
  } else {
    EXPECT_TRUE(f.potential.fullValues.empty());
  }
}

// All values negative: a rank without nodes must not pull the maximum to 0.
TEST_F(Results, StatisticsLeaveOutRanksWithoutNodes) {
  Fill(f.potential, [](int g) { return -1.0 - g; });
  Fill(f.eField[0], [](int g) { return 2.0 + g; });
  const auto s = tarrow::NodalStatistics(rn, {&f.potential, &f.eField[0], &f.eField[1], &f.eField[2]},
                                         Owned().size(), 16);
  EXPECT_EQ(s[0].min, -16.0);
  EXPECT_EQ(s[0].max, -1.0);
  EXPECT_NEAR(s[0].average, -8.5, 1e-14);
  EXPECT_EQ(s[1].min, 2.0);
  EXPECT_EQ(s[1].max, 17.0);
  EXPECT_EQ(s[2].min, 0.0);
  EXPECT_EQ(s[2].max, 0.0);
}

TEST_F(Results, ProgressBlockAndPlotLinesAreTheGoldenLines) {
  coretest::ScratchDir dir;
  f.time = 1.5e-7;
  Fill(f.potential, [](int) { return 5.0; });
  Fill(f.eField[2], [](int g) { return g < 8 ? -2.5e-5 : 1234567.0; });
  for (const char* file : tarrow::kPlotFiles) std::ofstream{file};
  log << std::fixed << std::setprecision(2);
  f.PrintResults();
  f.time = 2.0;
  f.PrintResults();
  EXPECT_EQ(rn.fieldReportTime, 2.0);
  const std::string block =
      "\n******************************\n***** Simulation Update ******\n\nCurrent time: 1.5000000000e-07\n"
      "\n\nMin, Max and Average Potentials\n5.000000e+00\n5.000000e+00\n5.000000e+00\n\n"
      "\n******************************\n";
  if (kMyRank == kMPIControl) {
    EXPECT_EQ(log.str().substr(0, block.size()), block);
    EXPECT_EQ(console.str(), "Current time: 1.5000000000e-07\nCurrent time: 2.0000000000e+00\n");
    EXPECT_EQ(ReadAll("simple_plot_fem.dat"), "1.5e-07 5 5 5\n2 5 5 5\n");
    EXPECT_EQ(ReadAll("simple_plot_ex.dat"), "1.5e-07 0 0 0\n2 0 0 0\n");
    EXPECT_EQ(ReadAll("simple_plot_ez.dat"), "1.5e-07 -2.5e-05 1.23457e+06 617283\n2 -2.5e-05 1.23457e+06 617283\n");
  } else {
    EXPECT_FALSE(std::filesystem::exists("simple_plot_fem.dat") && !ReadAll("simple_plot_fem.dat").empty());
  }
  // The log keeps the format it had.
  log.str("");
  log << 1.0;
  EXPECT_EQ(log.str(), "1.00");
}

// A run that stops at set-up must not leave emptied plot files beside the
// earlier run's results: the files are emptied by the run's first line.
TEST_F(Results, PlotFilesOfTheEarlierRunStayUntilTheFirstLine) {
  coretest::ScratchDir dir;
  for (const char* file : tarrow::kPlotFiles) std::ofstream{file} << "earlier\n";
  f.FemFirst();
  for (const char* file : tarrow::kPlotFiles) EXPECT_EQ(ReadAll(file), "earlier\n") << file;
  f.time = 1.0;
  f.PrintResults();
  f.PrintResults();
  if (kMyRank == kMPIControl) {
    EXPECT_EQ(ReadAll("simple_plot_ex.dat"), "1 0 0 0\n1 0 0 0\n");
  }
  f.FemFirst();  // the next run empties them again with its first line
  f.time = 1.0;
  f.PrintResults();
  if (kMyRank == kMPIControl) {
    EXPECT_EQ(ReadAll("simple_plot_ex.dat"), "1 0 0 0\n");
  }
}

// A step whose values overflow (a conductivity or import of 1e308) wrote inf
// and NaN as results and ended with exit 0. Whichever rank holds the node,
// the control rank's statistics name the quantity and the run stops.
TEST_F(Results, AValueThatIsNotFiniteStopsTheRunNamingTheQuantity) {
  struct Row {
    int field;  // 0 potential, 1 to 3 Ex to Ez
    double value;
    const char* name;
  };
  const Row rows[] = {{0, std::numeric_limits<double>::infinity(), "The potential at time"},
                      {3, std::numeric_limits<double>::quiet_NaN(), "The Ez at time"},
                      {1, -std::numeric_limits<double>::infinity(), "The Ex at time"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    coretest::ScratchDir dir;
    f.status.Clear();
    Fill(f.potential, [](int) { return 1.0; });
    for (auto& e : f.eField) Fill(e, [](int) { return 0.0; });
    parvector<double>& v = row.field == 0 ? f.potential : f.eField[static_cast<std::size_t>(row.field - 1)];
    // The last node of the mesh, owned by the last rank.
    const std::vector<int>& own = Owned();
    for (std::size_t p = 0; p < own.size(); ++p)
      if (own[p] == 15) v.slots[static_cast<std::size_t>(kMyRank)][p] = row.value;
    f.time = 2e-6;
    f.PrintResults();
    if (kMyRank == kMPIControl) {
      EXPECT_FALSE(f.status.ok());
      EXPECT_NE(f.status.message().find(std::string(row.name) + " 2e-06 s is not a finite number"), std::string::npos)
          << f.status.message();
      EXPECT_FALSE(std::filesystem::exists("simple_plot_fem.dat")) << "no line of it is written";
    }
  }
}

TEST_F(Results, FieldsOffWritesNothing) {
  coretest::ScratchDir dir;
  rn.fieldsOff = true;
  rn.fieldReportTime = -1.0;
  f.time = 3.0;
  f.PrintResults();
  EXPECT_TRUE(log.str().empty());
  EXPECT_FALSE(std::filesystem::exists("simple_plot_fem.dat"));
  EXPECT_EQ(rn.fieldReportTime, -1.0);
}

TEST_F(Results, AnUnopenablePlotFileIsNamedOnceAndTheOthersStillGrow) {
  coretest::ScratchDir dir;
  std::filesystem::create_directory("simple_plot_ex.dat");  // cannot be opened as a file
  for (int step = 0; step < 3; ++step) f.PrintResults();
  if (kMyRank != kMPIControl) return;
  const std::string text = log.str();
  const std::size_t at = text.find("simple_plot_ex.dat");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(at, text.rfind("simple_plot_ex.dat"));
  EXPECT_EQ(ReadAll("simple_plot_ey.dat"), "0 0 0 0\n0 0 0 0\n0 0 0 0\n");
}

// The mapped field enters bField once at set-up; solves and flushes keep it.
TEST_F(Results, BackgroundFieldAfterManySolvesIsTheMappedField) {
  rn.mappedBFields = true;
  rn.mappedBFieldRows.resize(16);
  for (int g = 0; g < 16; ++g) rn.mappedBFieldRows[static_cast<std::size_t>(g)] = {1e-5 * g, -2e-6, 3e-7 * g * g};
  for (int c = 0; c < 3; ++c) {
    std::vector<double>& own = f.bField[static_cast<std::size_t>(c)].slots[static_cast<std::size_t>(kMyRank)];
    for (std::size_t p = 0; p < Owned().size(); ++p)
      own[p] = rn.mappedBFieldRows[static_cast<std::size_t>(Owned()[p])][static_cast<std::size_t>(c)];
  }
  for (int step = 0; step < 25; ++step) f.CleanFinal();
  f.FlushtoMain();
  if (kMyRank != kMPIControl) return;
  for (int c = 0; c < 3; ++c)
    for (int g = 0; g < 16; ++g)
      EXPECT_EQ(f.bField[static_cast<std::size_t>(c)].fullValues[static_cast<std::size_t>(g)],
                rn.mappedBFieldRows[static_cast<std::size_t>(g)][static_cast<std::size_t>(c)]);
}

// An incident field joins E, which every solve recovers afresh, and B,
// which no potential solve rebuilds, once: repeated solves do not grow B.
TEST_F(Results, IncidentFieldsJoinTheSolvedFieldsOnce) {
  rn.fieldImportOn = true;
  for (std::size_t c = 0; c < 12; ++c) f.forceTerms[c].assign(Owned().size(), 0.0);
  for (std::size_t c = 0; c < 3; ++c) {
    std::fill(f.forceTerms[2 * c].begin(), f.forceTerms[2 * c].end(), 1.0 + c);  // E
    std::fill(f.forceTerms[6 + 2 * c].begin(), f.forceTerms[6 + 2 * c].end(), 10.0 + c);  // H
  }
  const auto me = static_cast<std::size_t>(kMyRank);
  for (int solve = 0; solve < 4; ++solve) {
    for (std::size_t c = 0; c < 3; ++c) {
      std::fill(f.eField[c].slots[me].begin(), f.eField[c].slots[me].end(), -0.5);  // the recovered field
      f.heldIncident.e[c].clear();
    }
    f.CleanFinal();
  }
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t p = 0; p < Owned().size(); ++p) {
      EXPECT_DOUBLE_EQ(f.eField[c].slots[me][p], -0.5 + 1.0 + static_cast<double>(c));
      EXPECT_DOUBLE_EQ(f.bField[c].slots[me][p], kPerm * (10.0 + static_cast<double>(c)));
    }
}

TEST_F(Results, FlushGathersFieldsAndZeroesBWhenNothingMakesIt) {
  Fill(f.potential, [](int g) { return 1.0 * g; });
  Fill(f.gradPotential[3], [](int g) { return -2.0 * g; });
  Fill(f.eField[1], [](int g) { return 3.0 * g; });
  f.FlushtoMain();
  if (kMyRank == kMPIControl) {
    for (int g = 0; g < 16; ++g) {
      const auto i = static_cast<std::size_t>(g);
      EXPECT_EQ(f.potential.fullValues[i], 1.0 * g);
      EXPECT_EQ(f.gradPotential[3].fullValues[i], -2.0 * g);
      EXPECT_EQ(f.eField[1].fullValues[i], 3.0 * g);
    }
    for (const auto& b : f.bField) EXPECT_EQ(b.fullValues, std::vector<double>(16, 0.0));
  }
  // Minimal file writing: nothing changes, not even the Laplacian's ghosts.
  rn.minimalFileWriting = true;
  Fill(f.potential, [](int) { return 9.0; });
  f.FlushtoMain();
  if (kMyRank == kMPIControl) {
    EXPECT_EQ(f.potential.fullValues[3], 3.0);
  }
}

TEST_F(Results, FlushOutsideTheFieldSolverGroupReturnsAtOnce) {
  kFEMComm = WMPI_COMM_NULL;
  Fill(f.potential, [](int g) { return 1.0 * g; });
  f.FlushtoMain();  // no reduction is entered, or the ranks would hang here
  EXPECT_TRUE(f.potential.fullValues.empty());
}

}  // namespace
