// The port over the root object: the switch owners are the root object's
// records, and a run that asks for a model that is not built is refused with
// the line that asked for it.
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "root/ProgramRoot.h"
#include "root/RootObjectPort.h"
#include "surface/MeshInitialize.h"

namespace tarrow::driver {
namespace {

TEST(RootObjectPort, SwitchOwnersAreTheRootObjectsRecordsAndOptionsReachThem) {
  SolverPort p = RootObjectPort(RN);
  EXPECT_EQ(static_cast<void*>(p.caseInput), static_cast<void*>(static_cast<CaseInputRecord*>(&RN)));
  EXPECT_EQ(p.driver, static_cast<DriverRecord*>(&RN));
  EXPECT_EQ(p.firstPass, static_cast<FirstPassRecord*>(&RN));
  EXPECT_EQ(p.solverBase, static_cast<FemMatrix*>(&RN));

  OptionFileSettings o;
  o.surfaceMeshStable = true;
  o.surfaceMeshTolerance = 1e-4;
  const double saved = ReadNew::MeshInitialize::kTolerance;
  p.storeOptions(o);
  EXPECT_TRUE(RN.surfaceMeshStable);
  EXPECT_DOUBLE_EQ(ReadNew::MeshInitialize::kTolerance, 1e-4);
  ReadNew::MeshInitialize::kTolerance = saved;
  RN.surfaceMeshStable = false;

  p.setTime(Time::CurrentDt, 5e-7);
  EXPECT_DOUBLE_EQ(RN.currentDt, 5e-7);
  EXPECT_DOUBLE_EQ(p.time(Time::CurrentDt), 5e-7);
}

// Calls of the models not built yet leave the field solver alone: none of
// them may fall into a field-solver call (which would also be collective).
TEST(RootObjectPort, CallsOfModelsNotBuiltChangeNothing) {
  SolverPort p = RootObjectPort(RN);
  const Call unbuilt[] = {Call::SurfInitialCallObjectCast, Call::FinishSurf,  Call::SurfFinalCall, Call::G4FinalCall,
                          Call::NextRunPrep,  Call::PICFinalInfo, Call::ManageScattering, Call::PyrolanFinish,
                          Call::ClearTimedSwitch, Call::SurfNextRun, Call::IterateFluid, Call::FinishFluid};
  for (const Call c : unbuilt) {
    RN.femAll.refreshMaterial = false;
    p.run(c);
    EXPECT_FALSE(RN.femAll.refreshMaterial) << static_cast<int>(c);
  }
}

TEST(RootObjectPort, ModelsNotBuiltAreRefusedNamingTheLineThatAskedForThem) {
  SolverPort p = RootObjectPort(RN);
  EXPECT_EQ(p.unbuilt(Stage::RunFile), "");
  EXPECT_EQ(p.unbuilt(Stage::CaseFile), "");

  struct Case {
    const char* what;
    void (*set)();
    void (*clear)();
    Stage stage;
    const char* message;
  };
  const Case cases[] = {
      {"object cast", [] { kObjCast = true; }, [] { kObjCast = false; }, Stage::RunFile,
       "The object cast is not built yet (globalSim.dat line 9: \"OBJECT CAST\")"},
      {"sweeps, which are built",
       [] {
         RN.femSweepMode = true;
         RN.sweepsLine = {4, "FemSweepMode = True"};
       },
       [] {
         RN.femSweepMode = false;
         RN.sweepsLine = {};
       },
       Stage::RunFile, ""},
      {"surface charging", [] { RN.surfaceChargingOn = true; }, [] { RN.surfaceChargingOn = false; },
       Stage::RunFile, "Surface charging is not built yet (globalSim.dat line 2: surface charging \"TRUE\")"},
      {"particle-in-cell",
       [] {
         RN.picEnabled = true;
         RN.modelLine = 12;
       },
       [] {
         RN.picEnabled = false;
         RN.modelLine = 9;
       },
       Stage::RunFile, "The particle-in-cell model is not built yet (globalSim.dat line 12: \"PIC TRUE\")"},
      {"fluid", [] { RN.fluidEnabled = true; }, [] { RN.fluidEnabled = false; }, Stage::RunFile,
       "The fluid model is not built yet (globalSim.dat line 9: \"fluid TRUE\")"},
      {"stand-alone transport", [] { kG4Standalone = true; }, [] { kG4Standalone = false; }, Stage::CaseFile,
       "Stand-alone particle transport is not built yet (command line: --transport-only)"},
      {"transport",
       [] {
         RN.transportCoupled = true;
         RN.transportLine = {7, "Evaluate Flux = True"};
       },
       [] {
         RN.transportCoupled = false;
         RN.transportLine = {};
       },
       Stage::CaseFile, "Particle transport is not built yet (durava.call line 7: \"Evaluate Flux = True\")"},
      {"HDF5 output, which is built",
       [] {
         RN.hdf5Parallel = true;
         RN.hdf5Line = {3, "HDF5Parallel = 4"};
       },
       [] {
         RN.hdf5Parallel = false;
         RN.hdf5Line = {};
       },
       Stage::CaseFile, ""},
      {"field import, which is built",
       [] {
         RN.fieldImportOn = true;
         RN.fieldImportLine = {5, "Field Import 2 = missing.dat 1"};
       },
       [] {
         RN.fieldImportOn = false;
         RN.fieldImportLine = {};
       },
       Stage::CaseFile, ""},
      {"circuit, which is built",
       [] {
         RN.circuitModel = true;
         RN.circuitLine = {8, "Boundary 3 x c.cir V1"};
       },
       [] {
         RN.circuitModel = false;
         RN.circuitLine = {};
       },
       Stage::CaseFile, ""},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(p.unbuilt(c.stage), c.message) << c.what;
    EXPECT_EQ(p.unbuilt(c.stage == Stage::RunFile ? Stage::CaseFile : Stage::RunFile), "") << c.what;
    c.clear();
  }
}

}  // namespace
}  // namespace tarrow::driver
