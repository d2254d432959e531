// The fluid binding on a root object of its own (a tetrahedral cube over 1-2
// ranks): the case's species, materials, initial values and fixed nodes reach
// the model, one step runs, and a body without a fluid material for a species
// is refused naming the body's line.
#include <gtest/gtest.h>

#include "fem/tests/RootCase.h"
#include "plasma/FluidBinding.h"
#include "plasma/FluidNew.h"

namespace {

struct BoundRoot {
  fieldtest::RootCase c;
  BoundRoot() {
    c.Build(2, [](double x, double, double) { return x < 0.5 ? 0 : 1; }, {{1.0, 0.0}, {1.0, 0.0}});
    testlayout::BuildLayout(c.r, c.tm, 3, 2);
    ReadNew& rn = c.r;
    rn.fluidComponentCount = 1;
    rn.fluidParticleMass = {kpMass};
    rn.fluidParticleDurava = {0.0};
    rn.fluidMaterials = {{{0.1, 0.2}, {0.3, 0.4}}};
    rn.fluidIntervalSteps = {1};
    rn.fluidIntervalDt = {1e-3};
    rn.fluidIntervalWriteEvery = {1};
    // Body 0 starts at 300 K, body 1 at 600 K (1-based list positions).
    rn.initialValueLists = {{300.0, 600.0}, {1e-12}, {0.0}, {0.0}, {0.0}, {}};
    rn.fluidBodies = {{{1, 1, 1, 1, 1, 0}, {2, 1, 1, 1, 1, 0}}};
    rn.fluidDirichletNodes.assign(5, {{}});
    rn.fluidDirichletPositions.assign(5, {{}});
    rn.fluidDirichletValues.assign(5, {{}});
    // Temperature fixed at 450 K on the plates the root case fixes.
    rn.fluidDirichletNodes[0][0] = rn.dirichletNodes;
    rn.fluidDirichletPositions[0][0] = rn.dirichletPositions;
    rn.fluidDirichletValues[0][0].assign(rn.dirichletNodes.size(), 450.0);
  }
};

TEST(FluidBinding, TheCaseReachesTheModelAndAStepRuns) {
  fieldtest::InDirectory dir("fluid_binding");
  BoundRoot b;
  ReadNew& rn = b.c.r;
  ASSERT_TRUE(tarrow::FluidBind(rn).ok());
  tarrow::FluidNew& f = rn.fluidNew;
  f.InitialMatrices();
  tarrow::FluidOpenResultsOnRoot(rn);  // the driver's next call after the set-up checks
  ASSERT_TRUE(f.status.ok()) << f.status.message();
  EXPECT_DOUBLE_EQ(f.temperatureFloor[0], 30.0);
  EXPECT_DOUBLE_EQ(f.temperatureCeiling[0], 6000.0);
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::vector<int>& owned = rn.rankNodes[me];
  for (std::size_t i = 0; i < owned.size(); ++i) {
    const double z = rn.meshNodeCoords[static_cast<std::size_t>(owned[i])][2];
    const double T = f.solutions[0][0].slots[me][i];
    if (z < 1e-12 || z > 1 - 1e-12)
      EXPECT_EQ(T, 450.0);
    else
      EXPECT_TRUE(T == 300.0 || T == 600.0) << T;
  }
  // The diffusivity of each body's material: 0.2 and 0.4.
  for (const auto& slot : f.viscosity[0][0].slots)
    for (double v : slot) EXPECT_TRUE(v == 0.2 || v == 0.4) << v;
  f.IterateFluid();
  EXPECT_TRUE(f.status.ok()) << f.status.message();
  EXPECT_DOUBLE_EQ(f.fluidTime, 1e-3);
}

TEST(FluidBinding, ABodyWithoutAFluidMaterialIsRefusedNamingItsLine) {
  BoundRoot b;
  ReadNew& rn = b.c.r;
  rn.bodySources[1] = {0, 3};
  rn.bodySourceLines.assign(2, {});
  rn.bodySourceLines[1].number = 17;
  const tarrow::RunStatus s = tarrow::FluidBind(rn);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(), "\"durava.call\" line 17: body 2 names fluid material 3, but fluid component 1 has 2 "
                         "\"Fluid Material\" lines");
}

}  // namespace
