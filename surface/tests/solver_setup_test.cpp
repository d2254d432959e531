// The set-up of a solver from its input files: the refusals of bad input on
// every rank before any result file exists, the settings the files switch,
// the mesh checks, the initial values by mesh order, and the step reports of
// the three modes (golden log blocks and file lines).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/tests/CoreTestSupport.h"
#include "surface/SetUpFiles.h"
#include "surface/SurfaceGroup.h"
#include "surface/tests/SolverRig.h"

namespace {

using coretest::CapturedLog;
using coretest::ScratchDir;
using coretest::Slurp;
using surfacetest::Mesh;
using tarrow::SurfacePotentials;

const char* const kSteps =
    "First Step 1e-3\nLargest Step 1\nNumber Steps 10\nEnd Time 1.5\nSolver: 0 1e-6 1 3\n";

// An interleaved strip: mesh elements 0 and 2 conductors, 1 and 3 dielectric.
struct Strip {
  PROPERTY metal = surfacetest::Quiet("metal", true), coat = surfacetest::Quiet("coat", false);
  Mesh mesh;
  Strip() {
    for (int k = 0; k <= 2; ++k) {
      mesh.Node({static_cast<double>(k), 0.0, 0.0});
      mesh.Node({static_cast<double>(k), 1.0, 0.0});
    }
    mesh.Triangle(1, 3, 4, &metal);
    mesh.Triangle(1, 4, 2, &coat);
    mesh.Triangle(3, 5, 6, &metal);
    mesh.Triangle(3, 6, 4, &coat);
  }
};

class SolverSetUp : public ::testing::Test {
 protected:
  SolverSetUp() : console(kConsole) { kConsole = &quiet; }
  ~SolverSetUp() override { kConsole = console; }
  void SetUp() override {
    surfacetest::UseGroup(WMPI_COMM_WORLD);
    surfacetest::ResetStatics();
    dir.Write("environments.dat", surfacetest::Hydrogen(1e6, 1.0));
    dir.Write("timeSteps.dat", kSteps);
    s.quadrature = &q;
  }
  void TearDown() override { surfacetest::ResetStatics(); }
  std::string Run() { return s.SurfPotentialsFirst(strip.mesh.Loader(), true).message(); }
  static bool Exists(const std::string& f) { return std::filesystem::exists(f); }

  ScratchDir dir;
  CapturedLog log;
  std::ostream* console;
  std::ostringstream quiet;
  Strip strip;
  tarrow::NumericalIntegrator q;
  SurfacePotentials s;
};

TEST_F(SolverSetUp, BadInputStopsEveryRankBeforeAnyResultFile) {
  struct Row {
    const char* file;
    const char* text;  // nullptr: the file is removed
    const char* expected;
  } rows[] = {
      {"timeSteps.dat", nullptr, "timeSteps.dat: not found in the working directory"},
      {"timeSteps.dat", "First Step\n", "timeSteps.dat: the file ends where the first step should follow"},
      {"timeSteps.dat", "First Step abc\n", "timeSteps.dat line 1: the first step \"abc\" is not a number"},
      {"timeSteps.dat", "First Step 0\n", "timeSteps.dat line 1: the first step 0 s must be above 0"},
      {"timeSteps.dat", "First Step 1\nLargest Step 0.5\n", "timeSteps.dat line 2: the largest step 0.5 s"},
      {"timeSteps.dat", "First Step 1\nLargest Step 5\nNumber Steps -2\n",
       "timeSteps.dat line 3: the number of steps -2 must not be negative"},
      {"timeSteps.dat", "First Step 1\nLargest Step 5\nNumber Steps x\n", "timeSteps.dat line 3: the number of steps"},
      {"timeSteps.dat", "First Step 1\nLargest Step 5\nNumber Steps 2\nEnd Time 20\nIntensity = 1\nSun Vector: 0 0\n",
       "timeSteps.dat: the file ends where the sun direction z of the illumination block 1"},
      {"timeSteps.dat", "First Step 1\nLargest Step 10\nNumber Steps 1\nEnd Time 5\n",
       "timeSteps.dat: 1 steps over 5 s, from a first step of 1 s capped at 10 s, fit no growth rate"},
      {"duravaLimit.dat", "TRUE FALSE\nHDF5 = 12\n", "duravaLimit.dat line 2: the deflate level 12 is outside 0 to 9"},
      {"duravaLimit.dat", "HDF5Parallel =\n", "duravaLimit.dat line 1: the third value of an HDF5 line"},
      {"duravaLimit.dat", "TRUE\n1\nON\nX\n0.5 yes\n",
       "duravaLimit.dat line 5: the field-coupling value \"yes\" is not a number"},
      {"SurfaceStabilityControl.in", "2 5 1 2 x 1\n",
       "SurfaceStabilityControl.in line 1: the minimum derivative high ground value \"x\" is not a number"},
      {"surf_initial.dat", "a 1 2 3 4 5 6 7 8 9\n", "surf_initial.dat line 1: a line needs 11 values"},
      {"surf_initial.dat", "a 1 2 3 4 5 6 7 8 nine 1\n", "surf_initial.dat line 1: value 10 \"nine\" is not a number"},
      {"surf_initial.dat", "a 1 2 3 4 5 6 7 8 9 2\n", "surf_initial.dat line 1: chassis 2 is outside 1 to 1"},
      {"surf_initial.dat", "a 1 2 3 4 5 6 7 8 9 1\n\na 1 2 3 4 5 6 7 8 9 1\n",
       "surf_initial.dat: 2 element lines for 4 surface elements (the last at line 3)"},
      {"environments.dat", "SEY_Form 4\n", "environments.dat line 1: secondary-yield form 4 is not 1, 2 or 3"},
  };
  for (const Row& r : rows) {
    SetUp();
    if (r.text)
      dir.Write(r.file, r.text);
    else
      std::filesystem::remove(r.file);
    SurfacePotentials t;
    t.quadrature = &q;
    const std::string problem = t.SurfPotentialsFirst(strip.mesh.Loader(), true).message();
    EXPECT_EQ(problem.rfind(r.expected, 0), 0u) << r.file << ": " << problem;
    EXPECT_TRUE(tarrow::AgreeProblem(problem, WMPI_COMM_WORLD) == problem) << "the same verdict on every rank";
    EXPECT_FALSE(Exists("simple_plot.dat") || Exists("tarrowSURF_results.dat") || Exists(SurfacePotentials::kOutStr))
        << r.file;
    std::filesystem::remove(r.file);
  }
  // A dielectric layer of no thickness would have an infinite bulk term.
  strip.coat.thickness = 0.0;
  const std::string problem = Run();
  EXPECT_NE(problem.find("material \"coat\" (surface element 2) is a dielectric of thickness 0 m"), std::string::npos)
      << problem;
  EXPECT_FALSE(Exists("simple_plot.dat"));
}

TEST_F(SolverSetUp, SettingsOfTheFilesAndTheirEcho) {
  dir.Write("duravaLimit.dat",
            "X HDF5Parallel 3\nFALSE TRUE\nlevel 23\nshading OFF\nMATRIX\n0.25 1\nHDF5 = 5\nADAPTIVE\n");
  dir.Write("SurfaceConvergenceTolerance.in", "5\n");
  dir.Write("SurfaceStabilityControl.in", "3 4 1 2.5 7 1.5\n");
  dir.Write("timeSteps.dat",
            "First Step 1e-3\nLargest Step 1\nNumber Steps 10\nEnd Time 1.5\nIntensity = 0.8\nSun Vector: 0 0 0\n"
            "Solver: 0 1e-6 1 1\n");
  s.run.sparseCoupling = true;
  ASSERT_EQ(Run(), "");
  EXPECT_TRUE(s.run.hdf5Parallel && s.run.hdf5Serial);
  EXPECT_EQ(s.run.hdf5Deflate, 5) << "the later HDF5 line wins";
  EXPECT_FALSE(s.fieldDuravaLimit);
  EXPECT_TRUE(s.photoBarrierLimit);
  EXPECT_EQ(SurfacePotentials::kStableLevel, 2) << "a line holding 2 and 3";
  EXPECT_FALSE(SurfacePotentials::kShading);
  EXPECT_FALSE(SurfacePotentials::kAnalytic);
  EXPECT_FALSE(s.analyticStep);
  EXPECT_EQ(SurfacePotentials::kFullEfield, 0.25);
  EXPECT_TRUE(s.run.reversePotentials);
  EXPECT_TRUE(SurfacePotentials::kTimeAdapt);
  EXPECT_TRUE(s.run.diagonalScaling);
  EXPECT_EQ(s.run.surfacePolynomialOrder, 2) << "a degree below 2";
  EXPECT_EQ(SurfacePotentials::kTV, 1e-6);
  EXPECT_EQ(s.smallDerivativeWeight, 3.0);
  EXPECT_EQ(s.minDerivativeHighGround, 7.0);
  EXPECT_TRUE(s.minimumDerivativeOn);
  ASSERT_EQ(q.sunY.size(), 1u);
  EXPECT_EQ(q.sunY[0], 1.0);
  EXPECT_EQ(q.illumIntensity[0], 0.0) << "no sun direction: no sun";
  EXPECT_EQ(s.stepTable.size(), 10u);
  if (!tarrow::IsControlRank()) return;
  EXPECT_TRUE(log.Has("Surface Convergence Tolerance not interpreted correctly, using default of 1.0e-06"
                      "*************************************\n"));
  EXPECT_TRUE(log.Has("Surface Stability Controls: Small derivative weight 3 (default is 2.0) \n"
                      "Small derivative width 4 (default is 5.0) \n"));
  EXPECT_TRUE(log.Has("Minimum derivative high ground value 7 (default is 1e6) \n"));
  EXPECT_TRUE(log.Has("Sun Illumination Vector: 0 1 0\n"));
  EXPECT_TRUE(log.Has("Full E-field Matrix: 0.25\n"));
  EXPECT_TRUE(log.Has("Stability Level: 2\n"));
  EXPECT_TRUE(log.Has("Analytic Formalism is: Off\n"));
  // The result files wait for the first step: the set-up only tries them.
  for (const std::string& f : {std::string("simple_plot.dat"), std::string("tarrowSURF_results.dat"),
                                SurfacePotentials::kOutStr, std::string("diagnostic_information.dat")})
    EXPECT_FALSE(Exists(f)) << f;
  EXPECT_EQ(s.StartResultFiles(), "");
  EXPECT_EQ(Slurp("simple_plot.dat"), "") << "created empty";
  EXPECT_TRUE(Exists(SurfacePotentials::kOutStr));
  EXPECT_EQ(Slurp("tarrowSURF_results.dat"), "");
  EXPECT_EQ(Slurp("diagnostic_information.dat").rfind("Element # Capacitance\n", 0), 0u);
}

TEST(BuildStamp, NameFromTheCompilersDateAndTime) {
  EXPECT_EQ(tarrow::BuildStampName("Nov  3 2025", "22:00:42"), "Nov__3_2025_22_00_42.dat");
  EXPECT_EQ(tarrow::BuildStampName("Jan 12 2025", "09:05:07"), "Jan_12_2025_09_05_07.dat");
}

TEST_F(SolverSetUp, MeshChecksInOrder) {
  struct Row {
    void (*spoil)(tarrow::MeshInitialize&, tarrow::SurfaceRun&);
    const char* lines;
  } rows[] = {
      {[](tarrow::MeshInitialize& m, tarrow::SurfaceRun&) { m.filesOpen = false; },
       "Error Opening Surface Charging File(s)\n"},
      {[](tarrow::MeshInitialize& m, tarrow::SurfaceRun&) { m.materialsValid = false; },
       "Error in Surface Charging Materials\nPlease ensure every element is assigned a valid material\n"},
      {[](tarrow::MeshInitialize& m, tarrow::SurfaceRun&) { m.meshValid = false; },
       "Error in Surface Charging Simulation Files\nnodes.dat Quality Check Failed\n"},
      {[](tarrow::MeshInitialize& m, tarrow::SurfaceRun&) { m.materialLineCount = 3; },
       "Elements_Materials Size: 3 , Mesh.dat Size 4\n"},
      {[](tarrow::MeshInitialize&, tarrow::SurfaceRun& r) { r.chassisCount = 8; },
       "8 chassis are defined.\nUp to seven chassis are currently supported.\n"},
  };
  for (const auto& r : rows) {
    SurfacePotentials t;
    t.quadrature = &q;
    tarrow::MeshInitialize m = strip.mesh.Loader();
    r.spoil(m, t.run);
    EXPECT_FALSE(t.SurfPotentialsFirst(m, true).ok());
    EXPECT_FALSE(t.checksPassed);
    if (tarrow::IsControlRank()) {
      EXPECT_TRUE(log.Has(r.lines)) << r.lines;
    }
  }
  const std::unordered_map<int, int> chassis = {{0, 1}, {1, 2}, {2, 8}, {3, 8}};
  s.run.chassisCount = 8;
  s.run.sharedMatrix = true;
  s.run.tables.chassis = &chassis;
  EXPECT_EQ(Run(), "") << "eight chassis on one shared matrix";
  EXPECT_TRUE(s.checksPassed);
}

TEST_F(SolverSetUp, InitialValuesGoToTheRowsOfTheirMeshElements) {
  // Line k is mesh element k: potential, field, and the chassis potential of
  // the lines of chassis 1 (the last wins).
  dir.Write("surf_initial.dat",
            "metal -5 10 0 0 0 0 0 0 -7 1\n"
            "coat -1 11 0 0 0 0 0 0 -8 1\n"
            "metal -5 12 0 0 0 0 0 0 99 2\n"
            "coat -3 13 0 0 0 0 0 0 -6 1\n");
  s.run.chassisCount = 2;
  ASSERT_EQ(Run(), "");
  if (tarrow::IsControlRank()) {
    EXPECT_TRUE(log.Has("Surface: Initial Value Problem\n"));
  }
  // Rows: dielectric mesh elements 1, 3 first, then conductors 0, 2.
  EXPECT_EQ(s.allPotentials, (std::vector<double>{-1, -3, -5, -5}));
  EXPECT_EQ(s.normalFields[1], (std::vector<double>{11, 13, 10, 12}));
  EXPECT_EQ(s.chassisPotential, -6.0);
  EXPECT_EQ(s.potentials, (std::vector<double>{-1, -3, -6}));
  EXPECT_EQ((*s.recordsRef)[1].potential, -3.0);
}

TEST_F(SolverSetUp, WithoutInitialValuesTheStartStands) {
  dir.Write("surf_initial.dat",
            "metal -5 10 0 0 0 0 0 0 -7 2\ncoat -1 11 0 0 0 0 0 0 -8 2\nmetal -5 12 0 0 0 0 0 0 9 2\n"
            "coat -3 13 0 0 0 0 0 0 -6 2\n");
  s.run.chassisCount = 2;
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(s.chassisPotential, 0.0) << "no line of chassis 1";
  EXPECT_EQ(s.allPotentials[0], -1.0);
  std::filesystem::remove("surf_initial.dat");
  SurfacePotentials t;
  t.quadrature = &q;
  CapturedLog fresh;
  ASSERT_EQ(t.SurfPotentialsFirst(strip.mesh.Loader(), true).message(), "");
  EXPECT_FALSE(fresh.Has("Initial Value Problem"));
  EXPECT_EQ(t.allPotentials, (std::vector<double>(4, 0.0)));
}

// A solver set up on the strip with given potentials and fields, reporting.
class StepReport : public SolverSetUp {
 protected:
  void Prepare() {
    ASSERT_EQ(Run(), "");
    q.surfaceTime = 1.5e-3;
    s.chassisPotential = -2.0;
    s.allPotentials = {-3.0, -1.0, -2.0, -2.0};
    s.normalFields[1] = {5.0, -4.0, 2.0, 1.0};
    std::filesystem::remove("simple_plot.dat");
    std::filesystem::remove(SurfacePotentials::kOutStr);
  }
};

TEST_F(StepReport, PerChassisSolver) {
  Prepare();
  if (!tarrow::IsControlRank()) return;
  CapturedLog report;
  s.PrintResults();
  EXPECT_EQ(report.str(),
            "\n******************************\n***** Simulation Update ******\n******** Chassis 1/1 *********\n"
            "******************************\n\nCurrent time: 1.5000e-03\n\nGround Potential: -2.0000e+00\n"
            "\nMin and Max Potentials\n-3.0000e+00\n-1.0000e+00\n"
            "\nMin and Max Normal E-fields\n-4.0000e+00\n5.0000e+00\n");
  EXPECT_EQ(Slurp("simple_plot.dat"), "0.0015 -3 -1 -2\n");
  EXPECT_EQ(Slurp(SurfacePotentials::kOutStr), "0.0015 -3 -1 -2\n");
  EXPECT_EQ(quiet.str(), "Current time: 0.0015\n");
  EXPECT_EQ(s.potentialLow, -3.0);
  EXPECT_EQ(s.potentialHigh, -1.0);
  s.chassisIndex = 1;
  s.PrintResults();
  EXPECT_EQ(Slurp("simple_plot.dat"), "0.0015 -3 -1 -2\n") << "another chassis writes its block only";
}

TEST_F(StepReport, SharedSolverOfTwoChassis) {
  // Mesh elements 0, 1 on chassis 1 and 2, 3 on chassis 2.
  const std::unordered_map<int, int> chassis = {{0, 1}, {1, 1}, {2, 2}, {3, 2}};
  s.run.sharedMatrix = true;
  s.run.chassisCount = 2;
  s.run.tables.chassis = &chassis;
  Prepare();
  if (!tarrow::IsControlRank()) return;
  s.chassisPotentials = {-2.0, 4.0};
  s.allPotentials = {-3.0, -1.0, -2.0, 4.0};
  CapturedLog report;
  s.PrintResults();
  const std::string block2 =
      "\n******************************\n***** Simulation Update ******\n******** Chassis 2/2 *********\n"
      "******************************\n\nCurrent time: 1.5000e-03\n\nGround Potential: 4.0000e+00\n"
      "\nMin and Max Potentials\n-3.0000e+00\n4.0000e+00\n"
      "\nMin and Max Normal E-fields\n-4.0000e+00\n1.0000e+00\n";
  EXPECT_NE(report.str().find(block2), std::string::npos) << report.str();
  // Chassis 1: mesh elements 0 (row 2, at its chassis) and 1 (row 0).
  EXPECT_NE(report.str().find("Ground Potential: -2.0000e+00\n\nMin and Max Potentials\n-3.0000e+00\n-2.0000e+00\n"
                              "\nMin and Max Normal E-fields\n2.0000e+00\n5.0000e+00\n"),
            std::string::npos);
  EXPECT_EQ(Slurp(SurfacePotentials::kOutStr), "0.0015 -3 -2 -1.25\n") << "after chassis 1: its part of the mean";
  EXPECT_EQ(Slurp("simple_plot.dat"), "0.0015 -3 4 -0.5\n");
}

TEST_F(StepReport, FieldSolverModeWritesOnlyTheLine) {
  Prepare();
  if (!tarrow::IsControlRank()) return;
  s.femSolver = true;
  s.potentialLow = -4.0;
  s.potentialHigh = 2.5;
  s.potentialMean = -0.75;
  CapturedLog report;
  s.PrintResults();
  EXPECT_EQ(report.str(), "");
  EXPECT_EQ(Slurp("simple_plot.dat"), "0.0015 -4 2.5 -0.75\n");
}

TEST_F(SolverSetUp, CopiesWorkOnTheirOwnTables) {
  ASSERT_EQ(Run(), "");
  std::vector<SurfacePotentials> solvers(1, s);
  for (int k = 0; k < 6; ++k) solvers.push_back(solvers.back());  // moved as the vector grows
  for (SurfacePotentials& t : solvers) {
    EXPECT_EQ(t.nodesRef, &t.mesh.nodes);
    EXPECT_EQ(t.elementsRef, &t.mesh.elements);
    EXPECT_EQ(t.materialsRef, &t.mesh.elementMaterials);
    EXPECT_EQ(t.recordsRef, &t.mesh.elementRecords);
  }
  // The copy's tables are in row order: mesh element 1 is row 0.
  EXPECT_EQ(solvers.back().mesh.elements[0], strip.mesh.elements[1]);
}

TEST_F(SolverSetUp, TheAllChassisSolverRewritesTheProgramTablesInRowOrder) {
  Mesh program = strip.mesh;  // in place of the loader's tables
  std::vector<LPROPERTY> records;
  s.run.staticTables = true;
  s.run.tables = {&program.nodes, &program.elements, &program.materials, &records, nullptr, 1, 0};
  tarrow::MeshInitialize whole = strip.mesh.Loader();
  whole.nodes.clear();
  whole.elements.clear();
  whole.elementMaterials.clear();
  ASSERT_EQ(s.SurfPotentialsFirst(whole, true).message(), "");
  EXPECT_EQ(s.elementsRef, &program.elements);
  const std::vector<int> meshOfRow = {1, 3, 0, 2};
  for (std::size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(program.elements[r], strip.mesh.elements[static_cast<std::size_t>(meshOfRow[r])]);
    EXPECT_EQ(program.materials[r], strip.mesh.materials[static_cast<std::size_t>(meshOfRow[r])]);
  }
  ASSERT_EQ(records.size(), 4u);
  // The deposits of the program's records reach the solver's copies.
  records[1].transportCurrent = 3e-6;
  records[3].plumeCurrent = 2e-6;
  s.UpdateLocals();
  EXPECT_EQ(s.dielectricRecords[1].transportCurrent, 3e-6);
  EXPECT_EQ(s.conductorRecords[1].plumeCurrent, 2e-6);
}

}  // namespace
