// The reader's frame: matching order, pass-on rules, comments, line ends,
// format errors that end the reading, and the work after the line loop.
#include <cmath>

#include "core/tests/case_reader_fixture.h"

namespace tarrow::test {
namespace {

using ::testing::ElementsAre;

// The tests feed case lines or files to the reader through the fixture and compare the record, the
// settings, the callFileError flag and exact log text. Tables of rows hold the variants, and
// SCOPED_TRACE names the row that failed. Two kinds of fault are kept apart: a format error stops
// the reading at its line, while a bad value or table file sets the flag and later lines are still
// read. Expected defaults, such as 1e-15 for the tolerance or 250 for MaxIter, show that a setting
// was left alone.
TEST_F(CaseReaderTest, ChainOrderTailAndPassOn) {
  const LineCase cases[] = {
      {"first chain keyword wins",
       {"PIC_Thermionic_Surface 3 = 4.0 2000 Intervals = 5"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.thermionicSurfaces.count(3), 1u);
         // The line also contains "Intervals = 5", so an empty list shows that the chain stopped
         // at its first match.
         EXPECT_TRUE(r.record.intervalSteps.empty());
       }},
      {"FluidIntervals is an Intervals line, FluidOutput an Output line",
       {"FluidIntervals = 7", "FluidOutput = 3", "FluidInter = 9", "FluidOut = 4"},
       [](const CaseRun& r) {
         // Keywords are found inside longer words: "FluidIntervals" contains "Intervals" and fills
         // the main schedule with 7. Only the shorter "FluidInter" and "FluidOut" reach the fluid
         // lists.
         EXPECT_THAT(r.record.intervalSteps, ElementsAre(7));
         EXPECT_THAT(r.record.intervalWriteEvery, ElementsAre(3));
         EXPECT_THAT(r.record.fluidIntervalSteps, ElementsAre(9));
         EXPECT_THAT(r.record.fluidIntervalWriteEvery, ElementsAre(4));
       }},
      {"Nonlinear Tolerance never reaches Tolerance",
       {"Nonlinear Tolerance = 1e-3"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.record.nonlinearTolerance, 1e-3);
         // The line contains "Tolerance" as well, so the linear solver's default would change if
         // the chain went on after its first match.
         EXPECT_DOUBLE_EQ(r.solver.tolerance, 1e-15);
       }},
      {"a handled chain line skips the tail",
       {"Sizes = 1e-9 2e-9 GMRES = True"},
       [](const CaseRun& r) {
         // The list of sizes ends at the word GMRES, and the True behind it is not applied because
         // the tail is not searched.
         EXPECT_THAT(r.record.intervalDt, ElementsAre(1e-9, 2e-9));
         EXPECT_FALSE(r.solver.useGMRES);
       }},
      {"Mapped BFields goes on to the tail, whose words are read from the line's start",
       {"Mapped BFields = missing.txt GMRES = True 40"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.solver.useGMRES);
         EXPECT_FALSE(r.record.mappedBFields);
         EXPECT_FALSE(r.record.callFileError) << "the tail's words are the chain keyword's";
         // The 40 is not taken as the restart length: counted from the start of the line, it does
         // not stand where a plain GMRES line has its number, so the default of 100 stays.
         EXPECT_EQ(r.solver.gmresRestart, 100);
       }},
      {"every tail keyword of a line applies",
       {"GMRES = True Nodal Rates = True"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.solver.useGMRES);
         EXPECT_TRUE(r.record.nodalRates);
         EXPECT_EQ(r.solver.gmresRestart, 100);
       }},
      {"Diffuse Azimuthal applies both diffuse keywords",
       {"Diffuse Azimuthal = 0.4"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.diffuse);
         EXPECT_TRUE(r.record.diffuseAzimuthal);
         EXPECT_DOUBLE_EQ(r.record.diffuseCoefficient, 0.4);
       }},
      {"pass-on: Body with a transport switch, Heat with Heating",
       {"Transport_Quantities_Per_Body = True", "Transport_Dose_Per_Body = True",
        "Heat Heating = x 5"},
       [](const CaseRun& r) {
         // "Per_Body" contains "Body", so without the pass-on rule these lines would be taken for
         // body sources and the transport switches would stay off.
         EXPECT_TRUE(r.record.bodySources.empty());
         EXPECT_TRUE(r.transport.quantitiesPerBody);
         EXPECT_TRUE(r.transport.dosePerBody);
         EXPECT_TRUE(r.record.sourceKinds.empty());
       }},
      {"pass-on: Boundary lines of other kinds",
       {"QLT Boundary 4", "Vector Boundary X 2 = 1.5", "Field Import Boundary 3 = e.dat 1"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.boundaryKinds.empty());
         // Boundary numbers count from 1 in the case file and from 0 in the record, so boundary 4
         // is stored as 3 and import boundary 3 as 2.
         EXPECT_EQ(r.record.qltBoundaryIds.count(3), 1u);
         ASSERT_EQ(r.record.vectorBoundaryKindsX.size(), 1u);
         EXPECT_EQ(r.record.vectorBoundaryKindsX[0].at("Regular"), 1.5);
         EXPECT_EQ(r.record.fieldImportFiles.at(2), "e.dat");
       }},
      {"pass-on: PIC_Source_Hist is no source, Sheath_Density_Surface no fluid line",
       {"PIC_Source_Hist = 3 1", "Sheath_Density_Surface 2 = 1 5e10"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.sourceKinds.empty());
         // The weights are scaled to sum to 1: 3 and 1 become 3/4 and 1/4.
         EXPECT_TRUE(r.Logged("PIC Source History Weights 0.75 0.25"));
         // Surface numbers are stored as written, unlike boundary numbers, so surface 2 is found
         // under 2.
         EXPECT_EQ(r.record.sheathDensityTables.at(2).size(), 1u);
         EXPECT_FALSE(r.record.callFileError);
       }},
      {"PIC_Body and Fluid_Body are reached through Body",
       {"PIC_Body 1 = Replace 1 0.5", "1 Fluid_Body = b 2 3 4 5 6 7"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.bodySources.empty());
         EXPECT_THAT(r.record.picBodyModes, ElementsAre(1));
         ASSERT_EQ(r.record.fluidBodies[0].size(), 1u);
         // Component 1 is stored at index 0. The label b is not kept among the numbers, so the six
         // values 2 to 7 fill positions 0 to 5 and the last is 7.
         EXPECT_EQ(r.record.fluidBodies[0][0][5], 7);
       },
       FluidComponents(1)},
      {"misspelt keyword changes nothing and prints nothing",
       {"Tolerence = 1e-3", "MaxIter=10"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.solver.tolerance, 1e-15);
         // "MaxIter=10" has no blanks and is a single word, which leaves no value word to read, so
         // the default stays without an error.
         EXPECT_EQ(r.solver.maxIter, 250);
         EXPECT_FALSE(r.record.callFileError);
       }},
  };
  TD_RUN_CASES(cases);
}

TEST_F(CaseReaderTest, CommentsOnlyInFirstThreeColumns) {
  const CaseRun r = Read({"#Tolerance = 1e-3", "  #MaxIter = 5", "abc#Polynomial = 4",
                          "Tolerance = 1e-6 # comment"});
  EXPECT_EQ(r.solver.maxIter, 250);
  // Here the # stands in the fourth column, so the line is no comment and its keyword is found
  // behind the #.
  EXPECT_EQ(r.solver.polynomialOrder, 4);
  EXPECT_DOUBLE_EQ(r.solver.tolerance, 1e-6);
}

TEST_F(CaseReaderTest, CrLfFileReadsLikeLfFile) {
  // Line ends matter in the tables as well as in the case files, so each style gets a table of its
  // own. A carriage return left on the end of a line would become part of the file name and the
  // table would not open.
  File("t.dat", "x\r\n0 1\r\n10 5\r\n");
  File("cr.dat", "x\r0 1\r10 5\r");
  File("crlf.call", "Boundary 1 = t.dat\r\nIntervals = 100 200\r\nHDF5 = 4\r\n");
  // The last line has no line end at all and must still be read, which the HDF5 level of 4 shows.
  File("cr.call", "Boundary 1 = cr.dat\rIntervals = 100 200\rHDF5 = 4");
  File("lf.call", "Boundary 1 = t.dat\nIntervals = 100 200\nHDF5 = 4\n");
  const CaseRun crlf = ReadFile("crlf.call");
  const CaseRun cr = ReadFile("cr.call");
  const CaseRun lf = ReadFile("lf.call");
  for (const CaseRun* r : {&crlf, &cr, &lf}) {
    EXPECT_FALSE(r->record.callFileError);
    ASSERT_EQ(r->record.boundaryKinds.size(), 1u);
    // A value that is a file name instead of a number makes the boundary a "BoundFile" one, with
    // its rows in boundaryTables at the same index.
    EXPECT_EQ(r->record.boundaryKinds[0].count("BoundFile"), 1u);
    EXPECT_EQ(r->record.boundaryTables[0], (TimeTable{{0, 1}, {10, 5}}));
    EXPECT_THAT(r->record.intervalSteps, ElementsAre(100, 200));
    EXPECT_EQ(r->record.hdf5DeflateLevel, 4);
  }
}

TEST_F(CaseReaderTest, FormatErrorsEndTheReading) {
  struct Row {
    const char* bad;
    const char* message;
  };
  // The runs have two fluid components, so component 3 is out of range, as are 0 and the word x. A
  // field import refuses component 4 and reports a missing component as -1.
  const Row rows[] = {
      {"3 Density x y z 1e14", "Incorrect Format: Density (durava.call)"},
      {"0 Temperature x y z 300", "Incorrect Format: Temperature (durava.call)"},
      {"x Velocity Boundary Y 2 = 1", "Incorrect Format: Velocity (durava.call)"},
      {"3 Fluid Material x y z w 1 2", "Incorrect Format: Fluid Material (durava.call)"},
      {"Field Import x 2 = e.dat 4", "Incorrect Component for Field Import:4"},
      {"Field Import x 2 = e.dat", "Incorrect Component for Field Import:-1"},
      {"Kinetic Surface -2 = Pyrolan", "Incorrect Format: Kinetic Surface (durava.call)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bad);
    const CaseRun r = Read({"Intervals = 5", "Material 1 = 3.0", row.bad, "Intervals = 6",
                            "PIC_Background Ex = 2"},
                           FluidComponents(2));
    EXPECT_TRUE(r.record.callFileError);
    // In these messages the closing rule follows the text directly, with no line break between
    // them, so the expected string has none either.
    EXPECT_TRUE(r.Logged("\n" + Rule() + "\n" + row.message + Rule() + "\n\n"));
    EXPECT_TRUE(r.Logged("stopped at line 3: " + std::string(row.bad) + "\n"));
    EXPECT_THAT(r.record.intervalSteps, ElementsAre(5));  // later lines unread
    // No work after the loop: no material or background echo.
    EXPECT_FALSE(r.Logged("Material Definition Interpreted"));
    EXPECT_FALSE(r.Logged("PIC Background Fields"));
  }
  // The body and species errors frame their message on its own line.
  const CaseRun r = Read({"3 Fluid_Particle_Mass = 1e-26", "Intervals = 6"}, FluidComponents(2));
  EXPECT_TRUE(r.Logged(Rule() + "\nIncorrect Format: Fluid_Particle_Mass (durava.call)\n" +
                       Rule()));
  EXPECT_TRUE(r.record.intervalSteps.empty());
}

TEST_F(CaseReaderTest, MissingCaseFileStillDoesTheWorkAfterTheLoop) {
  // The case never names this file, yet it is read after the loop. The blank line is skipped and
  // the text after the first number of a row is ignored, which leaves 12 and 40.
  File("durava_nodal.conductor", "12\n\n40 x\n");
  bool picLogic = false;
  const CaseRun run =
      ReadFile("durava.call", [&](CaseRun& r) { r.context.picLogic = [&] { picLogic = true; }; });
  EXPECT_TRUE(run.record.callFileError);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // log begins with the message.
  EXPECT_EQ(run.log.rfind("Error opening durava.call\n", 0), 0u);
  EXPECT_TRUE(picLogic);
  EXPECT_EQ(run.record.nodalConductors, (std::unordered_set<int>{12, 40}));
  // The six lists of initial values exist even when no line was read, so later code can index
  // them.
  EXPECT_EQ(run.record.initialValueLists.size(), 6u);
}

TEST_F(CaseReaderTest, TableFiles) {
  // The words before the first row count as a header, comment and blank lines are skipped, and the
  // third word 99 is ignored. The row with -2e30 is not kept, so two rows remain.
  File("t.dat", "time value\n# c\n0 1\n\n10 5 99\n20 -2e30\n");
  const CaseRun r = Read({"Boundary 1 = t.dat", "Boundary 2 = gone.dat", "Boundary 3 = 2"});
  EXPECT_EQ(r.record.boundaryTables[0], (TimeTable{{0, 1}, {10, 5}}));
  // A boundary whose file is absent still takes its place, as a "Regular" one at 0. Without that
  // entry boundary 3 would move to index 1.
  EXPECT_EQ(r.record.boundaryKinds[1].at("Regular"), 0.0);
  EXPECT_EQ(r.record.boundaryKinds[2].at("Regular"), 2.0);  // reading went on
  EXPECT_TRUE(r.record.callFileError);
  EXPECT_TRUE(r.Logged("\n" + Rule() +
                       "\nError opening boundary data file: gone.dat\ngone.dat does not exist (durava.call line 2)\n" +
                       Rule() + "\n\n"));
}

// A row whose word is not wholly a number changed the drive without a word
// ("1OO.0" read as 1, "2e-6," dropped the row): each is named with its line.
TEST_F(CaseReaderTest, TableRowsAreWholeNumbers) {
  struct Row {
    const char* text;
    const char* message;
  };
  const Row rows[] = {
      {"0 0\n2e-6 1OO.0\n", "ramp.dat line 2: the word \"1OO.0\" is not a finite number"},
      {"0 0\n2e-6, 100.0\n", "ramp.dat line 2: the word \"2e-6,\" is not a finite number"},
      {"0 0\n2e-6\n", "ramp.dat line 2: a row needs a time and a value"},
      {"0 0\nx 1\n", "ramp.dat line 2: the word \"x\" is not a finite number"},  // text after a row
      {"0 nan\n", "ramp.dat line 1: the word \"nan\" is not a finite number"},
      {"0 0\r1e-6 1e400\r", "ramp.dat line 2: the word \"1e400\" is not a finite number"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    File("ramp.dat", row.text);
    const CaseRun r = Read({"Boundary 1 = 0", "Boundary 2 = ramp.dat"});
    EXPECT_TRUE(r.record.callFileError);
    // One bad row empties the whole table. The good row "0 0" before it is dropped too, so no
    // shortened drive is left behind.
    EXPECT_TRUE(r.record.boundaryTables.at(1).empty());
    EXPECT_TRUE(r.Logged("Error reading boundary data file: ramp.dat\n" + std::string(row.message)));
    EXPECT_TRUE(r.Logged("(durava.call line 2)"));
    EXPECT_NE(r.record.firstCaseError.find(row.message), std::string::npos) << r.record.firstCaseError;
  }
}

// Keyword values: the word must be the number of the kind asked for, and the
// first one that is not is named once, with its line; the reading goes on.
TEST_F(CaseReaderTest, KeywordValuesAreWholeNumbers) {
  struct Row {
    const char* line;
    const char* word;
    const char* kind;
  };
  const Row rows[] = {
      {"Sizes = 1e-6 1e-5x", "1e-5x", "a finite number"},
      {"Material 1 = 3.0 2.7e-6x", "2.7e-6x", "a finite number"},
      {"MaxIter = abc", "abc", "an integer"},
      {"MaxIter = 1e3", "1e3", "an integer"},
      {"Polynomial = 2.5", "2.5", "an integer"},
      {"Boundary 1 = 1OO.0", "1OO.0", "a finite number"},
      {"Tolerance = nan", "nan", "a finite number"},
      {"Intervals = 5 x 5", "x", "an integer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // The good lines around the row fix its line number at 2 and show whether reading continued.
    const CaseRun r = Read({"Output = 1", row.line, "Intervals = 7"});
    const std::string message =
        "Error in durava.call line 2: the word \"" + std::string(row.word) + "\" is not " + row.kind;
    EXPECT_TRUE(r.record.callFileError);
    EXPECT_TRUE(r.Logged(message + "\n" + row.line));
    // The first and the last occurrence are at the same place only if the message was logged once;
    // the check above already rules out that it is absent.
    EXPECT_EQ(r.log.find("Error in durava.call"), r.log.rfind("Error in durava.call")) << "named once";
    EXPECT_EQ(r.record.firstCaseError, message + "\n" + row.line);
    // Only the last entry is compared because the row "Intervals = 5 x 5" leaves its first 5 in
    // the list before the 7 arrives.
    EXPECT_EQ(r.record.intervalSteps.back(), 7) << "the reading goes on";
  }
}

// Orders and counts that sized the solver's work space: INT_MAX overflowed,
// 10^5 exhausted memory, 0 failed with a message blaming MaxIter.
TEST_F(CaseReaderTest, SolverOrdersAndCountsAreBounded) {
  struct Row {
    const char* line;
    const char* message;
  };
  const Row rows[] = {
      {"Polynomial = 0", "Incorrect Format: Polynomial order (from 1 to 16) 0 (durava.call line 1)"},
      {"Polynomial = 2147483647", "Incorrect Format: Polynomial order (from 1 to 16) 2147483647 (durava.call line 1)"},
      {"Polynomial = 100000", "Incorrect Format: Polynomial order (from 1 to 16) 100000"},
      {"MaxIter = 0", "Incorrect Format: MaxIter iteration limit (at least 1) 0 (durava.call line 1)"},
      {"GMRES = True 100000000", "Incorrect Format: GMRES restart length (at most 1000) 100000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const CaseRun r = Read({row.line});
    EXPECT_TRUE(r.record.callFileError);
    EXPECT_TRUE(r.Logged(row.message)) << r.log;
    // A refused value is not clamped to the nearest limit: an order of 100000 leaves 2 in place,
    // not 16.
    EXPECT_EQ(r.solver.polynomialOrder, 2) << "the default stays";
    EXPECT_EQ(r.solver.maxIter, 250);
    EXPECT_LE(r.solver.gmresRestart, 1000);
  }
  // The limits themselves are allowed: 16 is the highest order and 1 the lowest iteration count.
  const CaseRun ok = Read({"Polynomial = 16", "MaxIter = 1"});
  EXPECT_FALSE(ok.record.callFileError);
  EXPECT_EQ(ok.solver.polynomialOrder, 16);
}

// An error of the first pass is no fault of the case file's first line.
TEST_F(CaseReaderTest, ALineIsNotBlamedForAnEarlierError) {
  const CaseRun r = Read({"Tolerance = 1e-9"}, [](CaseRun& run) { run.record.callFileError = true; });
  EXPECT_EQ(r.record.firstCaseError, "");
  // A case file that cannot be opened does count as the first error, although no line was read.
  const CaseRun empty = ReadFile("absent.call");
  EXPECT_EQ(empty.record.firstCaseError, "Error opening absent.call");
}

// A misspelt keyword left its default in force without a word.
TEST_F(CaseReaderTest, LinesOfNoKeywordAreNamedAsIgnored) {
  const CaseRun r = Read({"Tolerence = 1e-9", "# Tolerence = 1", "", "FullWave = False", "Boundry 2 = 5",
                          "Tolerance = 1e-9"});
  EXPECT_FALSE(r.record.callFileError);
  EXPECT_TRUE(r.Logged("Warning: durava.call line 1 matches no keyword and is ignored: Tolerence = 1e-9"));
  EXPECT_TRUE(r.Logged("Warning: durava.call line 5 matches no keyword and is ignored: Boundry 2 = 5"));
  EXPECT_FALSE(r.Logged("line 2 matches")) << "comments";
  EXPECT_FALSE(r.Logged("line 3 matches")) << "blank lines";
  EXPECT_FALSE(r.Logged("line 4 matches")) << "read by the first pass";
  EXPECT_FALSE(r.Logged("line 6 matches"));
}

TEST_F(CaseReaderTest, WorkAfterTheLoop) {
  const LineCase cases[] = {
      {"fluid model off: cycles and component count cleared, rates off",
       {"Fluid Cycles = Coupled", "Import Fluid Rates = True 0.5 -2"},
       [](const CaseRun& r) {
         // The line is first accepted and logged as on; only the work after the loop sees that the
         // fluid model is disabled and takes it back, so both messages appear.
         EXPECT_TRUE(r.Logged("Fluid RF Modeling is On"));
         EXPECT_TRUE(r.Logged("\n" + Rule() + "\nTurning off fluid cycles\n" + Rule() + "\n"));
         EXPECT_TRUE(r.Logged("Turning off Import Fluid Rates"));
         EXPECT_FALSE(r.record.fluidCyclesCoupled);
         EXPECT_FALSE(r.record.importFluidRates);
         EXPECT_EQ(r.record.fluidComponentCount, 0);
         EXPECT_TRUE(r.record.fluidIntervalSteps.empty());
       },
       FluidComponents(2, false)},
      {"fluid model on: schedule copied, averages taken, masses echoed",
       {"Intervals = 10", "Sizes = 1e-9", "Output = 2", "1 Fluid Material x y 2e-5 4e-6",
        "1 Fluid Material x y 4e-5 8e-6", "1 Fluid_Particle_Mass = 2e-26"},
       [](const CaseRun& r) {
         // No fluid schedule was given, so the fluid lists take over the main intervals, sizes and
         // output steps.
         EXPECT_THAT(r.record.fluidIntervalSteps, ElementsAre(10));
         EXPECT_THAT(r.record.fluidIntervalDt, ElementsAre(1e-9));
         EXPECT_THAT(r.record.fluidIntervalWriteEvery, ElementsAre(2));
         // The averages are plain means over the component's two rows: (2e-5 + 4e-5) / 2 = 3e-5
         // and (4e-6 + 8e-6) / 2 = 6e-6.
         EXPECT_DOUBLE_EQ(r.record.fluidKinematicAverage, 3e-5);
         EXPECT_DOUBLE_EQ(r.record.fluidThermalAverage, 6e-6);
         EXPECT_TRUE(r.Logged("Fluid Material Definition Intepreted: Component 1 2.00e-05 4.00e-06"));
         EXPECT_TRUE(r.Logged("Fluid Particle Mass/Zadizi Component 1: 2.00e-26 (kg)/0.00e+00 (e)"));
         EXPECT_FALSE(r.record.callFileError);
       },
       FluidComponents(1)},
      {"fluid run without Fluid Material rows fails the case, averages stay finite",
       {"Intervals = 10"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("no Fluid Material lines"));
         // With no rows there is nothing to divide by, so a mean taken without a guard would not
         // be finite.
         EXPECT_TRUE(std::isfinite(r.record.fluidThermalAverage));
         EXPECT_FALSE(r.Logged("Problem in Thermal Averaging"));
       },
       FluidComponents(1)},
      {"an average out of range is replaced unless the fluid is static",
       {"1 Fluid Material x y 20 1e-6"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("Problem in Kinematic Averaging: 2.00e+01\nUsing default value of 1.0e-04"));
         // Only the viscosity-like first value is out of range: 20 is replaced by 1e-4, while the
         // static case below keeps the same 20.
         EXPECT_DOUBLE_EQ(r.record.fluidKinematicAverage, 1e-4);
       },
       FluidComponents(1)},
      {"static fluid keeps its averages",
       {"1 Fluid Material x y 20 1e-6", "Fluid Static = True"},
       [](const CaseRun& r) { EXPECT_DOUBLE_EQ(r.record.fluidKinematicAverage, 20.0); },
       FluidComponents(1)},
      {"drag interval raised to flux interval; SLPIC off again",
       {"PIC_Flux = True 5", "PIC_Drag = True 3", "SLPIC = True"},
       [](const CaseRun& r) {
         // A drag interval below the flux interval is raised to it, so 3 becomes 5.
         EXPECT_EQ(r.record.picDragInterval, 5);
         // The switch is cleared in the record after the loop but stays set in the PIC settings,
         // so the two must not be taken as copies of each other.
         EXPECT_FALSE(r.record.slpic);
         EXPECT_TRUE(r.pic.slpic);
       }},
      {"background summary and material echo",
       {"PIC_Background Bz = 1e-5", "Material 1 = 3.0 1e-14 0 0 0 1.0"},
       [](const CaseRun& r) {
         // The six numbers end with Bz, so a single given component leaves the other five at 0.
         EXPECT_TRUE(r.Logged("PIC Background Fields: 0 0 0 0 0 1e-05"));
         // The first and last numbers are given relative to vacuum and echoed in SI units: 3.0
         // times 8.854e-12 is 2.66e-11, and 1.0 times 1.257e-6 is 1.26e-6.
         EXPECT_TRUE(r.Logged(
             "Material Definition Interpreted 2.66e-11 1.00e-14 0.00e+00 0.00e+00 0.00e+00 1.26e-06"));
       }},
      {"background from a table only",
       {"PIC_Background Ex = nofile.dat"},
       [](const CaseRun& r) {
         // Naming a table is enough to switch the background field on, even though the file cannot
         // be opened and the case is marked as failed.
         EXPECT_TRUE(r.record.backgroundField);
         EXPECT_TRUE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("Error opening background data file: nofile.dat"));
         EXPECT_TRUE(r.Logged("PIC Background Fields: Data File(s)"));
       }},
  };
  TD_RUN_CASES(cases);
}

TEST_F(CaseReaderTest, FieldImportsAfterTheLoop) {
  std::vector<std::string> calls;
  const CaseRun r = Read({"Field Import x 4 = b.dat 2", "Field Import x 2 = a.dat 3",
                          "Field Import x 0 = c.dat 1"},
                         [&](CaseRun& run) {
                           run.context.importField = [&](int id, int c, const std::string& f) {
                             calls.push_back(std::to_string(id) + ":" + std::to_string(c) + ":" + f);
                             return f != "b.dat";
                           };
                         });
  // Imports run in order of boundary number, not of the case lines. Boundaries 4 and 2 arrive as 3
  // and 1, and boundary 0, which has no place in a count from 1, is not imported.
  EXPECT_THAT(calls, ElementsAre("1:2:a.dat", "3:1:b.dat"));
  // The importer returned false for b.dat, and one failure marks the whole case.
  EXPECT_TRUE(r.record.callFileError);  // the second import failed
  EXPECT_TRUE(r.Logged("\n" + Rule() + "\nField Import is On\n" + Rule() + "\n"));

  // With no importer the case cannot be run as written.
  const CaseRun none = Read({"Field Import x 4 = b.dat 2"});
  EXPECT_TRUE(none.record.callFileError);
}

}  // namespace
}  // namespace tarrow::test
