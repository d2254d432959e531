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
#include "plasma/Deposit.h"
#include "plasma/WallCharge.h"

namespace {

using namespace fieldtest;

const auto kOneBody = [](double, double, double) { return 0; };

// n^3 cubes of one dielectric between plates at 0 and `high`, set up.
void SetUpCube(RootCase& c, int n, double high) {
  c.Build(n, kOneBody, {{1.0, 0.0}}, 0.0, high);
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
}

TEST(PicFieldIterate, StepsTheFieldBySubStepsAndSolves) {
  InDirectory dir("pic_field_iterate");
  RootCase c;
  ASSERT_NO_FATAL_FAILURE(SetUpCube(c, 3, 2.0));
  for (int k = 1; k <= 3; ++k) {
    const tarrow::RunStatus s = tarrow::PicFieldIterate(c.r, 2e-9);
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_NEAR(c.fa.time, k * 2e-9, 1e-24);
    EXPECT_EQ(c.fa.stepCount, k);
    EXPECT_FALSE(c.fa.rebuild);
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      EXPECT_NEAR(c.Own(c.fa.potential, p), 2.0 * c.Z(p), 1e-9) << "node " << c.Owned()[p];
      // the field the particles read: -grad phi
      EXPECT_NEAR(c.Own(c.fa.eField[2], p), -2.0, 1e-8) << "node " << c.Owned()[p];
      EXPECT_NEAR(c.Own(c.fa.eField[0], p), 0.0, 1e-8) << "node " << c.Owned()[p];
    }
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
  ASSERT_NO_FATAL_FAILURE(SetUpCube(c, 4, 0.0));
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

// Charges deposited on the particle partition (reversed blocks of
// elements, unlike the field's slabs) reach the field's owners whole:
// sum over nodes of rho V = sum of q on every rank count; every slot the
// gather reads holds its owner's field and previous field exactly, and the
// previous deposit is kept.
TEST(PicFieldStep, DepositReachesTheOwnersWholeAndTheFieldComesBack) {
  InDirectory dir("pic_field_step");
  RootCase c;
  ASSERT_NO_FATAL_FAILURE(SetUpCube(c, 3, 1.0));
  ReadNew& r = c.r;
  const std::size_t E = r.volumeElements.size(), N = r.meshNodeCoords.size();
  r.elementVolumes.resize(E);
  for (std::size_t e = 0; e < E; ++e) {
    const auto& x = r.meshNodeCoords;
    const auto& row = r.volumeElements[e];
    std::array<std::array<double, 3>, 3> m{};
    for (std::size_t v = 0; v < 3; ++v)
      for (std::size_t i = 0; i < 3; ++i)
        m[v][i] = x[static_cast<std::size_t>(row[v + 1])][i] - x[static_cast<std::size_t>(row[0])][i];
    r.elementVolumes[e] = std::abs(m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) / 6.0;
  }
  std::vector<int> particleRank(E);
  for (std::size_t e = 0; e < E; ++e) particleRank[e] = static_cast<int>((E - 1 - e) * kWorldSize / E);
  const tarrow::PicMesh mesh{r.meshNodeCoords, r.volumeElements, r.elementVolumes, r.boundaryElements, r.boundaryParents};
  r.pic.domain = std::make_unique<tarrow::PicDomain>(tarrow::MakePicDomain(mesh, particleRank, kMyRank, {}));
  const tarrow::PicDomain& d = *r.pic.domain;
  SubTetTable table;
  FillSubTetTable(r.meshNodeCoords, r.volumeElements, d.ownedElements, table);
  tarrow::PicNodeArraysFor(r);
  tarrow::PicNodeArrays& a = r.pic.nodeArrays;
  const tarrow::NodeDeposit out{r.pic.nodeLinks.localSlot, a.controlVolume, a.density, {a.current[0], a.current[1], a.current[2]}, {}};
  tarrow::ParticleStore s;
  s.SizeFirst(d.ownedElements.size() + 8);
  double q = 0.0;
  for (std::size_t k = 0; k < d.ownedElements.size(); ++k) {
    const int e = d.ownedElements[k];
    const auto j = static_cast<std::size_t>(s.particleCount++);
    std::array<double, 3> x{0, 0, 0};
    for (int v = 0; v < 4; ++v)
      for (std::size_t i = 0; i < 3; ++i)
        x[i] += r.meshNodeCoords[static_cast<std::size_t>(r.volumeElements[static_cast<std::size_t>(e)][static_cast<std::size_t>(v)])][i] / 4;
    s.x[j] = x[0], s.y[j] = x[1], s.z[j] = x[2];
    s.durava[j] = 1e-12 * (1 + e % 3), s.weight[j] = 1.0, s.mass[j] = 1.67e-27, s.element[j] = e, s.alive[j] = 1;
    ASSERT_TRUE(tarrow::ScatterExplicit(s, j, table[k], static_cast<int>(k), 4, 1e-9, out));
    q += s.durava[j];
  }
  tarrow::ChargeToDensity(out);
  double qAll = 0.0;
  WMPI_Allreduce(&q, &qAll, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);

  const std::vector<int>& owned = c.Owned();
  std::vector<double> V(N, 0.0);  // control volumes from the whole mesh
  for (std::size_t e = 0; e < E; ++e)
    for (int v = 0; v < 4; ++v) V[static_cast<std::size_t>(r.volumeElements[e][static_cast<std::size_t>(v)])] += r.elementVolumes[e] / 4;
  const auto global = [&](const parvector<double>& v) {
    std::vector<double> mine(N, 0.0), all(N, 0.0);
    for (std::size_t i = 0; i < owned.size(); ++i) mine[static_cast<std::size_t>(owned[i])] = c.Own(v, i);
    WMPI_Allreduce(mine.data(), all.data(), static_cast<int>(N), WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
    return all;
  };
  std::vector<double> firstDeposit, firstField;
  for (int step = 1; step <= 2; ++step) {
    const tarrow::RunStatus st = tarrow::PicFieldStep(r, 1e-9);
    ASSERT_TRUE(st.ok()) << st.message();
    const std::vector<double> rho = global(r.nodeDuravaDensity);
    double sum = 0.0;
    for (std::size_t n = 0; n < N; ++n) sum += rho[n] * V[n];
    EXPECT_NEAR(sum, qAll, 1e-12 * qAll) << "step " << step;
    const std::vector<double> ez = global(c.fa.eField[2]), ezOld = global(c.fa.eFieldOld[2]);
    EXPECT_NEAR(ez[0], -1.0, 1e-8) << "the capacitor's field, so that the copies carry a value";
    for (std::size_t k = 0; k < r.pic.nodeLinks.localNodes.size(); ++k) {
      const auto n = static_cast<std::size_t>(r.pic.nodeLinks.localNodes[k]);
      EXPECT_EQ(a.E[2][k], ez[n]) << "node " << n;
      EXPECT_EQ(a.Eold[2][k], ezOld[n]) << "node " << n;
    }
    if (step == 1) {
      firstDeposit = rho;
      firstField = ez;
    } else {
      EXPECT_EQ(global(r.nodeDuravaDensityOld), firstDeposit);
      EXPECT_EQ(ezOld, firstField);
    }
  }
}

}  // namespace
