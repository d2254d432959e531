// Chain keyword families: tokens in, members and log lines out.
#include "core/tests/case_reader_fixture.h"

namespace tarrow::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

constexpr double kEv = kKelvinPerEV;

TEST_F(CaseReaderTest, ParticleSurfaces) {
  File("temp.dat", "0 1160.4525\n10 2320.905\n");
  File("dens.dat", "0 1e10\n5 2e10\n");
  const LineCase cases[] = {
      {"thermionic constant temperature, energy from work function",
       {"PIC_Thermionic_Surface 3 = 4.0 2000"},
       [](const CaseRun& r) {
         const auto& s = r.record.thermionicSurfaces.at(3);
         EXPECT_DOUBLE_EQ(s[0], 4.0);
         EXPECT_DOUBLE_EQ(s[1], 2000 / kEv);
         EXPECT_DOUBLE_EQ(s[2], 4.0);
         EXPECT_TRUE(r.record.picEmissionSurfaces);
       }},
      {"thermionic table in kelvin, then a constant keeps the table",
       {"PIC_Thermionic_Surface 3 = 4.0 temp.dat 1.5", "PIC_Thermionic_Surface 3 = 5.0 1000"},
       [](const CaseRun& r) {
         const auto& t = r.record.thermionicTables.at(3);
         ASSERT_EQ(t.size(), 2u);
         EXPECT_DOUBLE_EQ(t[0][1], 1160.4525 / kEv);
         EXPECT_DOUBLE_EQ(t[1][1], 2320.905 / kEv);
         EXPECT_DOUBLE_EQ(r.record.thermionicSurfaces.at(3)[1], 1000 / kEv);
       }},
      {"thermionic table missing: constant 1500 K stays, case error",
       {"PIC_Thermionic_Surface 2 = 4.0 none.dat"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.record.thermionicSurfaces.at(2)[1], 1500 / kEv);
         EXPECT_TRUE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("Error opening source data file: none.dat"));
       }},
      {"threshold and field emission defaults",
       {"PIC_Thermionic_Threshold = 500", "PIC_FieldEmission_Surface 5 ="},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.record.thermionicThreshold, 500.0);
         EXPECT_THAT(r.record.fieldEmissionSurfaces.at(5), ElementsAre(4.5, 4.5));
       }},
      {"density surfaces: index points at the newest line, kinds, constant and table",
       {"PIC_Density_Surface 2 = 1 5e10", "PIC_Density_Surface 2 = 1 dens.dat 1 2 3",
        "PIC_MDensity_Surface 2 = 3"},
       [](const CaseRun& r) {
         const auto& t = r.record.densitySurfaceTables.at(2);
         ASSERT_EQ(t.size(), 3u);
         EXPECT_EQ(t[0], (TimeTable{{0, 5e10}}));
         EXPECT_EQ(t[1], (TimeTable{{0, 1e10}, {5, 2e10}}));
         EXPECT_EQ(t[2], (TimeTable{{0, 1e11}}));  // no value word: 1e11
         EXPECT_EQ(r.record.densitySurfaceIndex.at(2).at(1), 1);
         EXPECT_THAT(r.record.densitySurfaceParams.at(2)[0], ElementsAre(0, 0, -1e10));
         EXPECT_THAT(r.record.densitySurfaceParams.at(2)[1], ElementsAre(1, 2, 3));
         EXPECT_TRUE(r.record.densitySurfaceKind.at(2).at(1));
         EXPECT_FALSE(r.record.densitySurfaceKind.at(2).at(3));
         EXPECT_TRUE(r.record.densitySurfaceSpecies.at(3));
       }},
      {"open surfaces: species 1, zero fraction ignored; fraction clamped",
       {"PIC_Open_Surface 4 = 1 0.5", "PIC_Open_Surface 4 = 2 0", "PIC_Open_Surface 4 = 2 1.7",
        "PIC_Open_Surface 5 = 4 0.5"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.openSurfaces);
         EXPECT_TRUE(r.record.openSurfaceFractions[0].empty());
         EXPECT_THAT(r.record.openSurfaceFractions[1], UnorderedElementsAre(Pair(3, 1.0)));
         EXPECT_TRUE(r.record.openSurfaceFractions[2].empty());
       },
       [](CaseRun& run) { run.record.openSurfaceFractions.resize(3); }},
  };
  TD_RUN_CASES(cases);
}

TEST_F(CaseReaderTest, Schedules) {
  const LineCase cases[] = {
      {"lists grow across lines",
       {"Intervals = 100 200 300", "Intervals = 50", "Sizes = 1e-9 2e-9", "Output = 10 7",
        "FluidStep = 1e-8"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.intervalSteps, ElementsAre(100, 200, 300, 50));
         EXPECT_THAT(r.record.intervalDt, ElementsAre(1e-9, 2e-9));
         EXPECT_THAT(r.record.intervalWriteEvery, ElementsAre(10, 7));
         EXPECT_THAT(r.record.fluidIntervalDt, ElementsAre(1e-8));
         EXPECT_FALSE(r.record.callFileError);
       }},
      {"SurfaceSync adds one 250-step interval",
       {"Intervals SurfaceSync = 7 8"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.surfaceSync);
         EXPECT_THAT(r.record.intervalSteps, ElementsAre(250));
       }},
      {"override and couple times echoed, missing number keeps the value",
       {"QuilletOverride = True", "OverrideTime = 2.5", "PICCoupleTime ="},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.quilletOverride);
         EXPECT_TRUE(r.Logged("\n" + Rule() + "\nQuillet Override\n" + Rule() + "\n\n"));
         EXPECT_DOUBLE_EQ(r.record.overrideEndTime, 2.5);
         EXPECT_TRUE(r.Logged(Rule() + "\nOverride End Time 2.5\n" + Rule() + "\n\n"));
         EXPECT_DOUBLE_EQ(r.record.picCoupleEndTime, -1.0);
       }},
  };
  TD_RUN_CASES(cases);

  kQuilletScalarIn = kQuilletScalarOut = kQuilletVectorIn = kQuilletVectorOut = false;
  Read({"QuilletScalarIn = True"});
  EXPECT_TRUE(kQuilletScalarIn);
  EXPECT_FALSE(kQuilletScalarOut || kQuilletVectorIn || kQuilletVectorOut);
  kQuilletScalarIn = false;
}

TEST_F(CaseReaderTest, FluidSettings) {
  const LineCase cases[] = {
      {"moderated step only when positive",
       {"Fluid Stabilized = Moderate", "Fluid Stabilized = Moderate 0"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.record.fluidModeratedDt, -1.0);
         EXPECT_FALSE(r.Logged("Fluid Moderated dt"));
       }},
      {"moderated step set and echoed",
       {"Fluid Stabilized = Moderate 1e-10"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.record.fluidModeratedDt, 1e-10);
         EXPECT_TRUE(r.Logged("Fluid Moderated dt: 1e-10"));
       }},
      {"import rates only with = True",
       {"Import Fluid Rates = False 0.5 -2"},
       [](const CaseRun& r) { EXPECT_FALSE(r.record.importFluidRates); }},
      {"import rates on (particle model keeps them after the loop)",
       {"Import Fluid Rates = True 0.5 -2"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.importFluidRates);
         EXPECT_TRUE(r.Logged("Solver: Import Rates"));
       },
       [](CaseRun& run) { run.context.picEnabled = true; }},
      {"rate preprocess: default count, zero ignored",
       {"Rate Preprocess = True", "Rate Preprocess = True 0"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.ratePreprocess);
         EXPECT_EQ(r.record.ratePreprocessCount, 10000);
       }},
      {"values and switches",
       {"Fluid Cycle Time = 2e-6", "Fluid_Max_Iterations = 12", "Nonlinear Iterations = 4",
        "Stabilize Momentum Transfer = True 3", "PressureGrad = True", "Compressible = True",
        "FluidTrackConserved = True", "Fluid Cycles = True", "Strict Cycles = True"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.record.fluidCycleTime, 2e-6);
         EXPECT_EQ(r.record.fluidMaxIterations, 12);
         EXPECT_EQ(r.record.nonlinearIterations, 4);
         EXPECT_TRUE(r.fluid.stabilizeMomentumTransfer);
         EXPECT_TRUE(r.record.pressureGradient && r.record.compressibleFluid);
         EXPECT_TRUE(r.record.fluidTrackConserved && r.record.fluidCycles && r.record.strictCycles);
         EXPECT_TRUE(r.Logged(Rule() + "\nFluid Solver: Pressure Gradient is On\n" + Rule()));
       }},
  };
  TD_RUN_CASES(cases);
}

TEST_F(CaseReaderTest, SolverAndAdaptation) {
  const LineCase cases[] = {
      {"tolerance floor; polynomial and iteration limit",
       {"Tolerance = 1e-20", "Polynomial = 4", "MaxIter = 40"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.solver.tolerance, 1e-15);
         EXPECT_EQ(r.solver.polynomialOrder, 4);
         EXPECT_EQ(r.solver.maxIter, 40);
       }},
      {"tolerance kept; minimum volume only positive",
       {"Tolerance = 1e-8", "MinVolVal = -3", "MinVol = True", "Lumped = True"},
       [](const CaseRun& r) {
         EXPECT_DOUBLE_EQ(r.solver.tolerance, 1e-8);
         EXPECT_DOUBLE_EQ(r.record.minVolumeValue, 1e-15);
         EXPECT_TRUE(r.record.minVolume && r.record.lumpedMatrices);
       }},
      {"precondition False switches it off",
       {"Precondition = False"},
       [](const CaseRun& r) { EXPECT_FALSE(r.solver.jacobiPreconditioner); }},
      {"adaptive layers, positions by boundary index",
       {"AdaptMesh = True 2e-5 3 4 7"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.adaptiveMesh);
         EXPECT_FALSE(r.record.adaptiveStackUp);
         EXPECT_DOUBLE_EQ(r.record.adaptiveLayerLength, 2e-5);
         EXPECT_EQ(r.record.adaptiveLayerCount, 3);
         EXPECT_THAT(r.record.adaptiveBoundaries, UnorderedElementsAre(Pair(3, 0), Pair(6, 1)));
         EXPECT_TRUE(r.Logged("Adaptive Meshing on Boundaries\nLength: 2e-05 Layers: 3"));
       }},
      {"stack-up variant skips its word",
       {"AdaptMesh = True StackUp 2e-5 3 4 7", "AdaptLimit = 0.2"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.adaptiveStackUp);
         EXPECT_THAT(r.record.adaptiveBoundaries, UnorderedElementsAre(Pair(3, 0), Pair(6, 1)));
         EXPECT_DOUBLE_EQ(r.record.adaptiveLimit, 0.2);
       }},
      {"conductive scaling",
       {"Conductive Scaling = True", "Conductive Steps = 20"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.conductiveScaling);
         EXPECT_EQ(r.record.conductiveSteps, 20);
         EXPECT_TRUE(r.Logged("Using Conductive Scaling for quasistatic simulations"));
         EXPECT_TRUE(r.Logged("Using 20 Conductive Steps"));
       }},
  };
  TD_RUN_CASES(cases);

  // The block switch needs more than three processes; both set the switch.
  // Neither runs a preconditioner, and the log says so.
  const int saved = kWorldSize;
  for (int ranks : {2, 4}) {
    kWorldSize = ranks;
    const CaseRun r = Read({"Precondition = Jacobi"});
    EXPECT_TRUE(r.solver.jacobiPreconditioner);
    EXPECT_EQ(r.field.blockJacobi, ranks > 3);
    EXPECT_TRUE(r.Logged("Precondition Jacobi recorded: the solves use diagonal scaling"));
    EXPECT_FALSE(r.Logged("Preconditioner"));
  }
  kWorldSize = saved;
}

TEST_F(CaseReaderTest, TransportAndCoupledSources) {
  File("dep.dat", "0 1\n1 2\n");
  const LineCase cases[] = {
      {"Coupled alone: a source, an empty name",
       {"Coupled"},
       [](const CaseRun& r) {
         ASSERT_EQ(r.record.sourceKinds.size(), 1u);
         EXPECT_EQ(r.record.sourceKinds[0].at("Coupled"), 1.0);
         EXPECT_TRUE(r.record.transportCoupled);
         EXPECT_EQ(r.record.coupledSourceNames.at(1), "");
       }},
      {"text before Coupled dropped; name and table; numbering with other sources",
       {"PIC_Source", "label = Coupled volA dep.dat", "Heat = x y 5"},
       [](const CaseRun& r) {
         EXPECT_EQ(r.record.coupledSourceNames.at(2), "volA");
         EXPECT_EQ(r.record.coupledSourceTables.at(2), (TimeTable{{0, 1}, {1, 2}}));
         EXPECT_EQ(r.record.sourceKinds.size(), 3u);
       }},
      {"Coupled_Averaged lists the source; Averaged as a name does not",
       {"Coupled_Averaged dep.dat", "Coupled Averaged"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.averagedCoupledSources, ElementsAre(1));
         EXPECT_TRUE(r.transport.quantitiesPerBody);
         EXPECT_EQ(r.record.coupledSourceNames.count(1), 0u);
         EXPECT_EQ(r.record.coupledSourceNames.at(2), "Averaged");
       }},
      {"a missing coupled table is an error of the case naming the file",
       {"Coupled volA gone.dat"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.callFileError);
         EXPECT_TRUE(r.Logged("Error opening source data file: gone.dat"));
         EXPECT_TRUE(r.record.coupledSourceTables.at(1).empty());
       }},
  };
  TD_RUN_CASES(cases);

  kG4Standalone = false;
  const CaseRun r = Read({"Standalone_Transport = True"});
  EXPECT_TRUE(kG4Standalone);
  EXPECT_EQ(r.log, Rule() + "\nRunning stand-alone particle transport.\n" + Rule() + "\n");
  kG4Standalone = false;
}

TEST_F(CaseReaderTest, FluxScoringAndHistoryWeights) {
  const LineCase cases[] = {
      {"nonlinear weights normalised and stored; barometric only echoed",
       {"Nonlinear_Hist = 1 2 1", "Barometric_Hist = 1 2 1"},
       [](const CaseRun& r) {
         EXPECT_THAT(r.record.nonlinearWeights, ElementsAre(0.25, 0.5, 0.25));
         EXPECT_TRUE(r.Logged("Nonlinear History Weights 0.25 0.5 0.25"));
         EXPECT_TRUE(r.Logged("Barometric History Weights 0.25 0.5 0.25"));
       }},
      {"all-negative weights divided by the tolerance",
       {"Tolerance = 1e-8", "Nonlinear_Hist = -1 0 0"},
       [](const CaseRun& r) { EXPECT_THAT(r.record.nonlinearWeights, ElementsAre(0, 0, 0)); }},
      {"missing weights keep earlier ones",
       {"Nonlinear_Hist = 2"},
       [](const CaseRun& r) {
         // line order w2 w1 w0 = 2, 0.5, 0.5 -> sum 3
         EXPECT_THAT(r.record.nonlinearWeights, ElementsAre(0.5 / 3, 0.5 / 3, 2.0 / 3));
       }},
      {"dV limit clamped",
       {"PIC_dV_Limit = -5", "PIC_dV_Limit = 2e6"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.Logged("PIC dV Limit: 0.01"));
         EXPECT_TRUE(r.Logged("PIC dV Limit: 1e+06"));
       }},
      {"Evaluate Flux needs True; bins stop at a word",
       {"Evaluate Flux = False", "Flux Energy Bins = 0.1 1 10 word 100"},
       [](const CaseRun& r) {
         EXPECT_FALSE(r.record.evaluateFlux || r.record.transportCoupled);
         EXPECT_THAT(r.record.fluxEnergyBins, ElementsAre(0.1, 1, 10));
       }},
      {"Evaluate Flux on; independent surface matrices",
       {"Evaluate Flux = True", "SharedSurfaceMatrix = False"},
       [](const CaseRun& r) {
         EXPECT_TRUE(r.record.evaluateFlux && r.record.transportCoupled);
         EXPECT_FALSE(r.record.sharedSurfaceMatrix || r.record.sharedSurfaceMatrixInit);
       }},
  };
  TD_RUN_CASES(cases);

  kIonizingSwitch = true;
  Read({"NIEL Model = ScreenedCoulomb"});
  EXPECT_FALSE(kIonizingSwitch);
  kIonizingSwitch = true;
}

}  // namespace
}  // namespace tarrow::test
