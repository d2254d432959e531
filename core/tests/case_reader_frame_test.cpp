// The reader's frame: matching order, pass-on rules, comments, line ends,
// format errors that end the reading, and the work after the line loop.
#include <cmath>

#include "core/tests/case_reader_fixture.h"

namespace tarrow::test {
namespace {

using ::testing::ElementsAre;

TEST_F(CaseReaderTest, ChainOrderTailAndPassOn) {
  const LineCase cases[] = {
      {"first chain keyword wins",
       {"PIC_Thermionic_Surface 3 = 4.0 2000 Intervals = 5"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.thermionicSurfaces.count(3), 1u);
         EXPECT_TRUE(r.record.intervalSteps.empty());
       }},
      {"FluidIntervals is an Intervals line, FluidOutput an Output line",
       {"FluidIntervals = 7", "FluidOutput = 3", "FluidInter = 9", "FluidOut = 4"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.intervalSteps, ElementsAre(7));
         EXPECT_THAT(r.record.intervalWriteEvery, ElementsAre(3));
         EXPECT_THAT(r.record.fluidIntervalSteps, ElementsAre(9));
         EXPECT_THAT(r.record.fluidIntervalWriteEvery, ElementsAre(4));
       }},
      {"Nonlinear Tolerance never reaches Tolerance",
       {"Nonlinear Tolerance = 1e-3"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.record.nonlinearTolerance, 1e-3);
         EXPECT_DOUBLE_EQ(r.solver.tolerance, 1e-15);
       }},
      {"a handled chain line skips the tail",
       {"Sizes = 1e-9 2e-9 GMRES = True"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.intervalDt, ElementsAre(1e-9, 2e-9));
         EXPECT_FALSE(r.solver.useGMRES);
       }},
      {"Mapped BFields goes on to the tail",
       {"Mapped BFields = missing.txt GMRES = True 40"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.solver.useGMRES);
         EXPECT_FALSE(r.record.mappedBFields);
         EXPECT_FALSE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("missing.txt"));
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
         EXPECT_TRUE(r.record.bodySources.empty());
         EXPECT_TRUE(r.transport.quantitiesPerBody);
         EXPECT_TRUE(r.transport.dosePerBody);
         EXPECT_TRUE(r.record.sourceKinds.empty());
       }},
      {"pass-on: Boundary lines of other kinds",
       {"QLT Boundary 4", "Vector Boundary X 2 = 1.5", "Field Import Boundary 3 = e.dat 1"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.boundaryKinds.empty());
         EXPECT_EQ(r.record.qltBoundaryIds.count(3), 1u);
         ASSERT_EQ(r.record.vectorBoundaryKindsX.size(), 1u);
         EXPECT_EQ(r.record.vectorBoundaryKindsX[0].at("Regular"), 1.5);
         EXPECT_EQ(r.record.fieldImportFiles.at(2), "e.dat");
       }},
      {"pass-on: PIC_Source_Hist is no source, Sheath_Density_Surface no fluid line",
       {"PIC_Source_Hist = 3 1", "Sheath_Density_Surface 2 = 1 5e10"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.sourceKinds.empty());
         EXPECT_TRUE(r.Logged("PIC Source History Weights 0.75 0.25"));
         EXPECT_EQ(r.record.sheathDensityTables.at(2).size(), 1u);
         EXPECT_FALSE(r.record.callFileError);
       }},
      {"PIC_Body and Fluid_Body are reached through Body",
       {"PIC_Body 1 = Replace 1 0.5", "1 Fluid_Body = b 2 3 4 5 6 7"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.bodySources.empty());
         EXPECT_THAT(r.record.picBodyModes, ElementsAre(1));
         ASSERT_EQ(r.record.fluidBodies[0].size(), 1u);
         EXPECT_EQ(r.record.fluidBodies[0][0][5], 7);
       },
       FluidComponents(1)},
      {"misspelt keyword changes nothing and prints nothing",
       {"Tolerence = 1e-3", "MaxIter=10"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.solver.tolerance, 1e-15);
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
  EXPECT_EQ(r.solver.polynomialOrder, 4);
  EXPECT_DOUBLE_EQ(r.solver.tolerance, 1e-6);
}

TEST_F(CaseReaderTest, CrLfFileReadsLikeLfFile) {
  File("t.dat", "0 1\r\nx\r\n10 5\r\n");
  File("crlf.call", "Boundary 1 = t.dat\r\nIntervals = 100 200\r\nHDF5 = 4\r\n");
  File("lf.call", "Boundary 1 = t.dat\nIntervals = 100 200\nHDF5 = 4\n");
  const CaseRun crlf = ReadFile("crlf.call");
  const CaseRun lf = ReadFile("lf.call");
  for (const CaseRun* r : {&crlf, &lf}) {
    EXPECT_FALSE(r->record.callFileError);
    ASSERT_EQ(r->record.boundaryKinds.size(), 1u);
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
  File("durava_nodal.conductor", "12\n\n40 x\n");
  bool picLogic = false;
  const CaseRun run =
      ReadFile("durava.call", [&](CaseRun& r) { r.context.picLogic = [&] { picLogic = true; }; });
  EXPECT_TRUE(run.record.callFileError);
  EXPECT_EQ(run.log.rfind("Error opening durava.call\n", 0), 0u);
  EXPECT_TRUE(picLogic);
  EXPECT_EQ(run.record.nodalConductors, (std::unordered_set<int>{12, 40}));
  EXPECT_EQ(run.record.initialValueLists.size(), 6u);
}

TEST_F(CaseReaderTest, TableFiles) {
  File("t.dat", "0 1\nx\n10 5 99\n7\n");
  const CaseRun r = Read({"Boundary 1 = t.dat", "Boundary 2 = gone.dat", "Boundary 3 = 2"});
  EXPECT_EQ(r.record.boundaryTables[0], (TimeTable{{0, 1}, {10, 5}}));
  EXPECT_EQ(r.record.boundaryKinds[1].at("Regular"), 0.0);
  EXPECT_EQ(r.record.boundaryKinds[2].at("Regular"), 2.0);  // reading went on
  EXPECT_TRUE(r.record.callFileError);
  EXPECT_TRUE(r.Logged("\n" + Rule() +
                       "\nError opening boundary data file: gone.dat\ngone.dat does not exist (durava.call line 2)\n" +
                       Rule() + "\n\n"));
}

TEST_F(CaseReaderTest, WorkAfterTheLoop) {
  const LineCase cases[] = {
      {"fluid model off: cycles and component count cleared, rates off",
       {"Fluid Cycles = Coupled", "Import Fluid Rates = True 0.5 -2"},
       [](const CaseRun& r) {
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
         EXPECT_THAT(r.record.fluidIntervalSteps, ElementsAre(10));
         EXPECT_THAT(r.record.fluidIntervalDt, ElementsAre(1e-9));
         EXPECT_THAT(r.record.fluidIntervalWriteEvery, ElementsAre(2));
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
         EXPECT_TRUE(std::isfinite(r.record.fluidThermalAverage));
         EXPECT_FALSE(r.Logged("Problem in Thermal Averaging"));
       },
       FluidComponents(1)},
      {"an average out of range is replaced unless the fluid is static",
       {"1 Fluid Material x y 20 1e-6"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("Problem in Kinematic Averaging: 2.00e+01\nUsing default value of 1.0e-04"));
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
         EXPECT_EQ(r.record.picDragInterval, 5);
         EXPECT_FALSE(r.record.slpic);
         EXPECT_TRUE(r.pic.slpic);
       }},
      {"background summary and material echo",
       {"PIC_Background Bz = 1e-5", "Material 1 = 3.0 1e-14 0 0 0 1.0"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("PIC Background Fields: 0 0 0 0 0 1e-05"));
         EXPECT_TRUE(r.Logged(
             "Material Definition Interpreted 2.66e-11 1.00e-14 0.00e+00 0.00e+00 0.00e+00 1.26e-06"));
       }},
      {"background from a table only",
       {"PIC_Background Ex = nofile.dat"},
       [](const CaseRun& r) {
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
  EXPECT_THAT(calls, ElementsAre("1:2:a.dat", "3:1:b.dat"));
  EXPECT_TRUE(r.record.callFileError);  // the second import failed
  EXPECT_TRUE(r.Logged("\n" + Rule() + "\nField Import is On\n" + Rule() + "\n"));

  // With no importer the case cannot be run as written.
  const CaseRun none = Read({"Field Import x 4 = b.dat 2"});
  EXPECT_TRUE(none.record.callFileError);
}

}  // namespace
}  // namespace tarrow::test
