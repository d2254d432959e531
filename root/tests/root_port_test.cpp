// The port over the root object: the switch owners are the root object's
// records, and a run that asks for a model that is not built is refused with
// the line that asked for it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <memory>
#include <vector>

#include "core/Globals.h"
#include "core/tests/RootFixture.h"
#include "fem/FemAll.h"
#include "plasma/Rates.h"
#include "plasma/FluidNew.h"
#include "root/KineticsBinding.h"
#include "root/ProgramRoot.h"
#include "root/RootObjectPort.h"
#include "surface/MeshInitialize.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceKinetics.h"

namespace tarrow::driver {
namespace {

// Each test on a root object of its own; the program's RN is left as it loads.
using PortOnOwnRoot = roottest::FreshRoot;

TEST_F(PortOnOwnRoot, SwitchOwnersAreTheRootObjectsRecordsAndOptionsReachThem) {
  SolverPort p = RootObjectPort(rn);
  EXPECT_EQ(static_cast<void*>(p.caseInput), static_cast<void*>(static_cast<CaseInputRecord*>(&rn)));
  EXPECT_EQ(p.driver, static_cast<DriverRecord*>(&rn));
  EXPECT_EQ(p.firstPass, static_cast<FirstPassRecord*>(&rn));
  EXPECT_EQ(p.solverBase, static_cast<FemMatrix*>(&rn));

  OptionFileSettings o;
  o.surfaceMeshStable = true;
  o.surfaceMeshTolerance = 1e-4;
  const double saved = ReadNew::MeshInitialize::kTolerance;
  p.storeOptions(o);
  EXPECT_TRUE(rn.surfaceMeshStable);
  EXPECT_DOUBLE_EQ(ReadNew::MeshInitialize::kTolerance, 1e-4);
  ReadNew::MeshInitialize::kTolerance = saved;
  rn.surfaceMeshStable = false;

  p.setTime(Time::CurrentDt, 5e-7);
  EXPECT_DOUBLE_EQ(rn.currentDt, 5e-7);
  EXPECT_DOUBLE_EQ(p.time(Time::CurrentDt), 5e-7);
}

// Calls of the models not built yet leave the field solver alone: none of
// them may fall into a field-solver call (which would also be collective).
TEST_F(PortOnOwnRoot, CallsOfModelsNotBuiltChangeNothing) {
  SolverPort p = RootObjectPort(rn);
  const Call unbuilt[] = {Call::FinishSurf,  Call::SurfFinalCall, Call::ManageScattering,
                          Call::ClearTimedSwitch, Call::SurfNextRun, Call::IterateFluid, Call::FinishFluid};
  for (const Call c : unbuilt) {
    rn.femAll.refreshMaterial = false;
    p.run(c);
    EXPECT_FALSE(rn.femAll.refreshMaterial) << static_cast<int>(c);
  }
}

// The surface chemistry's calls reach it on a root of its own: its set-up
// reads the root's mesh through a view, its flag and its shutdown are its own.
TEST_F(PortOnOwnRoot, SurfaceKineticsCallsReachTheKineticsMember) {
  SolverPort p = RootObjectPort(rn);
  EXPECT_FALSE(p.flag(Flag::KineticLibrary));
  rn.surfaceKinetics.libraryReactors = true;
  EXPECT_TRUE(p.flag(Flag::KineticLibrary));

  // Two cells (nodes 0-3 and 2-5), a face of each on boundary 1, one rank.
  rn.volumeElements = {{0, 1, 2, 3, 0}, {2, 3, 4, 5, 0}};
  rn.boundaryElements = {{0, 1, 1}, {4, 5, 1}, {2, 3, 0}};
  rn.boundaryParents = {0, 1, -1};
  rn.boundaryAreas = {2.0, 3.0, 1.0};
  rn.elementVolumes = {4.0, 5.0};
  rn.elementOwnerRank = {{0, 0}, {1, 0}};
  rn.maxBoundaryIndex = 1;
  rn.meshNodeCoords.assign(6, {0.0, 0.0, 0.0});
  rn.ownerRank.assign(6, 0);
  rn.layouts.assign(5, {});
  rn.layouts[0].slotMaps.assign(1, {});
  for (int n = 0; n < 6; ++n) rn.layouts[0].ownedPos[n] = 5 - n;
  for (int e = 0; e < 2; ++e) rn.layouts[4].ownedPos[e] = 1 - e;
  const KineticsMeshView m = KineticsMeshOf(rn);
  EXPECT_TRUE(m.inFieldGroup);
  EXPECT_EQ(m.maxBoundaryNumber, 1);
  ASSERT_EQ(m.boundaryElements.size(), 2u);  // the face without a cell bounds no plasma
  EXPECT_EQ(m.boundaryElements[1].nodes, (std::vector<int>{4, 5}));
  EXPECT_EQ(m.boundaryElements[1].boundary, 1);
  EXPECT_EQ(m.boundaryElements[1].parent, 1);
  EXPECT_EQ(m.boundaryElements[1].area, 3.0);
  EXPECT_EQ(m.volumeElementNodes[1], (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(m.auxElementSlot, (std::vector<int>{1, 0}));
  EXPECT_EQ(m.nodeSlots[4].part, 0);
  EXPECT_EQ(m.nodeSlots[4].position, 1);
  EXPECT_EQ(m.ownedNodeCount, 6);

  // No electron in either model: the set-up fails, the log says why.
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  rn.kineticSurfaceModels[1] = "Pyrolan";
  EXPECT_FALSE(p.check(Check::GeneralQualityCheck).ok());
  kGCout = saved;
  EXPECT_NE(log.str().find("SurfaceKinetics Error: No Electrons in System"), std::string::npos) << log.str();

  testing::internal::CaptureStdout();
  p.run(Call::PyrolanFinish);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Print error stack in PYROLAN:\nNo Errors Encountered\n\n");
}

// Each "SurfDurava" boundary needs a group of the charged surface with its
// number, and the surface no group beyond them.
TEST_F(PortOnOwnRoot, BoundaryChecksMatchTheSurfaceGroups) {
  SolverPort p = RootObjectPort(rn);
  rn.boundaryConditions.assign(3, BoundaryCondition{});
  rn.boundaryConditions[1].type = BoundaryType::kSurfDurava;
  std::map<int, std::vector<int>>& groups = rn.surfControl.wholeSurface.mesh.groups;
  const struct {
    std::map<int, std::vector<int>> groups;
    const char* cause;  // empty: passes
  } cases[] = {{{{2, {0, 1}}}, ""},
               {{}, "Boundary 2 has no Surface Charging correspondence"},
               {{{1, {0}}}, "Boundary 2 has no Surface Charging correspondence"},
               {{{2, {0}}, {3, {1}}},
                "SurfDurava Boundary Conditions: 1, Boundary Conditions in elements_materials.dat: 2; these numbers "
                "should match"}};
  for (const auto& c : cases) {
    groups = c.groups;
    EXPECT_EQ(p.check(Check::GeneralBoundaryChecks).message(), c.cause) << groups.size();
  }
}

// The surface writers read the root object's HDF5 switches and share its
// file-made flags with the field writers; a surface result that could not be
// written is the run's status.
TEST_F(PortOnOwnRoot, SurfaceResultsReadTheRootsSwitchesAndFailTheRun) {
  SolverPort p = RootObjectPort(rn);
  rn.hdf5Parallel = true;
  rn.hdf5DeflateLevel = 5;
  rn.surfaceDebug = true;
  ASSERT_TRUE(rn.surfControl.h5Run);
  const SurfaceH5Run r = rn.surfControl.h5Run();
  EXPECT_FALSE(r.serial);
  EXPECT_TRUE(r.perRank);
  EXPECT_EQ(r.deflate, 5);
  EXPECT_TRUE(r.debug);
  EXPECT_EQ(r.serialFileMade, &rn.hdf5FileMade);
  EXPECT_EQ(r.rankFileMade, &rn.hdf5RankFileMade);
  EXPECT_TRUE(p.status().ok());
  rn.surfControl.resultsStatus =
      RunStatus::Failed("Surface Results Writing Failed\nHDF5 result file DURAVA_results.h5: H5Fopen failed");
  EXPECT_EQ(p.status().message(), rn.surfControl.resultsStatus.message());
}

// A rate file the set-up refused stops the run through the one status, and
// the analytic rates' switch is the ionisation reader's.
TEST_F(PortOnOwnRoot, RateFileProblemsReachTheStatus) {
  SolverPort p = RootObjectPort(rn);
  EXPECT_FALSE(p.flag(Flag::RateAnalytic));
  rn.rates.analyticRatesOn = true;
  EXPECT_TRUE(p.flag(Flag::RateAnalytic));
  rn.rates.status = RunStatus::Failed("durava.scattering.rates line 8: Unexpected format: Error 101323H, Rate 1");
  EXPECT_EQ(p.status().message(), rn.rates.status.message());
}

// The fluid model's schedule state reaches the driver: its time both ways,
// its end only with the model on.
TEST_F(PortOnOwnRoot, TheFluidTimeAndEndAreTheModels) {
  SolverPort p = RootObjectPort(rn);
  EXPECT_TRUE(p.flag(Flag::FluidFinished));
  rn.fluidEnabled = true;
  EXPECT_FALSE(p.flag(Flag::FluidFinished));
  rn.fluidNew.finished = true;
  EXPECT_TRUE(p.flag(Flag::FluidFinished));
  p.setTime(Time::FluidTime, 2.5e-6);
  EXPECT_EQ(rn.fluidNew.fluidTime, 2.5e-6);
  EXPECT_EQ(p.time(Time::FluidTime), 2.5e-6);
}

// The fluid and the particle conductivity read the collision frequencies of
// the imported rates: each runs with its model and the rates, and names its
// line without either.
TEST_F(PortOnOwnRoot, APlasmaConductivityNeedsItsModelWithImportedRates) {
  struct Case {
    bool* conductivity;
    bool* model;
    const char* keyword;
    const char* line;
    const char* refused;
  };
  const Case cases[] = {
      {&rn.fluidConductivity, &rn.fluidEnabled, "Fluid_Conductivity", "Fluid_Conductivity",
       "\"Fluid_Conductivity\" needs the fluid model (\"fluid TRUE\") with \"Import Fluid Rates = True\" (durava.call "
       "line 6: \"Fluid_Conductivity\")"},
      {&rn.picConductivity, &rn.picEnabled, "PIC_Conductivity", "Source 2 = PIC_Conductivity",
       "\"PIC_Conductivity\" needs the particle-in-cell model with \"Import Fluid Rates = True\" (durava.call "
       "line 6: \"Source 2 = PIC_Conductivity\")"},
  };
  for (const Case& c : cases) {
    SolverPort p = RootObjectPort(rn);
    rn.importFluidRates = *c.model = true;
    rn.keywordLines["Import Fluid Rates"] = {14, "Import Fluid Rates = True"};
    EXPECT_EQ(p.unbuilt(Stage::CaseFile), "") << c.keyword;
    *c.conductivity = true;
    rn.keywordLines[c.keyword] = {6, c.line};
    EXPECT_EQ(p.unbuilt(Stage::CaseFile), "") << c.keyword;
    rn.importFluidRates = false;
    EXPECT_EQ(p.unbuilt(Stage::CaseFile), c.refused);
    rn.importFluidRates = true;
    *c.model = false;
    EXPECT_EQ(p.unbuilt(Stage::CaseFile), c.refused);
    *c.conductivity = false;
  }
}

// A stop of the fluid model (a missed tolerance, a bad initial file) reaches
// the driver's collective stop.
TEST_F(PortOnOwnRoot, TheFluidModelsStopIsTheRunsStatus) {
  SolverPort p = RootObjectPort(rn);
  EXPECT_TRUE(p.status().ok());
  rn.fluidNew.status = RunStatus::Failed("\"fluid0_initial.dat\" line 3: \"3OO\" is not a number");
  EXPECT_EQ(p.status().message(), rn.fluidNew.status.message());
}

TEST_F(PortOnOwnRoot, ModelsNotBuiltAreRefusedNamingTheLineThatAskedForThem) {
  SolverPort p = RootObjectPort(rn);
  EXPECT_EQ(p.unbuilt(Stage::RunFile), "");
  EXPECT_EQ(p.unbuilt(Stage::CaseFile), "");

  struct Case {
    const char* what;
    void (*set)(ReadNew&);
    Stage stage;
    const char* message;
  };
  const Case cases[] = {
      {"object cast, which is built", [](ReadNew&) { kObjCast = true; }, Stage::RunFile, ""},
      {"sweeps, which are built",
       [](ReadNew& r) {
         r.femSweepMode = true;
         r.sweepsLine = {4, "FemSweepMode = True"};
       },
       Stage::RunFile, ""},
      {"surface charging, which is built", [](ReadNew& r) { r.surfaceChargingOn = true; }, Stage::RunFile, ""},
      {"surface charging in the field solver, which is built",
       [](ReadNew& r) { r.surfaceChargingOn = r.femSolver = true; }, Stage::RunFile, ""},
      {"particle-in-cell, which is built", [](ReadNew& r) { r.picEnabled = true; }, Stage::RunFile, ""},
      {"particle-in-cell with its wall charge, which is built",
       [](ReadNew& r) {
         r.picEnabled = r.particlePIC = true;
         r.keywordLines["ParticlePIC"] = {6, "Source 1 = ParticlePIC"};
       },
       Stage::CaseFile, ""},
      {"the wall charge without particles",
       [](ReadNew& r) {
         r.particlePIC = true;
         r.keywordLines["ParticlePIC"] = {6, "Source 1 = ParticlePIC"};
       },
       Stage::CaseFile,
       "The particle charge source is not built yet (durava.call line 6: \"Source 1 = ParticlePIC\")"},
      {"the sheath model with particles, which is built",
       [](ReadNew& r) {
         r.picEnabled = r.picSheathModel = true;
         r.keywordLines["PIC Sheath Model"] = {7, "PIC Sheath Model 1 = 20 400"};
       },
       Stage::CaseFile, ""},
      {"the sheath model with particles and collision rates, which is built",
       [](ReadNew& r) {
         r.picEnabled = r.picSheathModel = r.importFluidRates = true;
         r.keywordLines["PIC Sheath Model"] = {7, "PIC Sheath Model 1 = 20 400"};
       },
       Stage::CaseFile, ""},
      {"the sheath model without particles",
       [](ReadNew& r) {
         r.picSheathModel = true;
         r.keywordLines["PIC Sheath Model"] = {7, "PIC Sheath Model 1 = 20 400"};
       },
       Stage::CaseFile,
       "The sheath model without the particle-in-cell model is not built yet (durava.call line 7: "
       "\"PIC Sheath Model 1 = 20 400\")"},
      {"particle-in-cell with surface charging, which is built",
       [](ReadNew& r) { r.picEnabled = r.surfaceChargingOn = true; }, Stage::RunFile, ""},
      {"particle-in-cell with hybrid surface charging and Boltzmann electrons, which are built",
       [](ReadNew& r) {
         r.picEnabled = r.surfaceChargingOn = r.picHybrid = r.picBarometric = true;
         r.keywordLines["PIC_Hybrid = True"] = {9, "PIC_Hybrid = True"};
       },
       Stage::CaseFile, ""},
      {"the plasma terms with particles outside the hybrid form",
       [](ReadNew& r) {
         r.picEnabled = r.surfaceChargingOn = r.picNonlinear = true;
         r.keywordLines["PIC_Nonlinear"] = {11, "Source 1 = PIC_Nonlinear"};
       },
       Stage::CaseFile,
       "\"PIC_Nonlinear\" with the particle-in-cell model needs \"PIC_Hybrid = True\" (durava.call line 11: "
       "\"Source 1 = PIC_Nonlinear\")"},
      {"the plasma terms without particles, which are built",
       [](ReadNew& r) { r.surfaceChargingOn = r.picBarometric = true; }, Stage::CaseFile, ""},
      {"particle-in-cell with surface charging carried by the field solver, which is built",
       [](ReadNew& r) { r.picEnabled = r.surfaceChargingOn = r.femSolver = true; }, Stage::RunFile, ""},
      {"particle-in-cell with its flux, drag and track outputs, which are built",
       [](ReadNew& r) {
         r.picEnabled = r.picFlux = r.picDrag = r.picTrackOut = true;
         r.keywordLines["PIC_Flux = True"] = {8, "PIC_Flux = True 2"};
       },
       Stage::CaseFile, ""},
      {"particle-in-cell with RF-cycle averages and no fluid model, which are built",
       [](ReadNew& r) {
         r.picEnabled = r.fluidCycles = true;
         r.keywordLines["Fluid Cycles = True"] = {7, "Fluid Cycles = True"};
       },
       Stage::CaseFile, ""},
      {"particle-in-cell with RF-cycle averages of the fluid model, which are built",
       [](ReadNew& r) {
         r.picEnabled = r.fluidCycles = r.fluidEnabled = true;
         r.keywordLines["Fluid Cycles = True"] = {7, "Fluid Cycles = True"};
       },
       Stage::CaseFile, ""},
      {"particle-in-cell with an open surface without imported rates",
       [](ReadNew& r) {
         r.picEnabled = r.openSurfaces = true;
         r.keywordLines["PIC_Open_Surface"] = {8, "PIC_Open_Surface 2"};
       },
       Stage::CaseFile, "\"PIC_Open_Surface\" needs \"Import Fluid Rates = True\" (durava.call line 8: \"PIC_Open_Surface 2\")"},
      {"particle-in-cell with a background field",
       [](ReadNew& r) {
         r.picEnabled = r.backgroundField = true;
         r.keywordLines["PIC_Background Bz"] = {9, "PIC_Background Bz = 1e-5"};
       },
       Stage::CaseFile,
       "The background field of the particle-in-cell model is not built yet (durava.call line 9: "
       "\"PIC_Background Bz = 1e-5\")"},
      {"the implicit model in a background field, which is built",
       [](ReadNew& r) {
         r.picEnabled = r.backgroundField = r.ecsimModel = r.ecsimBackgroundModel = true;
         r.keywordLines["PIC_Background Bz"] = {9, "PIC_Background Bz = 1e-5"};
         r.keywordLines["PIC_Plasma Model = ECSim"] = {5, "PIC_Plasma Model = ECSim Diagnostic"};
       },
       Stage::CaseFile, ""},
      {"the implicit model without a background field, which is built",
       [](ReadNew& r) {
         r.picEnabled = r.ecsimModel = true;
         r.keywordLines["PIC_Plasma Model = ECSim"] = {5, "PIC_Plasma Model = ECSim Diagnostic"};
       },
       Stage::CaseFile, ""},
      {"the smoothed implicit model",
       [](ReadNew& r) {
         r.picEnabled = r.ecsimModel = r.femAll.moverFieldSet = true;
         r.keywordLines["PIC_Plasma Model = ECSim"] = {5, "PIC_Plasma Model = ECSim Smoothing 1 2"};
       },
       Stage::CaseFile,
       "The smoothed ECSim field formulation (\"Smoothing\") is not built yet (durava.call line 5: "
       "\"PIC_Plasma Model = ECSim Smoothing 1 2\")"},
      {"the leapfrog model, which is built",
       [](ReadNew& r) {
         r.picEnabled = r.cclfModel = true;
         r.keywordLines["PIC_Plasma Model = CCLF"] = {5, "PIC_Plasma Model = CCLF Diagnostic"};
       },
       Stage::CaseFile, ""},
      {"the particles' charge as a source, which is built",
       [](ReadNew& r) {
         r.picEnabled = r.picSource = true;
         r.keywordLines["PIC_Source"] = {7, "Source 2 = PIC_Source"};
       },
       Stage::CaseFile, ""},
      {"particle-in-cell with mesh motion, which is built",
       [](ReadNew& r) {
         r.picEnabled = r.meshMotion = true;
         r.keywordLines["Mesh_Motion"] = {4, "Mesh_Motion = motion.dat 2"};
       },
       Stage::CaseFile, ""},
      {"particle-in-cell with emitting, secondary-emission and density surfaces, which are built",
       [](ReadNew& r) {
         r.picEnabled = r.seySurfacesOn = r.picDensitySurfaces = true;
         r.thermionicSurfaces[1] = {2.0, 0.13, 2.0};
         r.fieldEmissionSurfaces[1] = {4.5, 4.5};
         r.sclSurfaces[1] = {};
         r.seySurfaces[1] = 0;
         r.keywordLines["PIC_Density_Surface"] = {4, "PIC_Density_Surface 1 = 1 1e10"};
       },
       Stage::CaseFile, ""},
      {"density surfaces without the particle model",
       [](ReadNew& r) {
         r.picDensitySurfaces = true;
         r.keywordLines["PIC_Density_Surface"] = {4, "PIC_Density_Surface 1 = 1 1e10"};
       },
       Stage::CaseFile,
       "A particle density surface without the particle-in-cell model is not built yet (durava.call line 4: "
       "\"PIC_Density_Surface 1 = 1 1e10\")"},
      {"particle-in-cell with an open surface and imported rates, which is built",
       [](ReadNew& r) {
         r.picEnabled = r.openSurfaces = r.importFluidRates = true;
         r.keywordLines["PIC_Open_Surface"] = {4, "PIC_Open_Surface 1 = 2 0.5"};
       },
       Stage::CaseFile, ""},
      {"particle-in-cell with imported rates, which is built",
       [](ReadNew& r) {
         r.picEnabled = r.importFluidRates = true;
         r.keywordLines["Import Fluid Rates"] = {3, "Import Fluid Rates = True"};
       },
       Stage::CaseFile, ""},
      {"particle-in-cell with RF cycles",
       [](ReadNew& r) {
         r.picEnabled = r.fluidEnabled = r.fluidCyclesCoupled = true;
         r.keywordLines["Fluid Cycles = Coupled"] = {4, "Fluid Cycles = Coupled"};
       },
       Stage::CaseFile,
       "Coupled fluid RF cycling with the particle-in-cell model is not built yet (durava.call line 4: \"Fluid "
       "Cycles = Coupled\")"},
      {"the fluid model's RF cycles, which are built",
       [](ReadNew& r) {
         r.fluidEnabled = r.fluidCycles = true;
         r.keywordLines["Fluid Cycles = True"] = {4, "Fluid Cycles = True"};
       },
       Stage::CaseFile, ""},
      {"fluid, which is built",
       [](ReadNew& r) {
         r.fluidEnabled = true;
         r.modelLine = 9;
       },
       Stage::RunFile, ""},
      {"the fluid charge source, which is built",
       [](ReadNew& r) {
         r.fluidEnabled = r.fluidSource = true;
         r.keywordLines["Fluid_Source"] = {5, "Fluid_Source"};
       },
       Stage::CaseFile, ""},
      {"the fluid conductivity with imported rates, which is built",
       [](ReadNew& r) {
         r.fluidEnabled = r.fluidConductivity = r.importFluidRates = true;
         r.keywordLines["Fluid_Conductivity"] = {6, "Fluid_Conductivity"};
       },
       Stage::CaseFile, ""},
      {"imported rates with the fluid model, which is built",
       [](ReadNew& r) {
         r.fluidEnabled = r.importFluidRates = true;
         r.keywordLines["Import Fluid Rates"] = {3, "Import Fluid Rates = True"};
       },
       Stage::CaseFile, ""},
      {"stand-alone transport, which is built", [](ReadNew&) { kG4Standalone = true; }, Stage::CaseFile, ""},
      {"transport, which is built",
       [](ReadNew& r) {
         r.transportCoupled = true;
         r.transportLine = {7, "Evaluate Flux = True"};
       },
       Stage::CaseFile, ""},
      // The transport's surface deposits: built for a coupled field-solver
      // run on one host; each other combination names its line.
      {"the flux source in a coupled run, which is built",
       [](ReadNew& r) {
         kFemStart = true;
         r.surfaceChargingOn = r.transportCoupled = r.fluxSourceOn = true;
       },
       Stage::RunFile, ""},
      {"the flux source in a surface-only run",
       [](ReadNew& r) { r.surfaceChargingOn = r.transportCoupled = r.fluxSourceOn = true; }, Stage::RunFile,
       "Surface charging by particle transport needs the field solver (globalSim.dat line 1 \"TRUE\"), beside "
       "which the transport runs (globalSim.dat line 4: flux source \"TRUE\")"},
      {"the plume in a surface-only run",
       [](ReadNew& r) { r.surfaceChargingOn = r.transportCoupled = kPlumeSim = true; }, Stage::RunFile,
       "The plume source needs the field solver (globalSim.dat line 1 \"TRUE\"), beside which the transport "
       "runs (globalSim.dat line 6: plume \"TRUE\")"},
      {"the flux source with processes off the control rank's host",
       [](ReadNew& r) {
         kFemStart = true;
         kWorldSize = 3;
         kLocalFEMRank = 2;
         r.surfaceChargingOn = r.transportCoupled = r.fluxSourceOn = true;
       },
       Stage::RunFile,
       "Surface charging by particle transport needs every process on the control rank's host, where the "
       "surface model runs (2 of 3 are) (globalSim.dat line 4: flux source \"TRUE\")"},
      {"the flux source without coupled transport",
       [](ReadNew& r) {
         kFemStart = true;
         r.surfaceChargingOn = r.fluxSourceOn = true;
       },
       Stage::CaseFile,
       "Surface charging by particle transport needs particle transport coupled to the field solver (a "
       "\"Coupled\" line in durava.call) (globalSim.dat line 4: flux source \"TRUE\")"},
      {"the plume in a stand-alone transport run",
       [](ReadNew& r) {
         kFemStart = kG4Standalone = true;
         r.surfaceChargingOn = r.transportCoupled = kPlumeSim = true;
       },
       Stage::CaseFile,
       "The plume source needs the surface model, which a stand-alone transport run does not set up "
       "(globalSim.dat line 6: plume \"TRUE\")"},
      {"HDF5 output, which is built",
       [](ReadNew& r) {
         r.hdf5Parallel = true;
         r.hdf5Line = {3, "HDF5Parallel = 4"};
       },
       Stage::CaseFile, ""},
      {"field import, which is built",
       [](ReadNew& r) {
         r.fieldImportOn = true;
         r.fieldImportLine = {5, "Field Import 2 = missing.dat 1"};
       },
       Stage::CaseFile, ""},
      {"circuit, which is built",
       [](ReadNew& r) {
         r.circuitModel = true;
         r.circuitLine = {8, "Boundary 3 x c.cir V1"};
       },
       Stage::CaseFile, ""},
      // The chemistry runs with the particle model only, which is refused
      // before it; without it the case line is named.
      {"surface kinetics without the particle model",
       [](ReadNew& r) {
         r.kineticSurfaces = true;
         r.kineticSurfaceModels[0] = "Pyrolan";
         r.keywordLines["Kinetic Surface"] = {11, "Kinetic Surface 1 = Pyrolan"};
       },
       Stage::CaseFile,
       "The surface kinetics model without the particle-in-cell model is not built yet (durava.call line 11: \"Kinetic Surface 1 = Pyrolan\")"},
  };
  // Each case on a root object of its own, from the process state at load.
  for (const Case& c : cases) {
    auto own = std::make_unique<ReadNew>();
    SolverPort q = RootObjectPort(*own);
    c.set(*own);
    EXPECT_EQ(q.unbuilt(c.stage), c.message) << c.what;
    EXPECT_EQ(q.unbuilt(c.stage == Stage::RunFile ? Stage::CaseFile : Stage::RunFile), "") << c.what;
    roottest::kStateAtLoad.Restore();
  }
}

}  // namespace
}  // namespace tarrow::driver
