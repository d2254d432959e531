// Boundary potentials, emission and density parameters, imported fields and
// fluid initial values asked of the root object.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/tests/RootFixture.h"
#include "root/ReadNew.h"
#include "surface/MeshInitialize.h"
#include "surface/SurfControl.h"

namespace {

using MI = ReadNew::MeshInitialize;

using Evaluation = roottest::FreshRoot;

// Each test fills the root object's tables by hand and then asks for a value at a node, an element
// or a surface. A potential is found by going from the node to its boundary and from there to a
// constant, a time table or the surface model. Emission and density values are looked up by
// surface and species, and initial values go from the element to its body and on to a list per
// quantity. The tables are joined by position, so they must be set in step with one another.
TEST_F(Evaluation, PotentialByBoundaryKind) {
  rn.boundaryKinds = {{{"Regular", 5.0}}, {{"BoundFile", 0.0}}, {{"OpenCurrent", 7.0}},
                       {{"Null", 0.0}},    {{"Conductive", 0.0}}, {{"Circuit", 0.0}}};
  rn.boundaryTables = {{}, {{0.0, 0.0}, {10.0, 100.0}}, {}, {}, {}, {}};
  rn.dcBias = 2.0;
  for (int b = 0; b < 6; ++b) rn.nodeBoundary[10 + b] = b;
  EXPECT_EQ(rn.NodalBoundary(99, 3.0), 0.0) << "not on a boundary";
  EXPECT_EQ(rn.NodalBoundary(10, 0.0), 5.0);
  EXPECT_EQ(rn.NodalBoundary(10, 1e6), 5.0);
  // Halfway between the rows (0, 0) and (10, 100) the table gives 50, and the bias of 2 is taken
  // off. The "Regular" potential above is returned without that subtraction.
  EXPECT_DOUBLE_EQ(rn.NodalBoundary(11, 5.0), 48.0);
  // Past the last row its value is held: 100 - 2 = 98.
  EXPECT_DOUBLE_EQ(rn.NodalBoundary(11, 20.0), 98.0);
  // The 7.0 stored for "OpenCurrent" is not returned as a potential; these four kinds all give 0.
  for (int n = 12; n < 16; ++n) EXPECT_EQ(rn.NodalBoundary(n, 1.0), 0.0) << n;

  // The last of an element's four numbers is its boundary. An element with fewer numbers, or an
  // index past the end, gives 0.
  rn.boundaryElements = {{10, 12, 13, 0}, {1, 2, 3, 1}, {7}};
  EXPECT_EQ(rn.SurfaceBoundary(0, 0.0), 5.0);
  EXPECT_DOUBLE_EQ(rn.SurfaceBoundary(1, 5.0), 48.0);
  EXPECT_EQ(rn.SurfaceBoundary(2, 0.0), 0.0);
  EXPECT_EQ(rn.SurfaceBoundary(9, 0.0), 0.0);
}

// The per-node solve and the timed rows read a "BoundFile" condition by one
// rule: its table less the bias, and 0 less the bias without a table.
TEST_F(Evaluation, BoundFileValueIsOneRule) {
  rn.boundaryKinds = {{{"BoundFile", 0.0}}, {{"BoundFile", 0.0}}};
  rn.boundaryTables = {{{0.0, 10.0}, {4.0, 30.0}}};  // boundary 2 has no table
  rn.dcBias = 1.5;
  rn.ResolveBoundaryConditions();
  // Node and boundary numbers are equal here, so one number serves both calls below.
  rn.nodeBoundary = {{0, 0}, {1, 1}};
  // At t = 2 the table is halfway from 10 to 30, so 20 - 1.5 = 18.5; at t = 9 the last row holds,
  // so 30 - 1.5 = 28.5.
  const struct { int boundary; double t, expected; } cases[] = {
      {0, 0.0, 8.5}, {0, 2.0, 18.5}, {0, 9.0, 28.5}, {1, 0.0, -1.5}, {1, 3.0, -1.5}};
  for (const auto& c : cases) {
    const BoundaryCondition& bc = rn.boundaryConditions[static_cast<std::size_t>(c.boundary)];
    EXPECT_DOUBLE_EQ(rn.BoundFileValue(bc, c.t), c.expected) << c.boundary << " at " << c.t;
    EXPECT_DOUBLE_EQ(rn.NodalBoundary(c.boundary, c.t), c.expected) << c.boundary << " at " << c.t;
  }
}

TEST_F(Evaluation, SurfaceModelPotentialOfABoundary) {
  rn.boundaryKinds = {{{"Null", 0.0}}, {{"SurfDurava", 0.0}}};
  rn.nodeBoundary[4] = 1;
  auto& surf = rn.surfControl;
  EXPECT_EQ(rn.NodalBoundary(4, 0.0), 0.0) << "0 before the surface model is set up";
  surf.initialised = true;
  surf.boundaryPotentials = {-3.0, -8.0};
  // Potentials are stored per group, so boundary 1 reads entry 1, which is -8.
  surf.groupIndex[1] = 1;
  EXPECT_EQ(rn.NodalBoundary(4, 0.0), -8.0);
  // A "SurfDurava" boundary that no group carries stops the run naming it.
  rn.boundaryKinds.push_back({{"SurfDurava", 0.0}});
  // The list of kinds has grown since the earlier lookups, so the conditions are resolved again
  // before boundary 2 is used.
  rn.ResolveBoundaryConditions();
  rn.nodeBoundary[5] = 2;
  EXPECT_THROW(rn.NodalBoundary(5, 0.0), std::runtime_error);
}

// Each surface element weighs with its resistivity: 1/sigma.
TEST_F(Evaluation, IndependentSurfaceNodeIsTheResistivityWeightedMean) {
  rn.boundaryKinds = {{{"Surf_I_Durava", 0.0}}};
  rn.nodeBoundary = {{0, 0}, {1, 0}, {2, 0}};
  auto& solver = rn.surfControl.wholeSurface;
  // Mesh elements 0 and 1 sit at solver rows 1 and 0; the tables are in row
  // order, so potential and material both follow the row.
  solver.meshToSolver = {{0, 1}, {1, 0}};
  solver.allPotentials = {20.0, 10.0};
  PROPERTY a, b;
  a.bulkConductivity = 1.0;
  b.bulkConductivity = 3.0;
  MI::kMaterialsEle = {&b, &a};
  rn.nodeSurfaceElements[0] = {0, 1};
  // Element 0 is at row 1 with 10 V and conductivity 1, element 1 at row 0 with 20 V and
  // conductivity 3. The weights 1 and 1/3 give 12.5.
  EXPECT_DOUBLE_EQ(rn.NodalBoundary(0, 0.0), (10.0 / 1 + 20.0 / 3) / (1.0 / 1 + 1.0 / 3));
  b.conductor = true;
  // A conductor weighs 1e-6 whatever its conductivity, so its 20 V adds only 20e-6 to the sum.
  EXPECT_NEAR(rn.NodalBoundary(0, 0.0), (10.0 + 20e-6) / (1.0 + 1e-6), 1e-12);
  b.conductor = false;
  b.bulkConductivity = -5.0;  // floored to 1e-20: that element dominates
  EXPECT_NEAR(rn.NodalBoundary(0, 0.0), 20.0, 1e-12);
  EXPECT_EQ(rn.NodalBoundary(1, 0.0), 0.0) << "no surface element at the node";

  // A boundary element averages its nodes' potentials.
  a.bulkConductivity = b.bulkConductivity = 1.0;
  solver.meshToSolver = {{0, 0}, {1, 1}, {2, 2}};
  solver.allPotentials = {1.0, 2.0, 6.0};
  PROPERTY c;
  c.bulkConductivity = 1.0;
  MI::kMaterialsEle = {&a, &b, &c};
  rn.nodeSurfaceElements = {{0, {0}}, {1, {1}}, {2, {2}}};
  rn.boundaryElements = {{0, 1, 2, 0}};
  // With one surface element per node, the nodes have 1, 2 and 6, and their mean is 3.
  EXPECT_DOUBLE_EQ(rn.SurfaceBoundary(0, 0.0), 3.0);
}

TEST_F(Evaluation, EmissionAndDensitySurfaces) {
  rn.thermionicSurfaces[3] = {4.5, 0.2, 1.0};
  rn.thermionicSurfaces[4] = {4.5, 0.2, 1.0};
  rn.thermionicTables[4] = {{0.0, 0.1}, {10.0, 0.3}};
  EXPECT_EQ(rn.PICThermionic(5.0, 3), 0.2);
  EXPECT_DOUBLE_EQ(rn.PICThermionic(5.0, 4), 0.2);
  EXPECT_EQ(rn.PICThermionic(5.0, 9), 0.0);

  rn.sclSurfaces[2] = {1, 0, 1000.0, 4.0};
  rn.sclSecondTables[2] = {{0.0, 6.0}};
  EXPECT_EQ(rn.PICSCL1(1.0, 2), 1000.0);
  // The table's 6.0 takes precedence over the 4.0 stored with the surface.
  EXPECT_EQ(rn.PICSCL2(1.0, 2), 6.0);

  rn.densitySurfaceTables[5] = {{{0.0, 1e10}}, {{0.0, 0.0}, {2.0, 4e12}}};
  rn.densitySurfaceParams[5] = {{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}};
  // The keys are species numbers plus one, and the values are rows in the tables and parameters,
  // so species 2 has key 3 and uses row 1.
  rn.densitySurfaceIndex[5] = {{1, 0}, {3, 1}};  // species 0 and 2
  double a = 0, b = 0, c = 0;
  EXPECT_EQ(rn.PICDensBound(1.0, 5, 0, a, b, c), 1e10);
  EXPECT_EQ(c, 3.0);
  EXPECT_DOUBLE_EQ(rn.PICDensBound(1.0, 5, 2, a, b, c), 2e12);
  EXPECT_EQ(a, 4.0);
  // Species 1 has no key 2 in the index. The density is then 0 and the three outputs are set to
  // -1e10, so they do not keep the values of the previous call.
  EXPECT_EQ(rn.PICDensBound(1.0, 5, 1, a, b, c), 0.0);
  EXPECT_EQ(a, -1e10);
  EXPECT_EQ(b, -1e10);
  EXPECT_EQ(c, -1e10);
  EXPECT_EQ(rn.SheathDensBound(1.0, 5, 0, a, b, c), 0.0) << "sheath tables are separate";
  rn.sheathDensityTables[5] = {{{0.0, 7.0}}};
  rn.sheathDensityParams[5] = {{9.0, 9.0, 9.0}};
  rn.sheathDensityIndex[5] = {{1, 0}};
  EXPECT_EQ(rn.SheathDensBound(1.0, 5, 0, a, b, c), 7.0);
  EXPECT_EQ(a, 9.0);
}

TEST_F(Evaluation, NormalVelocityBoundary) {
  rn.fluidBoundaryKinds.assign(5, std::vector<std::vector<BoundaryKind>>(1));
  rn.fluidBoundaryKinds[2][0] = {{{"Normal", 0.0}}, {{"Regular", 1.0}}};
  rn.fluidBoundaryNodes[0] = {{{7, 0}, {8, 1}}};
  // Node 7 is on the "Normal" boundary and node 8 on the "Regular" one; node 9 is on neither. The
  // last call asks for index 1 where only index 0 is filled, and gets false instead of a failure.
  EXPECT_TRUE(rn.NormVelBoundary(7, 0, 0.0));
  EXPECT_FALSE(rn.NormVelBoundary(8, 0, 0.0));
  EXPECT_FALSE(rn.NormVelBoundary(9, 0, 0.0));
  EXPECT_FALSE(rn.NormVelBoundary(7, 1, 0.0));
}

TEST_F(Evaluation, ImportedFieldsWithoutImportsAreZero) {
  EXPECT_EQ(rn.EF(1.0, 3), (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(rn.HF(1.0, 3), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST_F(Evaluation, FluidInitialValues) {
  // Two bodies: temperatures 100 and 300, densities at positions 2 and 1.
  rn.volumeElements = {{0, 1, 2, 3, 0}, {1, 2, 3, 4, 1}};
  // Each body holds positions, counted from 1, in the lists of temperature, density and the three
  // velocities. Body 0 has density position 2, which is 7e15, and body 1 has temperature position
  // 2, which is 300.
  rn.fluidBodies = {{{1, 2, 1, 1, 1, -1}, {2, 1, 2, 1, 1, -1}}};
  rn.initialValueLists = {{100.0, 300.0}, {5e15, 7e15}, {1.0, 2.0}, {3.0}, {4.0}, {}};
  EXPECT_EQ(rn.HeatInitial(0, 1, 0, 0.0), 300.0);
  EXPECT_EQ(rn.DensityInitial(0, 0, 0, 0.0), 7e15);
  EXPECT_EQ(rn.VXInitial(0, 1, 0, 0.0), 2.0);
  EXPECT_EQ(rn.VYInitial(0, 1, 0, 0.0), 3.0);
  EXPECT_EQ(rn.VZInitial(0, 0, 0, 0.0), 4.0);

  // Element -1: the mean over the elements around an owned node.
  rn.layouts.resize(5);
  // Node 2 is owned at position 0, whose elements 0 and 1 give (100 + 300) / 2 = 200. Node 4 at
  // position 1 touches only element 1 and gets 300.
  rn.layouts[0].ownedPos = {{2, 0}, {4, 1}};
  rn.nodeElements = {{0, 1}, {1}};
  EXPECT_EQ(rn.HeatInitial(2, -1, 0, 0.0), 200.0);
  EXPECT_EQ(rn.HeatInitial(4, -1, 0, 0.0), 300.0);
  EXPECT_EQ(rn.HeatInitial(3, -1, 0, 0.0), 0.0) << "not owned here";
}

}  // namespace
