// The fluid ions beside a sheath face and the ions a model returns to them.
#include <gtest/gtest.h>

#include <vector>

#include "core/Globals.h"
#include "plasma/SheathCoupling.h"
#include "plasma/SheathFluidIons.h"

namespace tarrow {
namespace {

TEST(SheathFluidIons, FaceTakesTheNodeMeansOfTemperatureAndNumberDensity) {
  // Two ranks' slots: owned values on rank 0, ghosts of rank 1.
  const NodeSlots T{{1e4, 2e4, 0.0}, {3e4, 6e4}}, rho{{2e-17, 4e-17, 9.0}, {6e-17, 8e-17}};
  const std::vector<std::pair<int, int>> nodes{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const double m = 1.67e-27;
  const auto v = FluidIonsAt(T, rho, m, nodes);
  EXPECT_DOUBLE_EQ(v[0], kBoltzmann * 3e4);
  EXPECT_DOUBLE_EQ(v[1], 5e-17 / m);
  const auto none = FluidIonsAt(T, rho, m, {});
  EXPECT_EQ(none[0], 0.0);
  EXPECT_EQ(none[1], 0.0);
}

// The ions taken out carry what the particle hand-over would have summed for
// them; the electrons stay, in order, with their own sum.
TEST(SheathFluidIons, IonsTakenOutCarryTheHandOversDensityAndElectronsStay) {
  ONEDPIC m;
  m.SurfaceArea = 0.5;
  // Records: an electron, an ion, a neutral (handed as an electron), an
  // ion of charge 2, an electron.
  m.ExitDurava = {-keDurava, keDurava, 0.0, 2 * keDurava, -keDurava};
  m.ExitWeight = {4.0, 6.0, 2.0, 8.0, 1.0};
  m.ExitStepFraction = {0.5, 1.0, 1.0, 0.25, 1.0};
  m.ExitSpeed = {1e6, 1e4, 3e6, 5e3, 2e6};
  m.ExitSpecies = {0, 1, 0, 2, 0};
  m.ExitPosition.assign(5, 1.0);
  m.ExitMass.assign(5, 1.0);
  const double V = 2.0;
  std::vector<double> N, P;
  SumCrossings(m, V, 0, 3, N, P);
  EXPECT_DOUBLE_EQ(TakeIonCrossings(m, V), N[1] + N[2]);
  ASSERT_EQ(m.ExitPosition.size(), 3u);
  EXPECT_EQ(m.ExitSpeed, (std::vector<double>{1e6, 3e6, 2e6}));
  for (auto* v : {&m.ExitPosition, &m.ExitDurava, &m.ExitMass, &m.ExitWeight, &m.ExitStepFraction})
    EXPECT_EQ(v->size(), 3u);
  std::vector<double> Ne, Pe;
  SumCrossings(m, V, 0, 3, Ne, Pe);
  EXPECT_DOUBLE_EQ(Ne[0], N[0]);
  EXPECT_DOUBLE_EQ(Pe[0], P[0]);
  EXPECT_EQ(Ne[1] + Ne[2], 0.0);
  EXPECT_EQ(TakeIonCrossings(m, V), 0.0);
  EXPECT_EQ(m.ExitPosition.size(), 3u);

  // Shared among an element's nodes, the sum over them is the whole.
  NodeSlots into{{0.0, 0.0}, {0.0}};
  AddAtNodes(std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {0, 0}}, 0.25, into);
  EXPECT_EQ(into, (NodeSlots{{0.25, 0.25}, {0.25}}));
}

}  // namespace
}  // namespace tarrow
