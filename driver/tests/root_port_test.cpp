// The port over the root object moves the run-file values into RN and reads
// the case switches and the schedule back from it.
#include <gtest/gtest.h>

#include "core/ReadNew.h"
#include "driver/SolverPort.h"
#include "surface/MeshInitialize.h"

namespace tarrow::driver {
namespace {

TEST(RootObjectPort, RunFileValuesReachTheRootObject) {
  RunFileSettings f;
  f.femStart = f.surfaceChargingOn = f.esdOn = f.picEnabled = f.fluidEnabled = f.femSolver = true;
  f.surfaceWriteInterval = 7;
  f.backgroundEpsMin = 2.0;
  f.backgroundEpsMax = 3.0;
  f.neighbourOrder = 3;
  f.neighbourOrderSet = true;
  f.groundBoundary = 4;
  f.vacuumBoundary = 5;
  f.surfaceFemLayers = 6;
  f.esdEnhancement = 0.3;
  f.channelConductivity = 11.0;
  f.postArcConductivity = 12.0;
  f.esdDelay = 1e-3;
  f.esdSmallDt = 1e-8;
  f.spaceDuravaHeaderDue = false;
  OptionFileSettings o;
  o.surfaceMeshStable = true;
  o.surfaceMeshTolerance = 1e-4;
  RootObjectPort().storeRunFile(f, o);
  EXPECT_TRUE(RN.vuzUvorizOn && RN.surfaceChargingOn && RN.esdOn && RN.picEnabled && RN.fluidEnabled);
  EXPECT_TRUE(RN.femSolver);
  EXPECT_EQ(RN.surfaceWriteInterval, 7);
  EXPECT_DOUBLE_EQ(RN.backgroundEpsMin, 2.0);
  EXPECT_DOUBLE_EQ(RN.backgroundEpsMax, 3.0);
  EXPECT_EQ(RN.neighbourOrder, 3);
  EXPECT_EQ(RN.groundBoundary, 4);
  EXPECT_EQ(RN.vacuumBoundary, 5);
  EXPECT_EQ(RN.surfaceFemLayers, 6);
  EXPECT_DOUBLE_EQ(RN.esdEnhancement, 0.3);
  EXPECT_DOUBLE_EQ(RN.channelConductivity, 11.0);
  EXPECT_DOUBLE_EQ(RN.postArcConductivity, 12.0);
  EXPECT_DOUBLE_EQ(RN.esdDelay, 1e-3);
  EXPECT_DOUBLE_EQ(RN.esdSmallDt, 1e-8);
  EXPECT_FALSE(RN.spaceDuravaHeaderDue);
  EXPECT_TRUE(RN.surfaceMeshStable);
  EXPECT_DOUBLE_EQ(ReadNew::MeshInitialize::kTolerance, 1e-4);
}

TEST(RootObjectPort, SwitchesScheduleAndStepLength) {
  SolverPort p = RootObjectPort();
  RN.surfaceSync = true;
  RN.hdf5Parallel = true;
  RN.fluidMaxIterations = 9;
  RN.adaptiveMesh = true;
  CaseSwitches s = p.switches();
  EXPECT_TRUE(s.surfaceSync);
  EXPECT_TRUE(s.hdf5Parallel);
  EXPECT_FALSE(s.hdf5Serial);
  EXPECT_EQ(s.fluidMaxIterations, 9);
  p.run(Call::ClearAdaptiveMesh, 0);
  EXPECT_FALSE(RN.adaptiveMesh);

  p.setSchedule({{3, 4}, {1e-6, 2e-6}, {1, 2}});
  EXPECT_EQ(RN.intervalSteps, (std::vector<int>{3, 4}));
  EXPECT_EQ(p.schedule().writeEvery, (std::vector<int>{1, 2}));
  p.set(Value::CurrentDt, 5e-7);
  EXPECT_DOUBLE_EQ(RN.currentDt, 5e-7);
  EXPECT_DOUBLE_EQ(p.get(Value::CurrentDt), 5e-7);
}

}  // namespace
}  // namespace tarrow::driver
