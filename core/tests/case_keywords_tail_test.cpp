// Tail keyword families: sheath and emitting surfaces, particle-model
// options, solver/output/mesh/transport options.
#include "core/tests/case_reader_fixture.h"

namespace tarrow::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

TEST_F(CaseReaderTest, SheathAndEmittingSurfaces) {
  File("j.dat", "0 5\n1 6\n");
  const LineCase cases[] = {
      {"sheath emission surfaces",
       {"Sheath_Thermionic_Surface 4 = 2.5 2000 0", "Sheath_FieldEmission_Surface 2 ="},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.sheathThermionicSurfaces.at(4),
                     ElementsAre(2.5, 2000 / kKelvinPerEV, 2.5));
         EXPECT_THAT(r.record.sheathFieldEmissionSurfaces.at(2), ElementsAre(4.5, 4.5));
       }},
      {"sheath density: default density and parameters",
       {"Sheath_Density_Surface 3 = 2", "Sheath_Density_Surface 3 = 2 j.dat 1"},
       [](const CaseRun& r) {
         const auto& t = r.record.sheathDensityTables.at(3);
         EXPECT_EQ(t[0], (TimeTable{{0, 1e11}}));
         EXPECT_EQ(t[1], (TimeTable{{0, 5}, {1, 6}}));
         EXPECT_THAT(r.record.sheathDensityParams.at(3)[1], ElementsAre(1, -1.1e10, -1.1e10));
         EXPECT_EQ(r.record.sheathDensityIndex.at(3).at(2), 1);
       }},
      {"loss surfaces: a probability above 1 refused, a species out of range reported, neither stored",
       {"PIC_Loss_Surface 3 = 2 0.4", "PIC_Loss_Surface 3 = 2 1.5", "PIC_Loss_Surface 3 = 3 0.4"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.lossSurfacesOn);
         ASSERT_GE(r.record.lossSurfaces.size(), 2u);
         EXPECT_THAT(r.record.lossSurfaces[1], UnorderedElementsAre(Pair(2, 0.4)));
         EXPECT_TRUE(r.Logged("PIC_Loss_Surface probability 1.5 is not in [0, 1] (durava.call line 2)"));
         EXPECT_TRUE(r.Logged("Problem with PIC Loss Surface\n3 3 0.4"));
         EXPECT_TRUE(r.record.callFileError);
       },
       // "environmentsP.dat" gave two species but the per-species list is unsized.
       [](CaseRun& run) { run.context.environmentCount = 2; }},
      {"sheath model cells clamped",
       {"PIC Sheath Model 2 = 5 3", "PIC Sheath Model 4 = 5000 1"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.picSheathModel);
         EXPECT_THAT(r.record.sheathModelSurfaces,
                     UnorderedElementsAre(Pair(1u, Pair(20u, 3u)), Pair(3u, Pair(1000u, 1u))));
         EXPECT_TRUE(r.Logged("PIC Sheath Model\nSurface: 2\nInputs: 20 3"));
       }},
      {"SEY and space-charge-limited surfaces",
       {"PIC_SEY_Surface 2 = 3", "PIC_SCL_Current_Surface 5 = 1 j.dat 7 2"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.seySurfaces, UnorderedElementsAre(Pair(2, 3)));
         const auto& s = r.record.sclSurfaces.at(5);
         EXPECT_EQ(s.first, 1);
         EXPECT_EQ(s.second, 2);
         EXPECT_DOUBLE_EQ(s.firstValue, 1000.0);
         EXPECT_DOUBLE_EQ(s.secondValue, 7.0);
         EXPECT_EQ(r.record.sclFirstTables.at(5).size(), 2u);
         EXPECT_TRUE(r.record.picEmissionSurfaces);
       }},
      {"rough surfaces: surface 0 ignored, second value only when positive",
       {"RoughSurface 0 = 0.5 0.5", "RoughSurface 3 = 0.1 -1", "RoughSurface 4 = 0.2 0.3"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.roughSurfaceIndices, ElementsAre(2, 3));
         EXPECT_THAT(r.record.roughSurfaceValues, ElementsAre(0.1, 0.2));
         EXPECT_THAT(r.record.roughSecondValues, ElementsAre(0.3));
         EXPECT_TRUE(r.Logged("Roughing Surface 3 0.1\n"));
       }},
  };
  TD_RUN_CASES(cases);
}

TEST_F(CaseReaderTest, ParticleModelOptions) {
  const LineCase cases[] = {
      {"isotropy and temperature width clamped",
       {"PIC_Isotropy = 0", "PIC_Temp_Width = 5"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.record.picIsotropy, 0.001);
         EXPECT_TRUE(r.Logged("PIC Isotropy Set 0.001"));
         EXPECT_DOUBLE_EQ(r.record.picTempWidth, 0.99);
       }},
      {"isotropy above one, width below its floor",
       {"PIC_Isotropy = 3", "PIC_Temp_Width = 0.01"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.record.picIsotropy, 0.999);
         EXPECT_DOUBLE_EQ(r.record.picTempWidth, 0.1);
       }},
      {"fixed step: = False ignored, 0 raised to the floor",
       {"PIC_Fixed_DT = False", "SLPIC_Fixed_Vel = False"},
       [](const CaseRun& r) { EXPECT_FALSE(r.record.picFixedDt || r.record.slpicFixedVel); }},
      {"fixed step value",
       {"PIC_Fixed_DT = 0", "SLPIC_Fixed_Vel = 3e5"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.picFixedDt);
         EXPECT_DOUBLE_EQ(r.record.picFixedDtValue, 1e-15);
         EXPECT_DOUBLE_EQ(r.record.slpicFixedVelValue, 3e5);
       }},
      {"track-out counts at least 1; defaults without integers",
       {"PIC_Track_Out = True 0 50"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.picTrackOutCounts, ElementsAre(1, 50));
         EXPECT_TRUE(r.Logged("PIC_Track_Out: 1 50"));
       }},
      {"track-out defaults",
       {"PIC_Track_Out = True"},
       [](const CaseRun& r) { EXPECT_THAT(r.record.picTrackOutCounts, ElementsAre(10, 1000)); }},
      {"ECSim smoothing picks the first and last positive numbers",
       {"PIC_Plasma Model = ECSim Smoothing 0.5 -1 0.25 0.75 Diagnostic"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.ecsimModel && r.record.plasmaDiagnostic);
         EXPECT_TRUE(r.field.moverFieldSet);
         EXPECT_EQ(r.record.ecsimSmoothingLine.number, 1);
         EXPECT_DOUBLE_EQ(r.field.smoothingFactorA, 0.5);
         EXPECT_DOUBLE_EQ(r.field.smoothingFactorB, 0.75);
         EXPECT_TRUE(r.Logged("\nECSim Smoothing: 0.5 0.75\n\n"));
         EXPECT_TRUE(r.Logged("ECSim PIC Model"));
       }},
      {"ECSim scalar init; CCLF; smoothing kernel only 2",
       {"PIC_Plasma Model = ECSim ScalarInit", "PIC_Plasma Model = CCLF",
        "ECSim_Smoothing_Kernel = 3"},
       [](const CaseRun& r) {
         EXPECT_FALSE(r.record.ecsimFullInit);
         EXPECT_TRUE(r.record.cclfModel);
         EXPECT_FALSE(r.record.plasmaDiagnostic);
         EXPECT_EQ(r.field.efieldVariant, 1);
         EXPECT_TRUE(r.Logged("ECSim Smoothing Kernel: 1"));
       }},
      {"EEDF set only when the range is sound",
       {"EEDF_Plot = x 10 1 5 1 2 3"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.eedfPlot);
         EXPECT_TRUE(r.record.eedfPlotSet.empty());
       }},
      {"EEDF set filled",
       {"EEDF_Plot = x 1 10 5 4 2 4"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.eedfPlotSet, ElementsAre(2, 4));
         EXPECT_EQ(r.record.eedfBins, 5);
         EXPECT_TRUE(r.Logged("EEDF Plot Indicated"));
       }},
      {"switches and counts",
       {"PIC_Max_Iterations = 40", "PIC_Injection_Number = 7", "PIC_Recombination = Linear",
        "QuadraticBasis = True", "PIC_Particle_Scatter = False", "PIC_Renormalize = False",
        "Deterministic = True", "PIC_Hybrid = True", "PIC_Drift_Velocity = True",
        "VUZUvorizTracking = True"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.picMaxIterations, 40);
         EXPECT_EQ(r.record.picInjectionNumber, 7);
         EXPECT_EQ(r.record.picRecombination, 0);
         EXPECT_TRUE(r.record.quadraticBasis && kTetAll);
         EXPECT_FALSE(r.record.picParticleScatter || r.record.picRenormalize);
         EXPECT_TRUE(r.record.deterministicRun && r.record.picHybrid && r.record.picDriftVelocity &&
                     r.record.vuzUvorizTracking);
         EXPECT_TRUE(r.Logged("\n" + Rule() + "\nDeterministic Simulation\n" + Rule() + "\n\n"));
       }},
  };
  kTetAll = false;
  TD_RUN_CASES(cases);
  kTetAll = false;
}

TEST_F(CaseReaderTest, SolverOutputMeshTransportOptions) {
  File("motion.dat", "x\n1 0 0 0.1\n0 1 1 1\n2 0 0 0.2\n");
  File("still.dat", "0 1 1 1\n");
  const LineCase cases[] = {
      {"GMRES restart only above 10",
       {"GMRES = True 5"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.solver.useGMRES);
         EXPECT_EQ(r.solver.gmresRestart, 100);
       }},
      {"GMRES restart set", {"GMRES = True 40"},
       [](const CaseRun& r) { EXPECT_EQ(r.solver.gmresRestart, 40); }},
      {"HDF5 levels and per-rank output",
       {"HDF5 = 4", "HDF5Parallel = 6"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.hdf5Serial && r.record.hdf5Parallel);
         EXPECT_EQ(r.record.hdf5DeflateLevel, 6);
       }},
      {"HDF5 turned off in words does not switch it on",
       {"HDF5 = False", "HDF5Parallel = off", "HDF5 = No"},
       [](const CaseRun& r) {
         EXPECT_FALSE(r.record.hdf5Serial || r.record.hdf5Parallel);
         EXPECT_FALSE(r.record.callFileError);
       }},
      {"HDF5 words that say on are level 0, in any case of letters",
       {"HDF5 = 4", "HDF5 = True", "HDF5Parallel = yes", "HDF5Parallel = ON"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.hdf5Serial && r.record.hdf5Parallel);
         EXPECT_EQ(r.record.hdf5DeflateLevel, 0);
         EXPECT_FALSE(r.record.callFileError);
       }},
      {"HDF5 word that says off turns earlier output off and keeps the level",
       {"HDF5 = 4", "HDF5Parallel = 5", "HDF5 = Off", "HDF5Parallel = NO"},
       [](const CaseRun& r) {
         EXPECT_FALSE(r.record.hdf5Serial || r.record.hdf5Parallel);
         EXPECT_EQ(r.record.hdf5DeflateLevel, 5);
         EXPECT_FALSE(r.record.callFileError);
       }},
      {"HDF5 with any other word stops naming the line and the word",
       {"HDF5 = Maybe"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.callFileError);
         EXPECT_FALSE(r.record.hdf5Serial);
         EXPECT_TRUE(r.Logged("line 1: the word \"Maybe\" is not"));
         EXPECT_NE(r.record.firstCaseError.find("HDF5 = Maybe"), std::string::npos) << r.record.firstCaseError;
       }},
      {"HDF5 level outside 0 to 9 is an error of the case",
       {"HDF5 = 12"},
       [](const CaseRun& r) {
         EXPECT_FALSE(r.record.hdf5Serial);
         EXPECT_TRUE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("Incorrect HDF5 deflate level 12"));
         // The console's block carries the reason, not only the line.
         EXPECT_NE(r.record.firstCaseError.find("(0 to 9)"), std::string::npos) << r.record.firstCaseError;
       }},
      {"mesh motion rows with a positive first number; moving bodies 0-based",
       {"Mesh_Motion = motion.dat 3 7"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.meshMotionBoundaries, ElementsAre(2, 6));
         EXPECT_EQ(r.record.meshMotionRows.size(), 2u);
         EXPECT_TRUE(r.record.meshMotion);
         EXPECT_TRUE(r.Logged("Mesh Motion is Turned On"));
       }},
      {"mesh motion file without motion rows leaves it off silently",
       {"Mesh_Motion = still.dat 3"},
       [](const CaseRun& r) {
         EXPECT_FALSE(r.record.meshMotion);
         EXPECT_EQ(r.log, "");
       }},
      {"missing mesh motion file is logged with its name, not a case error",
       {"Mesh_Motion = gone.dat 3"},
       [](const CaseRun& r) {
         EXPECT_FALSE(r.record.meshMotion);
         EXPECT_FALSE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("Error opening gone.dat"));
       }},
      {"values and switches",
       {"DC_Bias = 2.5", "Convective Bias = 3", "Lambda Exclusions = 4 4 9",
        "Asymptotic Initial Potentials = True", "Ohm = Scalar", "MeshDeformation = True",
        "ArcReset", "ReverseBoundaries = True", "Minimal File Writing = True",
        "Fluid File Write = Iterations", "Bulk Sheath Model = True"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.record.dcBias, 2.5);
         EXPECT_TRUE(r.Logged("Direct Current Bias 2.5"));
         EXPECT_TRUE(r.Logged("Fluid Solver: Convective Bias 3"));
         EXPECT_EQ(r.record.lambdaExclusions, (std::unordered_set<int>{4, 9}));
         EXPECT_FALSE(r.record.standardInitialPotentials || r.field.tensorOhm);
         EXPECT_TRUE(r.record.meshDeformation && r.record.arcReset && r.record.reverseBoundaries &&
                     r.record.minimalFileWriting && r.record.fluidFileWriteIterations &&
                     r.record.bulkSheathModel);
       }},
  };
  TD_RUN_CASES(cases);

  // Output for the other post-processor keeps the level but not the switch.
  kElmerOut = true;
  const CaseRun r = Read({"HDF5 = 4"});
  kElmerOut = false;
  EXPECT_FALSE(r.record.hdf5Serial);
  EXPECT_EQ(r.record.hdf5DeflateLevel, 4);

  kTransportDisableTracking = false;
  Read({"Disable_Transport_Track_Mapping = True"});
  EXPECT_TRUE(kTransportDisableTracking);
  kTransportDisableTracking = false;
}

}  // namespace
}  // namespace tarrow::test
