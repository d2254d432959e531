// The field step of a particle sub-step on a hand-built root over 1 to 4
// ranks: it advances the field solver by the sub-step and solves (the
// capacitor's linear potential), and the walls' charge collected on any rank
// reaches every copy of its element and, with "ParticlePIC", the solve: a
// uniform charge between grounded plates gives rho z (1 - z) / (2 eps).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem/tests/RootCase.h"
#include "plasma/PICFieldBinding.h"
#include "plasma/PIC.h"
#include "plasma/WallCharge.h"

namespace {

using namespace fieldtest;

const auto kOneBody = [](double, double, double) { return 0; };

TEST(PicFieldIterate, StepsTheFieldBySubStepsAndSolves) {
  InDirectory dir("pic_field_iterate");
  RootCase c;
  c.Build(3, kOneBody, {{1.0, 0.0}}, 0.0, 2.0);
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  for (int k = 1; k <= 3; ++k) {
    const tarrow::RunStatus s = tarrow::PicFieldIterate(c.r, 2e-9);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_NEAR(c.fa.time, k * 2e-9, 1e-24);
    EXPECT_EQ(c.fa.stepCount, k);
    EXPECT_FALSE(c.fa.rebuild);
    for (std::size_t p = 0; p < c.Owned().size(); ++p)
      EXPECT_NEAR(c.Own(c.fa.potential, p), 2.0 * c.Z(p), 1e-9) << "node " << c.Owned()[p];
  }
}

// Rank r collects at a few elements, some shared with other ranks; every
// owned and ghost copy holds the sum over ranks, the value before the
// sub-step is kept, and each rank's collection starts again from zero.
TEST(WallCharge, EveryCopyHoldsTheSumOverRanksAndItAccumulates) {
  RootCase c;
  c.Build(3, kOneBody, {{1.0, 0.0}});
  const init_parvector& L = c.r.layouts[static_cast<std::size_t>(c.r.auxLayout)];
  const std::size_t E = c.r.volumeElements.size();
  tarrow::WallChargeSlots slots = tarrow::BuildWallChargeSlots(L, E);
  parvector<double> total(L), before(L);
  const auto collectedBy = [E](int r, std::vector<double>& v) {
    v.assign(E, 0.0);
    v[7] += 1.0 + r;                                   // every rank
    v[static_cast<std::size_t>(13 * r + 3) % E] += 0.5;  // one per rank
    if (r == 1) v[E - 1] += 4.0;                       // one rank only
  };
  const auto expected = [&](std::size_t e) {
    double sum = 0.0;
    std::vector<double> v;
    for (int r = 0; r < kWorldSize; ++r) {
      collectedBy(r, v);
      sum += v[e];
    }
    return sum;
  };
  std::vector<double> mine;
  for (int pass = 1; pass <= 2; ++pass) {
    collectedBy(kMyRank, mine);
    tarrow::CollectWallCharge(slots, mine, total, before, c.r.comm);
    for (double v : mine) EXPECT_EQ(v, 0.0);
    for (std::size_t r = 0; r < L.slotMaps.size(); ++r)
      for (const auto& [g, pos] : L.slotMaps[r]) {
        EXPECT_NEAR(total.slots[r][pos], pass * expected(g), 1e-15) << "element " << g << " pass " << pass;
        EXPECT_NEAR(before.slots[r][pos], (pass - 1) * expected(g), 1e-15) << "element " << g;
      }
  }
}

TEST(PicFieldIterate, TheWallsChargeEntersTheSolve) {
  InDirectory dir("pic_wall_charge");
  RootCase c;
  c.Build(4, kOneBody, {{1.0, 0.0}}, 0.0, 0.0);
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  const init_parvector& L = c.r.layouts[static_cast<std::size_t>(c.r.auxLayout)];
  c.r.particlePIC = true;
  c.r.elementParticlePicFlag = parvector<double>(std::vector<double>(c.r.volumeElements.size(), 1.0), L);
  c.r.particleBoundaryDurava = parvector<double>(L);
  const double rho = 1e-9;  // C/m^3
  c.r.pic.wallCharge.assign(c.r.volumeElements.size(), kMyRank == 0 ? rho : 0.0);
  const tarrow::RunStatus s = tarrow::PicFieldIterate(c.r, 1e-9);
  ASSERT_TRUE(s.ok()) << s.message();
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    const double z = c.Z(p);
    const double want = rho * z * (1 - z) / (2 * kEps0);
    EXPECT_NEAR(c.Own(c.fa.potential, p), want, 1e-7 * rho / (8 * kEps0)) << "node " << c.Owned()[p] << " z " << z;
  }
}

}  // namespace
