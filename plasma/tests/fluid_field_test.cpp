// The fluid's space charge in the field solve, on a root object of its own
// over 1-4 ranks: a uniform charged fluid between grounded plates 0.1 m apart
// gives the parabola rho L^2 / (8 eps0) at mid-gap, and the potential stays
// there over many field steps with fluid steps between them (the field takes
// the change of the charge, not the whole charge again).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Globals.h"
#include "fem/tests/RootCase.h"
#include "plasma/FluidBinding.h"
#include "plasma/FluidNew.h"

namespace {

using fieldtest::RootCase;

TEST(FluidField, AChargedFluidSlabBetweenGroundedPlatesPeaksAtRhoLSquaredOverEightEps0) {
  const double L = 0.1, density = 1e-14, mass = 5.1e-26;
  const double rho = density / mass * keDurava;  // 3.1415e-8 C/m^3
  const double peak = rho * L * L / (8 * kVacPerm);
  ASSERT_NEAR(peak, 4.435, 1e-3);
  fieldtest::InDirectory dir("fluid_slab");
  RootCase c;
  c.Build(4, [](double, double, double) { return 0; }, {{1.0, 0.0}}, 0.0, 0.0, true, L);
  testlayout::BuildLayout(c.r, c.tm, 3, 2);
  ReadNew& rn = c.r;
  rn.fluidEnabled = true;
  rn.fluidSource = true;
  rn.elementFluidSourceFlag.resize(rn.layouts.at(static_cast<std::size_t>(rn.auxLayout)), 1.0);
  rn.fluidComponentCount = 1;
  rn.fluidParticleMass = {mass};
  rn.fluidParticleDurava = {1.0};
  rn.fluidMaterials = {{{0.0, 0.0}}};
  rn.fluidIntervalSteps = {20};
  rn.fluidIntervalDt = {1e-9};
  rn.fluidIntervalWriteEvery = {5};
  rn.initialValueLists = {{300.0}, {density}, {0.0}, {0.0}, {0.0}, {}};
  rn.fluidBodies = {{{1, 1, 1, 1, 1, 0}}};
  rn.fluidDirichletNodes.assign(5, {{}});
  rn.fluidDirichletPositions.assign(5, {{}});
  rn.fluidDirichletValues.assign(5, {{}});
  ASSERT_TRUE(tarrow::FluidBind(rn).ok());
  tarrow::FluidNew& f = rn.fluidNew;
  f.InitialMatrices();
  tarrow::FluidOpenResultsOnRoot(rn);  // the driver's next call after the set-up checks
  ASSERT_TRUE(f.status.ok()) << f.status.message();
  f.DuravaUpdate();
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  double first = 0.0;
  for (int step = 1; step <= 8; ++step) {
    c.fa.GeneralPotentialSolve(1e-6 * step);
    ASSERT_EQ(c.fa.status.message(), "");
    // Two fluid steps between field solves, one after some: the state (and
    // so the charge) does not change without sources.
    for (int k = 0; k < step % 3; ++k) f.IterateFluid();
    ASSERT_TRUE(f.status.ok()) << f.status.message();
    double top = 0.0;
    for (std::size_t p = 0; p < c.Owned().size(); ++p)
      if (std::abs(c.Z(p) - L / 2) < 1e-9 * L) top = std::max(top, c.Own(c.fa.potential, p));
    rn.MaxDoubleToZero(top);
    if (step == 1) first = top;
    EXPECT_NEAR(top, peak, 5e-3 * peak) << "field step " << step;
    EXPECT_NEAR(top, first, 1e-9 * first) << "field step " << step;
  }
}

}  // namespace
