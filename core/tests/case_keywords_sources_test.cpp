// Source, body, boundary, material, circuit and background-field lines.
#include <tuple>
#include <vector>

#include "core/tests/case_reader_fixture.h"

namespace tarrow::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

BoundaryKind K(const char* key, double v) { return {{key, v}}; }
// The resolved conditions as (kind, value, table) triples.
std::vector<std::tuple<BoundaryType, double, int>> Conditions(const std::vector<BoundaryCondition>& c) {
  std::vector<std::tuple<BoundaryType, double, int>> out;
  for (const BoundaryCondition& x : c) out.emplace_back(x.type, x.value, x.table);
  return out;
}

TEST_F(CaseReaderTest, Sources) {
  File("s.dat", "x\n0 1\n10 5\n");
  const LineCase cases[] = {
      {"node-based constant with bodies; NodeBasedC reads the same",
       {"NodeBased = a b 2.5 3 3 4", "NodeBasedC = a b 1.0 7"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.sourceKinds[0], K("NodeBased", 2.5));
         EXPECT_EQ(r.record.sourceBodies[0], (std::unordered_set<int>{3, 4}));
         EXPECT_EQ(r.record.sourceBodies[1], (std::unordered_set<int>{7}));
         EXPECT_TRUE(r.record.sourceTables[0].empty());
         EXPECT_TRUE(r.record.nodeBasedSource && r.record.nodeBasedConstant);
         EXPECT_FALSE(r.record.nodeBasedFromFile);
       }},
      {"value sources from files, and a missing file",
       {"NodeBased = a b s.dat 1", "XVel = a b s.dat", "Heat = a b gone.dat"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.sourceKinds[0], K("NodeBFile", 0));
         EXPECT_EQ(r.record.sourceTables[0], (TimeTable{{0, 1}, {10, 5}}));
         EXPECT_TRUE(r.record.nodeBasedFromFile);
         EXPECT_EQ(r.record.sourceKinds[1], K("XVFile", 0));
         EXPECT_EQ(r.record.sourceKinds[2], K("Heat", 0));
         EXPECT_TRUE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("Error opening source data file: gone.dat"));
       }},
      {"analytic: number, table, text file",
       {"Analytic = a b 4", "Analytic = a b s.dat", "Analytic = a b f.txt"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.sourceKinds[0], K("Analytic", 4));
         EXPECT_EQ(r.record.sourceKinds[1], K("RegFile", 0));
         EXPECT_EQ(r.record.sourceKinds[2], K("TxtFile", 0));
         EXPECT_EQ(r.record.sourceTextFiles.at(2), "f.txt");
         EXPECT_TRUE(r.record.hasTextSource);
       }},
      {"analytic current: axes, and a bad axis",
       {"Analytic 5 Current a b 2.0 3", "Analytic 6 Current a b f.txt 1",
        "Analytic 7 Current a b 1.0 4"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.sourceKinds[0], K("CurrentZ", 2.0));
         EXPECT_EQ(r.record.sourceKinds[1], K("TxtCXFile", 0));
         EXPECT_EQ(r.record.sourceKinds[2], K("CurrentX", 0));
         EXPECT_THAT(r.record.currentSourceAxis,
                     UnorderedElementsAre(Pair(5, 3), Pair(6, 1), Pair(7, 4)));
         EXPECT_TRUE(r.record.hasTextCurrentSource);
         EXPECT_TRUE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("Error: Axis for Current Source"));
       }},
      {"barometric then nonlinear: the second is rejected, no case error",
       {"PIC_Barometric", "PIC_Nonlinear"},
       [](const CaseRun& r) {
         ASSERT_EQ(r.record.sourceKinds.size(), 1u);
         EXPECT_EQ(r.record.sourceKinds[0], K("PIC_Barometric", 1));
         EXPECT_FALSE(r.record.picNonlinear);
         EXPECT_TRUE(r.Logged("PIC_Nonlinear not allowed when PIC_Barometric is already defined."));
         EXPECT_FALSE(r.record.callFileError);
       }},
      {"flag sources, null fluid source, RF nonlinear scale",
       {"ParticlePIC", "Fluid_Source", "Fluid_Null", "RF_Nonlinear = a b 0.3 -2",
        "RF_Nonlinear = a b 0.3 4"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.particlePIC && r.record.fluidSource);
         EXPECT_EQ(r.record.sourceKinds[2], K("Fluid_Null", 0));
         EXPECT_EQ(r.record.sourceKinds[3], K("RF_Nonlinear", 1));
         EXPECT_DOUBLE_EQ(r.record.reductionScale, 4.0);
         EXPECT_EQ(r.record.sourceTables.size(), 5u);
         EXPECT_EQ(r.record.sourceBodies.size(), 5u);
       }},
      {"EM wave through a boundary, low frequency is an error",
       {"EMWAVE = a b 2 3 5.0 0.05 x 2"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.sourceKinds[0], K("EMWAVE", 5.0));
         EXPECT_FALSE(r.record.emWaveSource);
         EXPECT_EQ(r.record.emWaveBoundary, 2);
         EXPECT_TRUE(r.Logged("EM Wave Source 2 3 5 0.05\nEM Wave Boundary 2\n"));
         EXPECT_TRUE(r.Logged("Wave frequency error: 0.05"));
         EXPECT_TRUE(r.record.callFileError);
       }},
  };
  TD_RUN_CASES(cases);
}

TEST_F(CaseReaderTest, Bodies) {
  const LineCase cases[] = {
      {"body rows, current axis of a named source",
       {"Analytic 5 Current a b 2.0 3", "Body 1 = 0 1", "Body 2 =", "Body 3 = 0 2", "Body 4 = 2 1 5"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.bodySources,
                     ElementsAre(ElementsAre(0, 1), ElementsAre(1, 1), ElementsAre(0, 2),
                                 ElementsAre(2, 1, 5)));
         EXPECT_THAT(r.record.bodyCurrentAxis, UnorderedElementsAre(Pair(4, 3)));
       }},
      {"particle body replace with a special code",
       {"PIC_Body 1 = Replace 1 -1 -2 0.5 0.6 0.7"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.picBodyModes, ElementsAre(1));
         EXPECT_THAT(r.record.picBodyValues[0], ElementsAre(0.5, 0.6, 0.7));
         EXPECT_THAT(r.record.picBodySpecies[0], ElementsAre(1, -2, -9999));
         EXPECT_THAT(r.record.picBodySpecialMask[0], ElementsAre(0, 0, 1));
         EXPECT_THAT(r.record.picBodyHasSpecial, ElementsAre(1));
         EXPECT_TRUE(r.record.picBodySpecialAny);
       }},
      {"reflect with an odd count; no option reads the word as a number",
       {"PIC_Body 1 = Reflect 2 0 0.1 0.2 9", "PIC_Body 2 = 3 0.4"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.picBodyModes, ElementsAre(0, 0));
         EXPECT_THAT(r.record.picBodySpecies[0], ElementsAre(1, -2));
         EXPECT_THAT(r.record.picBodyValues[0], ElementsAre(0.1, 0.2));
         EXPECT_THAT(r.record.picBodySpecies[1], ElementsAre(1));
         EXPECT_THAT(r.record.picBodyValues[1], ElementsAre(0.4));
         EXPECT_TRUE(r.Logged("No Replace or Reflect Option Found for PIC_Body 2"));
         EXPECT_FALSE(r.record.picBodySpecialAny);
       }},
      {"fluid bodies, particle mass and charge, initial values",
       {"2 Fluid_Body = b 1 2 3 4 5 6", "2 Fluid_Body = b", "1 Fluid_Particle_Durava = -1",
        "InitTemp 1 = 300", "InitVz 1 = 2", "InitTemp 2 = 350"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.fluidBodies[1],
                     ElementsAre(ElementsAre(1, 2, 3, 4, 5, 6), ElementsAre(1, 1, 1, 1, 1, -1)));
         EXPECT_THAT(r.record.fluidParticleDurava, ElementsAre(-1, 0));
         EXPECT_THAT(r.record.fluidParticleMass, ElementsAre(5.1e-26, 5.1e-26));
         EXPECT_THAT(r.record.initialValueLists[0], ElementsAre(300, 350));
         EXPECT_THAT(r.record.initialValueLists[4], ElementsAre(2));
       },
       FluidComponents(2)},
  };
  TD_RUN_CASES(cases);
}

TEST_F(CaseReaderTest, FieldBoundaries) {
  File("b.dat", "0 0\n# c\n10 100\n");
  const LineCase cases[] = {
      {"kinds by line order; open current value rules",
       {"Boundary 1 = 0.0", "Boundary 2 = 5", "Boundary 7 = -3", "Boundary 4 = OpenCurrent",
        "Boundary 5 = OpenCurrent 0.02", "Boundary 6 = OpenCurrent 0", "Boundary 8 = OpenCurrent -5",
        "Boundary 9 = word"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.boundaryKinds,
                     ElementsAre(K("Regular", 0), K("Regular", 5), K("Regular", -3),
                                 K("OpenCurrent", 1e-4), K("OpenCurrent", 0.02),
                                 K("OpenCurrent", 0), K("OpenCurrent", 1e-4), K("Regular", 0)));
         EXPECT_EQ(r.record.boundaryTables.size(), 8u);
         using T = BoundaryType;
         EXPECT_THAT(Conditions(r.record.boundaryConditions),
                     ElementsAre(std::tuple(T::kRegular, 0.0, -1), std::tuple(T::kRegular, 5.0, -1),
                                 std::tuple(T::kRegular, -3.0, -1), std::tuple(T::kOpenCurrent, 1e-4, -1),
                                 std::tuple(T::kOpenCurrent, 0.02, -1), std::tuple(T::kOpenCurrent, 0.0, -1),
                                 std::tuple(T::kOpenCurrent, 1e-4, -1), std::tuple(T::kRegular, 0.0, -1)));
       }},
      {"surface kinds, null, table file",
       {"Boundary 1 = Surf_I_Durava", "Boundary 2 = SurfDurava", "Boundary 3 = Null",
        "Boundary 4 = b.dat", "Boundary 5 = Conductive"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.boundaryKinds,
                     ElementsAre(K("Surf_I_Durava", 0), K("SurfDurava", 0), K("Null", 0),
                                 K("BoundFile", 0), K("Regular", 0)));
         EXPECT_TRUE(r.record.surfDuravaBoundaries && r.record.independentSurfDuravaBoundaries);
         EXPECT_EQ(r.record.boundaryTables[3], (TimeTable{{0, 0}, {10, 100}}));
         // Resolved once after the reading: the table file's boundary points at its table.
         using T = BoundaryType;
         EXPECT_THAT(Conditions(r.record.boundaryConditions),
                     ElementsAre(std::tuple(T::kSurfIDurava, 0.0, -1), std::tuple(T::kSurfDurava, 0.0, -1),
                                 std::tuple(T::kNull, 0.0, -1), std::tuple(T::kBoundFile, 0.0, 3),
                                 std::tuple(T::kRegular, 0.0, -1)));
       }},
      {"conductive with the full-wave solver",
       {"Boundary 1 = Conductive"},
       [](const CaseRun& r) { EXPECT_EQ(r.record.boundaryKinds[0], K("Conductive", 0)); },
       [](CaseRun& run) { run.context.fullWave = true; }},
      {"vector boundaries: positions by number, a repeat moves the index",
       {"Vector Boundary Z 3 = Null x", "Vector Boundary Z 3 = 2.5", "Vector Boundary X 1 = b.dat"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.vectorBoundaryKindsZ, ElementsAre(K("Null", 0), K("Regular", 2.5)));
         EXPECT_THAT(r.record.vectorBoundaryIndexZ, UnorderedElementsAre(Pair(3, 2)));
         EXPECT_EQ(r.record.vectorBoundaryTablesZ.size(), 2u);
         EXPECT_EQ(r.record.vectorBoundaryKindsX[0], K("BoundFile", 0));
         EXPECT_TRUE(r.record.vectorBoundaryKindsY.empty());
       }},
      {"a vector boundary number that is not an integer is named; no line or kind is lost",
       {"Boundary A = SurfDurava", "Boundary 1.5 = 5", "Vector Boundary Y x = 2.5",
        "Vector Boundary Y 2.0 = Null"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("Error in durava.call line 3: the word \"x\" is not an integer"));
         EXPECT_TRUE(r.Logged("Error in durava.call line 4: the word \"2.0\" is not an integer"));
         EXPECT_FALSE(r.Logged("line 1:")) << "a field boundary's number identifies nothing";
         EXPECT_THAT(r.record.boundaryKinds, ElementsAre(K("SurfDurava", 0), K("Regular", 5)));
         EXPECT_TRUE(r.record.surfDuravaBoundaries);
         EXPECT_THAT(r.record.vectorBoundaryKindsY, ElementsAre(K("Regular", 2.5), K("Null", 0)));
         EXPECT_TRUE(r.record.callFileError);
       }},
      {"coupled surfaces and imports",
       {"Field Import x 4 = e.dat 2", "Field Import x 4 = f.dat 3", "Field Import x 0 = g.dat 1",
        "Kinetic Surface 3 = Pyrolan_A", "Kinetic Surface x = M", "QLT Boundary 0",
        "QLT Boundary 2"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.fieldImportIds, UnorderedElementsAre(3));
         EXPECT_EQ(r.record.fieldImportFiles.at(3), "f.dat");
         EXPECT_EQ(r.record.fieldImportComponents.at(3), 2);
         EXPECT_EQ(r.record.kineticSurfaceModels.at(2), "Pyrolan_A");
         EXPECT_EQ(r.record.kineticSurfaceModels.at(-1), "M");
         EXPECT_TRUE(r.record.kineticSurfaces);
         EXPECT_THAT(r.record.qltBoundaryIds, UnorderedElementsAre(1));
         EXPECT_TRUE(r.record.boundaryKinds.empty());
       },
       [](CaseRun& run) { run.context.importField = [](int, int, const std::string&) { return true; }; }},
  };
  TD_RUN_CASES(cases);
}

TEST_F(CaseReaderTest, FluidBoundaries) {
  const LineCase cases[] = {
      {"temperature lines per component",
       {"1 Temperature x y 300", "1 Temperature x y 350", "2 Temperature x y Null"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.fluidBoundaryKinds[0][0],
                     ElementsAre(K("Regular", 300), K("Regular", 350)));
         EXPECT_THAT(r.record.fluidBoundaryKinds[0][1], ElementsAre(K("Null", 0)));
         EXPECT_EQ(r.record.fluidBoundaryTables[0][0].size(), 2u);
       }},
      {"density words, pressure markers, null fractions",
       {"1 Density x y Pressure_In DFlux 2e15", "1 Density x y DFlux 2e15",
        "1 Density x y DFlux", "1 Density x y Null 0.25", "1 Density x y Null 1.0",
        "1 Density x y Pressure_Out 1e14", "1 Density x y EFlux", "1 Density x y DOpen"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.fluidBoundaryKinds[1][0],
                     ElementsAre(K("DFlux", 2e15), K("DFlux", 2e15), K("DFlux", -1),
                                 K("Null", 0.25), K("Null", 0), K("Regular", 1e14),
                                 K("EFlux", 0), K("DOpen", 0)));
         EXPECT_THAT(r.record.fluidPressureMarkers[0], ElementsAre(1, 0, 0, 0, 0, -1, 0, 0));
         EXPECT_TRUE(r.record.electronFluxBoundaries);
       }},
      {"velocity index per component; Normal only on X",
       {"2 Velocity Boundary X 4 = 1", "2 Velocity Boundary X 7 = 2", "2 Velocity Boundary X 5 = Normal",
        "2 Velocity Boundary Y 5 = Normal", "2 Velocity Boundary X 5 = 3"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.velocityBoundaryIndexX[1],
                     UnorderedElementsAre(Pair(4, 1), Pair(7, 2), Pair(5, 4)));
         EXPECT_EQ(r.record.fluidBoundaryKinds[2][1][2], K("Normal", 0));
         EXPECT_EQ(r.record.fluidBoundaryKinds[3][1][0], K("Regular", 0));
         EXPECT_TRUE(r.record.normalVelocityBoundaries);
       }},
      {"missing fluid boundary table",
       {"1 Temperature x y gone.dat"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.fluidBoundaryKinds[0][0][0], K("Regular", 0));
         EXPECT_TRUE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("Error opening boundary data file: gone.dat"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(Read(c.lines, FluidComponents(2)));
  }
}

TEST_F(CaseReaderTest, Materials) {
  const LineCase cases[] = {
      {"relative permittivity and permeability converted; presets kept",
       {"Material 1 = 3.0 1e-14 0 0 0 1.0", "Material 2 = 2.0e-11 1 0 0 0 0.0005",
        "Material 3 = 1 2 3 4 5", "Material 4 = 1 x 3"},
       [](const CaseRun& r) {
         const auto& m = r.record.materialDefinitions;
         ASSERT_EQ(m.size(), 4u);
         EXPECT_THAT(m[0], ElementsAre(3.0 * 8.8541878128e-12, 1e-14, 0, 0, 0, 1.25663706212e-06,
                                       5e5, 50));
         EXPECT_DOUBLE_EQ(m[1][0], 2.0e-11);
         EXPECT_DOUBLE_EQ(m[1][5], 0.0005);
         EXPECT_DOUBLE_EQ(m[2][5], 1.25663706212e-06);
         EXPECT_THAT(m[3], ElementsAre(8.8541878128e-12, 0, 0, 0, 0, 1.25663706212e-06, 5e5, 50));
       },
       [](CaseRun& run) {
         run.context.channelConductivity = 5e5;
         run.context.postArcConductivity = 50;
       }},
      {"fluid material defaults",
       {"2 Fluid Material x y"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.fluidMaterials[1], ElementsAre(ElementsAre(1e-5, 1e-6)));
       },
       FluidComponents(2)},
  };
  TD_RUN_CASES(cases);
}

TEST_F(CaseReaderTest, CircuitBoundaries) {
  File("in1.dat", "0 1\n# c\n1e-6 2\n");
  const LineCase cases[] = {
      {"one input, one output probe: potential tag",
       {"Boundary 1 = 0", "Boundary 3 x circuit.cir V1 v(out)"},
       [](const CaseRun& r) {
         ASSERT_EQ(r.record.circuitDefinitions.size(), 1u);
         EXPECT_THAT(r.record.circuitDefinitions[0],
                     ElementsAre("circuit.cir", "V1", "v(out)", "Null", "Null", "Null", "Null"));
         EXPECT_EQ(r.record.boundaryKinds[1], K("Circuit", 0));
         EXPECT_EQ(r.record.boundaryTables.size(), 2u);
         EXPECT_TRUE(r.record.circuitModel);
         EXPECT_FALSE(r.record.ngSpiceTypePresent);
         EXPECT_TRUE(r.Logged(Rule() +
                              "\nCircuit Model: circuit.cir V1 v(out) Null Null Null Null\n" +
                              Rule() + "\n\n"));
       }},
      {"second probe names a source tag; input table read; a probe containing Null is absent",
       {"Boundary 1 x a.cir V1 p1 V2 p2 in1.dat Null", "Boundary 2 x a.cir V1 p1 V2 myNullProbe"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.boundaryKinds[0], K("NGSpiceType", 0));
         EXPECT_EQ(r.record.boundaryKinds[1], K("Circuit", 0));
         EXPECT_THAT(r.record.ngSpiceTypeBoundaries, UnorderedElementsAre(0));
         EXPECT_EQ(r.record.circuitInput1Tables[0], (TimeTable{{0, 1}, {1e-6, 2}}));
         EXPECT_EQ(r.record.circuitInput1Tables.size(), 2u);
         EXPECT_EQ(r.record.circuitInput2Tables.size(), 2u);
       }},
      {"missing input table fails the case",
       {"Boundary 1 x a.cir V1 p1 V2 p2 gone.dat"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("Error opening boundary data file: gone.dat"));
       }},
      {"coupling factors only inside [0, 1)",
       {"Circuit_Beta = 0.5 2", "Circuit_Beta = 0 1"},
       [](const CaseRun& r) { EXPECT_THAT(r.record.circuitBeta, ElementsAre(0.0, 1.0)); }},
      {"a netlist name holding Null is a null boundary",
       {"Boundary 1 x Nullnet.cir"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.boundaryKinds[0], K("Null", 0));
         EXPECT_TRUE(r.record.circuitDefinitions.empty());
       }},
  };
  TD_RUN_CASES(cases);
}

TEST_F(CaseReaderTest, BackgroundFields) {
  File("bz.dat", "0 1\n1 2\n");
  File("map.txt", "header line\n0 0 0 1 2 3\n\n0 0 0 4 5 -1e30\n");
  const LineCase cases[] = {
      {"zero component leaves the field off",
       {"PIC_Background Bz = 0", "PIC_Background FEM = True"},
       [](const CaseRun& r) { EXPECT_FALSE(r.record.backgroundField); }},
      {"component values and tables",
       {"PIC_Background Bz = 1e-5", "PIC_Background Ex = bz.dat", "PIC_Background Ex = bz.dat"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.backgroundField);
         EXPECT_DOUBLE_EQ(r.record.backgroundFieldValues[5], 1e-5);
         EXPECT_EQ(r.record.backgroundFieldTables[0].size(), 4u);
       }},
      {"a mapped field row with a missing-value component is left out",
       {"Mapped BFields = map.txt"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.mappedBFields);
         EXPECT_THAT(r.record.mappedBFieldRows, ElementsAre(ElementsAre(1, 2, 3)));
       }},
  };
  TD_RUN_CASES(cases);
}

}  // namespace
}  // namespace tarrow::test
