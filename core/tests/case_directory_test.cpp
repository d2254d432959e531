// A whole case folder using every keyword family reads without an error and
// fills the members it names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/CaseReader.h"
#include "core/Globals.h"
#include "core/tests/SettingObjects.h"

namespace tarrow {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

TEST(CaseDirectory, EveryKeywordFamilyReads) {
  CaseInputRecord r;
  test::SettingObjects objects;
  SettingOwners s = objects.Owners();
  CaseReadContext c;
  c.directory = TD_CASE_DATA_DIR "/full_case";
  c.fluidEnabled = c.picEnabled = true;
  c.environmentCount = 2;
  r.fluidComponentCount = 1;
  r.openSurfaceFractions.resize(2);
  r.lossSurfaces.resize(2);
  int imports = 0, picLogic = 0;
  c.importField = [&](int id, int comp, const std::string& file) {
    ++imports;
    return id == 0 && comp == 1 && file == "incident.dat";
  };
  c.picLogic = [&] { ++picLogic; };

  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  CaseReader(r, s, c).ReadFile();
  kGCout = saved;
  SCOPED_TRACE(log.str());

  EXPECT_FALSE(r.callFileError);
  EXPECT_EQ(imports, 1);
  EXPECT_EQ(picLogic, 1);

  // particle-in-cell surfaces
  EXPECT_EQ(r.thermionicTables.at(3).size(), 2u);
  EXPECT_DOUBLE_EQ(r.thermionicThreshold, 800);
  EXPECT_THAT(r.fieldEmissionSurfaces.at(4), ElementsAre(4.2, 1.0));
  EXPECT_EQ(r.densitySurfaceTables.at(2).size(), 2u);
  EXPECT_THAT(r.openSurfaceFractions[1], UnorderedElementsAre(Pair(3, 0.5)));
  // schedules
  EXPECT_THAT(r.intervalSteps, ElementsAre(100, 200));
  EXPECT_THAT(r.intervalDt, ElementsAre(1e-9, 2e-9));
  EXPECT_THAT(r.fluidIntervalSteps, ElementsAre(50));
  EXPECT_DOUBLE_EQ(r.picCoupleEndTime, 1e-6);
  // fluid settings
  EXPECT_TRUE(r.fluidCycles && r.pressureGradient && r.importFluidRates && r.ratePreprocess);
  EXPECT_EQ(r.fluidMaxIterations, 12);
  EXPECT_DOUBLE_EQ(r.nonlinearTolerance, 1e-5);
  // solver and adaptation
  EXPECT_EQ(objects.solver.polynomialOrder, 4);
  EXPECT_EQ(objects.solver.maxIter, 400);
  EXPECT_DOUBLE_EQ(objects.solver.tolerance, 1e-10);
  EXPECT_THAT(r.adaptiveBoundaries, UnorderedElementsAre(Pair(3, 0), Pair(6, 1)));
  EXPECT_EQ(r.conductiveSteps, 20);
  // sources: Coupled, PIC_Source, PIC_Nonlinear, RF_Nonlinear, NodeBased,
  // Analytic current, XVel, Heat, EMWAVE
  ASSERT_EQ(r.sourceKinds.size(), 9u);
  EXPECT_EQ(r.coupledSourceTables.at(1).size(), 2u);
  EXPECT_EQ(r.sourceKinds[4], (BoundaryKind{{"NodeBased", 2.5}}));
  EXPECT_EQ(r.sourceBodies[4], (std::unordered_set<int>{3, 4}));
  EXPECT_EQ(r.sourceKinds[5], (BoundaryKind{{"CurrentZ", 2.0}}));
  EXPECT_EQ(r.sourceKinds[7], (BoundaryKind{{"HFile", 0}}));
  EXPECT_TRUE(r.emWaveSource);
  EXPECT_DOUBLE_EQ(r.reductionScale, 2.0);
  EXPECT_THAT(r.nonlinearWeights, ElementsAre(0.25, 0.5, 0.25));
  EXPECT_THAT(r.fluxEnergyBins, ElementsAre(0.1, 1, 10));
  // bodies
  EXPECT_THAT(r.bodySources, ElementsAre(ElementsAre(1, 1, 7), ElementsAre(2, 2)));
  EXPECT_THAT(r.bodyCurrentAxis, UnorderedElementsAre(Pair(1, 3)));
  EXPECT_THAT(r.picBodySpecies[0], ElementsAre(1, -9999));
  EXPECT_THAT(r.fluidParticleMass, ElementsAre(6.6e-26));
  EXPECT_THAT(r.initialValueLists[1], ElementsAre(1e15));
  // boundaries
  ASSERT_EQ(r.boundaryKinds.size(), 4u);
  EXPECT_EQ(r.boundaryKinds[1], (BoundaryKind{{"BoundFile", 0}}));
  EXPECT_EQ(r.boundaryKinds[3], (BoundaryKind{{"NGSpiceType", 0}}));
  EXPECT_EQ(r.circuitInput1Tables[0].size(), 2u);
  EXPECT_THAT(r.ngSpiceTypeBoundaries, UnorderedElementsAre(3));
  EXPECT_THAT(r.vectorBoundaryIndexX, UnorderedElementsAre(Pair(1, 1)));
  EXPECT_THAT(r.qltBoundaryIds, UnorderedElementsAre(1));
  EXPECT_EQ(r.kineticSurfaceModels.at(2), "Pyrolan");
  EXPECT_EQ(r.fluidBoundaryKinds[1][0][0], (BoundaryKind{{"DFlux", 2e15}}));
  EXPECT_TRUE(r.normalVelocityBoundaries);
  // materials
  ASSERT_EQ(r.materialDefinitions.size(), 2u);
  EXPECT_DOUBLE_EQ(r.materialDefinitions[1][6], 1000000.0);
  EXPECT_DOUBLE_EQ(r.fluidKinematicAverage, 3e-5);
  // background fields
  EXPECT_TRUE(r.backgroundField && r.mappedBFields);
  EXPECT_THAT(r.mappedBFieldRows, ElementsAre(ElementsAre(1, 2, 3)));
  EXPECT_TRUE(objects.solver.useGMRES);
  // tail
  EXPECT_EQ(r.sheathDensityTables.at(3)[0], (TimeTable{{0, 1e12}}));
  EXPECT_THAT(r.circuitBeta, ElementsAre(0.3, 1.0));
  EXPECT_EQ(r.picMaxIterations, 40);
  EXPECT_TRUE(r.ecsimModel && objects.field.moverFieldSet);
  EXPECT_THAT(r.lossSurfaces[0], UnorderedElementsAre(Pair(2, 0.4)));
  EXPECT_EQ(r.picDragInterval, 4);
  EXPECT_THAT(r.sheathModelSurfaces, UnorderedElementsAre(Pair(1u, Pair(50u, 3u))));
  EXPECT_DOUBLE_EQ(r.dcBias, 1.5);
  EXPECT_TRUE(r.diffuse && r.fluidStatic && r.bulkSheathModel && r.nodalRates);
  EXPECT_EQ(r.sclSurfaces.at(5).second, 2);
  EXPECT_THAT(r.roughSurfaceIndices, ElementsAre(2));
  EXPECT_TRUE(r.hdf5Serial);
  EXPECT_EQ(r.hdf5DeflateLevel, 4);
  EXPECT_EQ(r.lambdaExclusions, (std::unordered_set<int>{4, 9}));
  EXPECT_TRUE(r.meshMotion);
  EXPECT_TRUE(objects.transport.dosePerBody);
  // after the loop
  EXPECT_EQ(r.nodalConductors, (std::unordered_set<int>{7, 9}));
  EXPECT_EQ(r.fluidComponentCount, 1);
}

}  // namespace
}  // namespace tarrow
