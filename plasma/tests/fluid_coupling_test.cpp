// What the fluid gives the rest of the run, on a box mesh over 1-4 ranks: the
// space charge of its charged species, the inverse square Debye length of
// each owned element against the closed form, and the gather onto the
// control rank, which holds every node's value whatever the rank count.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Globals.h"
#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;
using Point = std::array<double, 3>;

constexpr double kMass = 5.1e-26;

// Two species: Z = +1 and Z = -2 (or both neutral), densities and
// temperatures that vary over the box.
void TwoSpecies(Model& r, double z0, double z1) {
  r.Mesh(meshtest::CubeGrid(3));
  r.AddSpecies({kMass, z0, 0.0, 0.0, {300.0, 1e-14, 0.0, 0.0, 0.0}});
  r.AddSpecies({2 * kMass, z1, 0.0, 0.0, {300.0, 1e-14, 0.0, 0.0, 0.0}});
  r.Start();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  for (int s = 0; s < 2; ++s)
    for (int c = 0; c < 5; ++c) {
      std::vector<double>& v = r.Own(c, s);
      for (std::size_t i = 0; i < v.size() && i < r.c.Owned().size(); ++i) {
        const Point& x = r.c.X(r.c.Owned()[i]);
        v[i] = (c + 1) * (s + 1) * (1.0 + x[0] + 2 * x[1] + 3 * x[2]) * (c == 1 ? 1e-14 : 1.0);
      }
      r.c.f.SendRecv(r.f.solutions[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)]);
    }
}

TEST(FluidCoupling, TheSpaceChargeIsTheSumOfTheChargedSpeciesAndTheirHalosAreCurrent) {
  for (const bool charged : {true, false}) {
    Model r;
    TwoSpecies(r, charged ? 1.0 : 0.0, charged ? -2.0 : 0.0);
    r.f.DuravaUpdate();
    const auto& slots = r.f.fluidDuravaDensity.slots;
    const init_parvector& L = r.c.f.layouts[static_cast<std::size_t>(r.c.f.nodeLayout)];
    for (std::size_t rank = 0; rank < slots.size(); ++rank)
      for (const auto& [g, pos] : L.slotMaps[rank]) {
        const Point& x = r.c.X(static_cast<int>(g));
        const double base = 1.0 + x[0] + 2 * x[1] + 3 * x[2];
        // rho_s = 2 (s + 1) 1e-14 base; Z e / m = e / m and -2 e / (2 m).
        const double want = charged ? keDurava / kMass * (2e-14 * base - 4e-14 * base) : 0.0;
        EXPECT_NEAR(slots[rank][pos], want, 1e-14 * std::abs(want)) << "node " << g << " charged " << charged;
      }
  }
}

// 1 eV and 10^12 m^-3 (m = 5.1e-26 kg, so 5.1e-14 kg/m^3, a density below
// 1e-12 kg/m^3): lambda_D = sqrt(eps0 k T / (n e^2)) = 7.434e-3 m, to 0.1 %;
// per species on a floor of 1e-6; neutral species and a run without the wake
// reduction add nothing.
TEST(FluidCoupling, TheDebyeTermIsTheInverseSquareDebyeLengthOfTheChargedSpecies) {
  const double T = kKelvinPerEV, n = 1e12;
  const double lambda = std::sqrt(kVacPerm * kBoltzmann * T / (n * keDurava * keDurava));
  ASSERT_NEAR(lambda, 7.434e-3, 1e-6);
  struct Row {
    const char* name;
    double z0, z1, scale;
    bool fluidSource;
    int charged;  // species that add 1/lambda^2; < 0: the call leaves the list alone
  };
  const Row rows[] = {
      {"one charged species", 1.0, 0.0, 1.0, true, 1},
      {"two charged species", 1.0, -1.0, 1.0, true, 2},
      {"neutral", 0.0, 0.0, 1.0, true, 0},
      {"no wake reduction", 1.0, 1.0, 0.0, true, -1},
      {"no fluid or particle sources", 1.0, 1.0, 1.0, false, -1},
  };
  for (const Row& row : rows) {
    Model r;
    r.Mesh(meshtest::CubeGrid(2));
    r.AddSpecies({kMass, row.z0, 0.0, 0.0, {T, n * kMass, 0.0, 0.0, 0.0}});
    r.AddSpecies({kMass, row.z1, 0.0, 0.0, {T, n * kMass, 0.0, 0.0, 0.0}});
    r.fc.reductionScale = row.scale;
    r.fc.fluidSources = row.fluidSource;
    r.Start();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    r.f.fluidDebyeInverseSquare = {42.0};
    r.f.DebyeUpdate();
    const std::vector<double>& d = r.f.fluidDebyeInverseSquare;
    if (row.charged < 0) {
      EXPECT_EQ(d, std::vector<double>{42.0}) << row.name;
      continue;
    }
    ASSERT_EQ(d.size(), r.domain->ownedElements.size()) << row.name;
    for (double v : d) {
      if (row.charged == 0) {
        EXPECT_EQ(v, 1e-6) << row.name;
      } else {
        EXPECT_NEAR(1 / std::sqrt((v - 1e-6) / row.charged), lambda, 1e-3 * lambda) << row.name;
      }
    }
  }
}

// Zero and negative states stay finite through the floors.
TEST(FluidCoupling, AnEmptyColdNodeKeepsTheDebyeTermFinite) {
  Model r;
  r.Mesh(meshtest::CubeGrid(2));
  r.AddSpecies({kMass, 1.0, 0.0, 0.0, {0.0, 0.0, 0.0, 0.0, 0.0}});
  r.fc.reductionScale = 1.0;
  r.fc.picSources = true;
  r.Start();
  for (double& v : r.Own(0, 0)) v = -5.0;
  for (double& v : r.Own(1, 0)) v = 0.0;
  r.c.f.SendRecv(r.f.solutions[0][0]);
  r.c.f.SendRecv(r.f.solutions[1][0]);
  r.f.DebyeUpdate();
  for (double v : r.f.fluidDebyeInverseSquare) EXPECT_TRUE(std::isfinite(v) && v > 0.0) << v;
}

// The control rank's copies hold every node's value in global order, on any
// rank count: 1 + 7 S vectors; minimal file writing gathers nothing.
TEST(FluidCoupling, TheGatherPutsEveryNodesValueOnTheControlRank) {
  for (const bool minimal : {false, true}) {
    Model r;
    r.fc.minimalFileWriting = minimal;
    TwoSpecies(r, 1.0, -2.0);
    for (int s = 0; s < 2; ++s)
      for (int c = 0; c < 2; ++c) {
        std::vector<double>& v = r.f.cycleSources[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)].slots[static_cast<std::size_t>(kMyRank)];
        for (std::size_t i = 0; i < r.c.Owned().size(); ++i) v[i] = 10.0 * c + s + r.c.Owned()[i];
      }
    r.f.DuravaUpdate();
    r.f.FlushtoMain();
    const std::size_t N = r.c.m.meshNodeCoords.size();
    if (kMyRank != kMPIControl || minimal) {
      EXPECT_TRUE(r.f.solutions[1][0].fullValues.empty());
      EXPECT_TRUE(r.f.fluidDuravaDensity.fullValues.empty());
      continue;
    }
    for (std::size_t g = 0; g < N; ++g) {
      const Point& x = r.c.X(static_cast<int>(g));
      const double base = 1.0 + x[0] + 2 * x[1] + 3 * x[2];
      EXPECT_NEAR(r.f.fluidDuravaDensity.fullValues.at(g), keDurava / kMass * (-2e-14 * base),
                  1e-14 * keDurava / kMass * 2e-14 * base);
      for (int s = 0; s < 2; ++s) {
        for (int c = 0; c < 2; ++c)
          EXPECT_EQ(r.f.cycleSources[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)].fullValues.at(g),
                    10.0 * c + s + static_cast<double>(g));
        for (int c = 0; c < 5; ++c)
          EXPECT_DOUBLE_EQ(r.f.solutions[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)].fullValues.at(g),
                           (c + 1) * (s + 1) * base * (c == 1 ? 1e-14 : 1.0));
      }
    }
  }
}

}  // namespace
