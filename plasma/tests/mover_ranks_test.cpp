// The deposit and the migration across ranks: the deposit of one particle
// set equals one rank's on any rank count and conserves charge; migration
// keeps count, weight and every record field, in arrival order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include "mesh/SubTetrahedra.h"
#include "plasma/Deposit.h"
#include "plasma/Conservation.h"
#include "plasma/ElementMoments.h"
#include "plasma/PicConstants.h"
#include "plasma/ImpactMerge.h"
#include "plasma/Migration.h"
#include "plasma/MoverPass.h"
#include "plasma/NodeCurl.h"
#include "plasma/tests/RankBox.h"

namespace tarrow {
namespace {

using namespace test;

TEST(ExplicitDeposit, ChargeIsConservedAndEqualOnAnyRankCount) {
  const test::TetBox b(4, 3, 2, 0.01);
  const auto all = Particles(b, 5, 11);
  const auto V = ControlVolumes(b);
  std::vector<int> slot(b.nodes.size());
  for (std::size_t i = 0; i < slot.size(); ++i) slot[i] = static_cast<int>(i);

  auto deposit = [&](int ranks, int rank) {
    const std::vector<int> owner = Slabs(b, ranks);
    std::vector<int> mine;
    std::vector<int> pos(b.elements.size(), -1);
    for (std::size_t e = 0; e < owner.size(); ++e)
      if (owner[e] == rank) {
        pos[e] = static_cast<int>(mine.size());
        mine.push_back(static_cast<int>(e));
      }
    SubTetTable table;
    FillSubTetTable(b.nodes, b.elements, mine, table);
    ParticleStore s;
    s.SizeFirst(all.size());
    std::vector<double> rho(V.size(), 0.0), cx(V.size(), 0.0), cy(V.size(), 0.0), cz(V.size(), 0.0);
    std::vector<double> matrix(64 * mine.size(), 0.0);
    const NodeDeposit out{slot, V, rho, {cx, cy, cz}, matrix};
    for (const Particle& p : all) {
      const int at = pos[static_cast<std::size_t>(p.element)];
      if (at < 0) continue;
      const auto j = static_cast<std::size_t>(s.particleCount++);
      s.x[j] = p.p[0], s.y[j] = p.p[1], s.z[j] = p.p[2];
      s.vx[j] = p.v[0], s.vy[j] = p.v[1], s.vz[j] = p.v[2];
      s.durava[j] = p.q, s.weight[j] = p.w, s.mass[j] = 1e-30, s.element[j] = p.element;
      EXPECT_TRUE(ScatterExplicit(s, j, table[static_cast<std::size_t>(at)], at, 4, 1e-9, out));
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) sum += s.nodeWeight[k][0][j];
      EXPECT_NEAR(sum, 1.0, 1e-14);
    }
    ChargeToDensity(out);
    return rho;
  };

  std::vector<double> mine = deposit(Size(), Rank());
  std::vector<double> rho(mine.size(), 0.0);
  WMPI_Allreduce(mine.data(), rho.data(), static_cast<int>(mine.size()), WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  const std::vector<double> one = deposit(1, 0);

  double q = 0.0, qa = 0.0, nodes = 0.0;
  for (const Particle& p : all) q += p.q, qa += std::fabs(p.q);
  for (std::size_t n = 0; n < rho.size(); ++n) nodes += rho[n] * V[n];
  EXPECT_NEAR(nodes, q, 1e-12 * qa);
  double scale = 0.0;
  for (double x : one) scale = std::max(scale, std::fabs(x));
  for (std::size_t n = 0; n < rho.size(); ++n) EXPECT_NEAR(rho[n], one[n], 1e-12 * scale) << "node " << n;
}

// A beam through every partition: each particle's element becomes one a
// few slabs on, so that every rank sends to and receives from the others.
// With the implicit pass's response rows the record is nine words longer:
// they must arrive with their own particle, in their order.
class MigrateBeam : public ::testing::TestWithParam<bool> {};

TEST_P(MigrateBeam, ThroughEveryPartitionKeepsCountWeightAndRecords) {
  const bool response = GetParam();
  const int P = Size(), me = Rank();
  test::TetBox b(8, 2, 2, 0.01);
  const std::vector<int> owner = Slabs(b, P);
  const PicDomain d = MakePicDomain(b.Mesh(), owner, me, {});
  const auto all = Particles(b, 2, 5);
  const int ne = static_cast<int>(b.elements.size());
  auto moved = [&](int e) { return (e * 7 + 5 * 6 * 2) % ne; };

  ParticleStore s;
  s.withResponse = response;
  s.SizeFirst(8);  // far below what arrives: the receiver grows
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Particle& p = all[k];
    if (owner[static_cast<std::size_t>(p.element)] != me) continue;
    s.Reserve(static_cast<std::size_t>(s.particleCount) + 1);
    const auto j = static_cast<std::size_t>(s.particleCount++);
    s.alive[j] = 1;
    s.element[j] = moved(p.element);  // where the push left it
    s.x[j] = p.p[0], s.vx[j] = p.v[0], s.weight[j] = p.w, s.durava[j] = p.q, s.mass[j] = 1e-27;
    s.oldX[j] = -p.p[0], s.oldY[j] = -p.p[1], s.oldZ[j] = -p.p[2];
    s.speedFactor[j] = 1.0 + 1e-3 * static_cast<double>(k);
    s.environment[j] = static_cast<int>(k % 3);
    s.driftPending[j] = static_cast<int>(k % 2);
    s.key[j] = 1000 + k;
    if (response)
      for (std::size_t e = 0; e < 9; ++e) s.responseMatrix[e][j] = static_cast<double>(e) + 1e-3 * static_cast<double>(k);
  }
  const int before = s.particleCount;
  double weight = 0.0;
  for (int j = 0; j < s.particleCount; ++j) weight += s.weight[static_cast<std::size_t>(j)];
  const double totalWeight = Sum(weight);

  const MigrationCounts c = MigrateParticles(d, s, 3, WMPI_COMM_WORLD);
  EXPECT_EQ(s.particleCount, before + c.received);
  ASSERT_GE(s.capacity(), static_cast<std::size_t>(s.particleCount));
  if (P > 1) {
    EXPECT_GT(c.sent, 0);
    EXPECT_GT(c.received, 0);
  }

  double live = 0.0, w = 0.0;
  for (int j = 0; j < s.particleCount; ++j) {
    const auto k = static_cast<std::size_t>(j);
    if (!s.alive[k]) continue;
    live += 1.0;
    w += s.weight[k];
    EXPECT_EQ(owner[static_cast<std::size_t>(s.element[k])], me);
    const std::size_t i = s.key[k] - 1000;
    ASSERT_LT(i, all.size());
    const Particle& p = all[i];
    EXPECT_EQ(s.element[k], moved(p.element));
    EXPECT_EQ(s.x[k], p.p[0]);
    EXPECT_EQ(s.oldZ[k], -p.p[2]);
    EXPECT_EQ(s.speedFactor[k], 1.0 + 1e-3 * static_cast<double>(i));
    EXPECT_EQ(s.environment[k], static_cast<int>(i % 3));
    EXPECT_EQ(s.driftPending[k], static_cast<int>(i % 2));
    if (response) {
      for (std::size_t e = 0; e < 9; ++e)
        EXPECT_EQ(s.responseMatrix[e][k], static_cast<double>(e) + 1e-3 * static_cast<double>(i)) << e;
    }
  }
  EXPECT_EQ(Sum(live), static_cast<double>(all.size()));
  EXPECT_NEAR(Sum(w), totalWeight, 1e-12 * totalWeight);

  // Arrivals by source rank, then in the order the source found them.
  std::pair<int, std::uint64_t> last{-1, 0};
  for (int j = before; j < s.particleCount; ++j) {
    const std::uint64_t key = s.key[static_cast<std::size_t>(j)];
    const std::pair<int, std::uint64_t> now{owner[static_cast<std::size_t>(all[key - 1000].element)], key};
    EXPECT_NE(now.first, me);
    EXPECT_LT(last, now);
    last = now;
  }
}
INSTANTIATE_TEST_SUITE_P(WithAndWithoutResponse, MigrateBeam, ::testing::Bool());

// A cold electron slab over ions at the same points, displaced by 1 % of the
// box, oscillates at the plasma frequency: the pass (move, tracking,
// migration, deposit, gather, kick) against 2 pi / omega_pe = 1.114e-7 s at
// 1e12 m^-3. The field is the test's own: Gauss's law along x from the
// deposited node charges, summed over the ranks.
TEST(ExplicitPass, LangmuirPeriodOfAColdSlab) {
  constexpr double kEps0 = 8.8541878128e-12, kQ = 1.602176634e-19, kMe = 9.1093837015e-31;
  const int P = Size(), me = Rank();
  const double L = 0.16, n0 = 1e12;
  test::TetBox b(32, 1, 1, L / 32);
  const std::vector<int> owner = Slabs(b, P);
  const PicDomain d = MakePicDomain(b.Mesh(), owner, me, {});
  SubTetTable table;
  FillSubTetTable(b.nodes, b.elements, d.ownedElements, table);
  const auto V = ControlVolumes(b);
  const std::size_t nn = b.nodes.size();
  std::vector<int> slot(nn);
  for (std::size_t i = 0; i < nn; ++i) slot[i] = static_cast<int>(i);

  // Particles in the middle half, on every rank the same; each rank keeps
  // those in its elements. Ions are species 1 and too heavy to move.
  const double delta = 0.01 * L, area = b.h * b.h;
  std::vector<Particle> all;
  for (const Particle& p : Particles(b, 6, 21))
    if (p.p[0] > L / 4 && p.p[0] < 3 * L / 4) all.push_back(p);
  const double weight = n0 * (L / 2) * area / static_cast<double>(all.size());
  ParticleStore s;
  s.SizeFirst(4 * all.size());
  const double x0 = PlaceSlab(b, d, owner, all, delta, weight, s, [&](std::size_t j, int species) {
    s.mass[j] = species == 0 ? kMe : 1e6;
    s.durava[j] = (species == 0 ? -kQ : kQ) * weight;
  });

  std::vector<double> rho(nn), cx(nn), cy(nn), cz(nn), Ex(nn, 0.0), Eold(nn, 0.0), zero(nn, 0.0);
  std::vector<double> collected(b.elements.size(), 0.0);
  WallRules walls;
  walls.bodyLoss = {{1.0, 1.0}};
  const AngleTable cosine = CosineCDF();
  struct NoDraws final : DrawSource {
    double Uniform() override { return 0.5; }
  } draws;
  PassView view{d, table, {slot, V, rho, {cx, cy, cz}, {}}, {slot, {Ex, zero, zero}, {Eold, zero, zero}, 0.5, {}, {}},
                walls, cosine, draws, collected};
  // Gauss along x: E(x) = (charge left of x) / (eps0 A), nodes on x count half.
  std::vector<double> planeCharge(static_cast<std::size_t>(b.nx) + 1);
  PassHooks hooks;
  hooks.migrate = [&] { MigrateParticles(d, s, 2, WMPI_COMM_WORLD); };
  hooks.fieldStep = [&] {
    std::vector<double> sum(nn);
    WMPI_Allreduce(rho.data(), sum.data(), static_cast<int>(nn), WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
    std::fill(planeCharge.begin(), planeCharge.end(), 0.0);
    for (std::size_t i = 0; i < nn; ++i)
      planeCharge[static_cast<std::size_t>(std::lround(b.nodes[i][0] / b.h))] += sum[i] * V[i];
    Eold = Ex;
    std::vector<double> plane(planeCharge.size());
    double left = 0.0;
    for (std::size_t k = 0; k < plane.size(); ++k) {
      plane[k] = (left + 0.5 * planeCharge[k]) / (kEps0 * area);
      left += planeCharge[k];
    }
    for (std::size_t i = 0; i < nn; ++i) Ex[i] = plane[static_cast<std::size_t>(std::lround(b.nodes[i][0] / b.h))];
  };

  const double wpe = std::sqrt(n0 * kQ * kQ / (kEps0 * kMe));
  const double period = 2.0 * std::numbers::pi / wpe;
  EXPECT_NEAR(period, 1.114e-7, 0.001e-7);
  const double dt = period / 200.0;
  SpeedStats stats;
  stats.Reset(2);
  const MoverFlags flags = PassFor({false, false, false, false, true, false, false});
  SlabCrossings crossings{x0, static_cast<double>(all.size()), delta};
  for (int step = 0; step < 1150; ++step) {
    ASSERT_TRUE(RunPass(flags, view, s, dt, nullptr, stats, hooks).ok());
    crossings.After(s, dt);
  }
  ASSERT_GE(crossings.at.size(), 6u);
  const double measured = crossings.Period();
  EXPECT_NEAR(measured / period, 1.0, 0.02) << "measured " << measured;
  EXPECT_EQ(LiveOverRanks(s), 2.0 * static_cast<double>(all.size()));  // none lost, none doubled by migration
}

// Tetrahedra of a 3 x 2 x 2 box of cubes of side 0.5, and hexahedra of the
// same grid (standard numbering, sheared in y).
struct CurlMeshes {
  struct Mesh {
    const char* name;
    const std::vector<std::array<double, 3>>& nodes;
    const std::vector<std::vector<int>>& elements;
    // This rank's block of elements into `table`; FillSubTetTable's result.
    std::size_t Mine(SubTetTable& table) const {
      std::vector<int> mine;
      const int E = static_cast<int>(elements.size());
      for (int e = 0; e < E; ++e)
        if (e * Size() / E == Rank()) mine.push_back(e);
      return FillSubTetTable(nodes, elements, mine, table);
    }
    // Every node in its own slot.
    std::vector<int> Slots() const {
      std::vector<int> slot(nodes.size());
      for (std::size_t i = 0; i < slot.size(); ++i) slot[i] = static_cast<int>(i);
      return slot;
    }
  };
  std::vector<std::array<double, 3>> hexNodes;
  std::vector<std::vector<int>> hexes;
  test::TetBox tets{3, 2, 2, 0.5};
  CurlMeshes() {
    const int nx = 3, ny = 2, nz = 2;
    const auto id = [&](int i, int j, int k) { return (k * (ny + 1) + j) * (nx + 1) + i; };
    for (int k = 0; k <= nz; ++k)
      for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) hexNodes.push_back({0.5 * i, 0.5 * j + 0.1 * i, 0.5 * k});
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
          hexes.push_back({id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1),
                           id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1), 0});
  }
  std::array<Mesh, 2> All() const { return {{{"tetrahedra", tets.nodes, tets.elements}, {"hexahedra", hexNodes, hexes}}}; }
};

// (-q y, q x, 0) has the curl (0, 0, 2 q): returned at every node, on
// tetrahedra and on hexahedra (six sub-tetrahedra each), whatever the ranks.
// The leapfrog's pair: over the lumped volume the strong curl gives it at
// every node, the weak one inside the box (it leaves out the boundary
// integral); and for rough fields F, G the two are adjoint,
// sum G . strong(F) = sum F . weak(G).
TEST(NodeCurl, RotationFieldGivesTwiceItsRateAtEveryNode) {
  const double q = 3.5;
  const CurlMeshes meshes;
  for (const CurlMeshes::Mesh& m : meshes.All()) {
    SCOPED_TRACE(m.name);
    const std::size_t nn = m.nodes.size();
    SubTetTable table;
    ASSERT_EQ(m.Mine(table), 0u);
    const std::vector<int> slot = m.Slots();
    std::vector<double> fx(nn), fy(nn), fz(nn, 0.0), count(nn, 0.0), cx(nn, 0.0), cy(nn, 0.0), cz(nn, 0.0);
    for (std::size_t i = 0; i < nn; ++i) fx[i] = -q * m.nodes[i][1], fy[i] = q * m.nodes[i][0];
    CountSubTetVertices(table, slot, count);
    AddSubTetCurls(table, slot, {fx, fy, fz}, {cx, cy, cz});
    // The owners' sums (the halo sums of the program).
    for (auto* v : {&count, &cx, &cy, &cz})
      WMPI_Allreduce(v->data(), v->data(), static_cast<int>(nn), WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
    for (std::size_t i = 0; i < nn; ++i) {
      ASSERT_GT(count[i], 0.0);
      EXPECT_NEAR(cx[i] / count[i], 0.0, 1e-12);
      EXPECT_NEAR(cy[i] / count[i], 0.0, 1e-12);
      EXPECT_NEAR(cz[i] / count[i], 2.0 * q, 1e-12) << "node " << i;
    }
    // The leapfrog's pair (NodeCurl.h).
    const auto summed = [&](std::vector<double>& v) {
      WMPI_Allreduce(v.data(), v.data(), static_cast<int>(nn), WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
    };
    std::vector<double> volume(nn, 0.0);
    AddSubTetVolumes(table, slot, volume);
    summed(volume);
    const auto curls = [&](bool weak, const std::array<std::vector<double>, 3>& F) {
      std::array<std::vector<double>, 3> c;
      for (auto& v : c) v.assign(nn, 0.0);
      if (weak) AddWeakCurls(table, slot, {F[0], F[1], F[2]}, {c[0], c[1], c[2]});
      else AddStrongCurls(table, slot, {F[0], F[1], F[2]}, {c[0], c[1], c[2]});
      for (auto& v : c) summed(v);
      return c;
    };
    std::array<std::vector<double>, 3> rot{std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn, 0.0)};
    for (std::size_t i = 0; i < nn; ++i) rot[0][i] = -q * m.nodes[i][1], rot[1][i] = q * m.nodes[i][0];
    const auto strong = curls(false, rot), weak = curls(true, rot);
    for (std::size_t i = 0; i < nn; ++i) {
      ASSERT_GT(volume[i], 0.0);
      EXPECT_NEAR(strong[2][i] / volume[i], 2.0 * q, 1e-12) << "node " << i;
      EXPECT_NEAR(strong[0][i] / volume[i], 0.0, 1e-12);
      const auto& x = m.nodes[i];
      const bool inside = std::string(m.name) == "tetrahedra" && x[0] > 1e-9 && x[0] < 1.5 - 1e-9 &&
                          x[1] > 1e-9 && x[1] < 1.0 - 1e-9 && x[2] > 1e-9 && x[2] < 1.0 - 1e-9;
      if (inside) {
        EXPECT_NEAR(weak[2][i] / volume[i], 2.0 * q, 1e-12) << "node " << i;
      }
    }
    std::array<std::vector<double>, 3> F, G;
    for (std::size_t k = 0; k < 3; ++k) {
      F[k].resize(nn), G[k].resize(nn);
      for (std::size_t i = 0; i < nn; ++i) {
        F[k][i] = std::sin(1.3 * static_cast<double>(i) + 0.7 * static_cast<double>(k));
        G[k][i] = std::cos(2.9 * static_cast<double>(i) - 1.1 * static_cast<double>(k));
      }
    }
    const auto sF = curls(false, F), wG = curls(true, G);
    double left = 0.0, right = 0.0, scale = 0.0;
    for (std::size_t k = 0; k < 3; ++k)
      for (std::size_t i = 0; i < nn; ++i) {
        left += G[k][i] * sF[k][i];
        right += F[k][i] * wG[k][i];
        scale += std::abs(G[k][i] * sF[k][i]);
      }
    EXPECT_NEAR(left, right, 1e-13 * scale);
  }
}

// "By Elements" equals "By Particles" for number and charge, before and after
// a migration whose leavers stay in the store dead but still name their
// element; the totals are those of the whole population on any rank count.
TEST(PlasmaTotals, ByElementsEqualsByParticlesThroughAMigration) {
  const int P = Size(), me = Rank();
  test::TetBox b(8, 2, 2, 0.01);
  const std::vector<int> owner = Slabs(b, P);
  const PicDomain d = MakePicDomain(b.Mesh(), owner, me, {});
  const auto all = Particles(b, 3, 9);
  ParticleStore s;
  s.SizeFirst(2 * all.size());
  double q = 0.0, n = 0.0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Particle& p = all[k];
    q += p.q, n += p.w;
    if (owner[static_cast<std::size_t>(p.element)] != me) continue;
    const auto j = static_cast<std::size_t>(s.particleCount++);
    s.alive[j] = 1, s.element[j] = p.element, s.environment[j] = static_cast<int>(k % 2);
    s.x[j] = p.p[0], s.y[j] = p.p[1], s.z[j] = p.p[2];
    s.vx[j] = 1e5 * p.v[0], s.vy[j] = 1e5 * p.v[1], s.vz[j] = 1e5 * p.v[2];
    s.weight[j] = p.w, s.durava[j] = p.q, s.mass[j] = 9.1e-31;
  }
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    ElementMoments m;
    m.Shape(2, d.ownedElements.size());
    ElementUpdate(d, s, 1.5, false, m);
    const PlasmaTotals e = TotalsByElements(d, m), p = TotalsByParticles(s);
    EXPECT_NEAR(Sum(e.number), n, 1e-12 * n);
    EXPECT_NEAR(Sum(p.number), n, 1e-12 * n);
    EXPECT_NEAR(Sum(e.charge), q, 1e-12 * std::fabs(q));
    EXPECT_NEAR(Sum(p.charge), q, 1e-12 * std::fabs(q));
    EXPECT_NEAR(Sum(e.energy), Sum(p.energy), 1e-12 * Sum(p.energy));
  };
  check("before");
  const int ne = static_cast<int>(b.elements.size());
  for (int j = 0; j < s.particleCount; ++j) s.element[static_cast<std::size_t>(j)] = (s.element[static_cast<std::size_t>(j)] * 5 + 17) % ne;
  MigrateParticles(d, s, 2, WMPI_COMM_WORLD);
  check("after");
  const std::string log = ConservationLog(PlasmaTotals{}, PlasmaTotals{1.5, 0, 0, 0, 2e10, -3.2e-9});
  EXPECT_NE(log.find("By Particles: 1.5000e+00 0.0000e+00 0.0000e+00 0.0000e+00 2.0000e+10 -3.2000e-09"),
            std::string::npos)
      << log;
  EnergyTracking track;
  EXPECT_EQ(track.Line(0.5, {0, 0, 3.0 / kEVPerJoule, 1.0 / kEVPerJoule}), "0.5 4.000000e+00 1.000000e+00 3.000000e+00 0.000000e+00\n");
  EXPECT_EQ(track.Line(1.5, {0, 0, 3.04 / kEVPerJoule, 1.0 / kEVPerJoule}), "1.5 4.040000e+00 1.000000e+00 3.040000e+00 1.000000e+00\n");
}

// A thermal box behind reflecting walls (half of them diffuse, keyed draws):
// after 20 passes with migration every particle is where it is on one rank,
// and the totals agree with the one-rank run.
TEST(ExplicitPass, KeyedThermalBoxIsTheSameOnAnyRankCount) {
  const int P = Size(), me = Rank();
  test::TetBox b(6, 2, 2, 0.01);
  const auto all = Particles(b, 2, 31);
  const AngleTable cosine = CosineCDF();
  WallRules walls;
  walls.bodyLoss = {{0.0}};
  walls.diffuseOn = walls.diffuseAzimuthal = true;
  walls.diffuseProbability = 0.5;
  const std::size_t nn = b.nodes.size();
  std::vector<int> slot(nn);
  for (std::size_t i = 0; i < nn; ++i) slot[i] = static_cast<int>(i);
  const auto V = ControlVolumes(b);
  struct Result {
    PlasmaTotals totals;
    double checksum;
  };
  const auto run = [&](const std::vector<int>& owner) {
    const PicDomain d = MakePicDomain(b.Mesh(), owner, me, {});
    SubTetTable table;
    FillSubTetTable(b.nodes, b.elements, d.ownedElements, table);
    ParticleStore s;
    s.SizeFirst(16);
    for (std::size_t k = 0; k < all.size(); ++k) {
      const Particle& p = all[k];
      if (owner[static_cast<std::size_t>(p.element)] != me) continue;
      s.Reserve(static_cast<std::size_t>(s.particleCount) + 1);
      const auto j = static_cast<std::size_t>(s.particleCount++);
      s.alive[j] = 1, s.element[j] = p.element, s.key[j] = 77 + k;
      s.x[j] = p.p[0], s.y[j] = p.p[1], s.z[j] = p.p[2];
      s.vx[j] = 4e4 * p.v[0], s.vy[j] = 4e4 * p.v[1], s.vz[j] = 4e4 * p.v[2];
      s.weight[j] = p.w, s.durava[j] = p.q, s.mass[j] = 1.67e-27;
    }
    std::vector<double> rho(nn), cx(nn), cy(nn), cz(nn), zero(nn, 0.0), collected(b.elements.size());
    KeyedDraws draws(2026);
    PassView view{d, table, {slot, V, rho, {cx, cy, cz}, {}}, {slot, {zero, zero, zero}, {zero, zero, zero}, 0.5, {}, {}},
                  walls, cosine, draws, collected};
    PassHooks hooks;
    hooks.migrate = [&] { MigrateParticles(d, s, 1, WMPI_COMM_WORLD); };
    SpeedStats stats;
    stats.Reset(1);
    const MoverFlags flags = PassFor({false, false, false, false, true, false, false});
    for (int pass = 0; pass < 20; ++pass) {
      view.passNumber = static_cast<std::uint64_t>(pass);
      EXPECT_TRUE(RunPass(flags, view, s, 1e-7, nullptr, stats, hooks).ok());
    }
    Result r{TotalsByParticles(s), 0.0};
    for (int j = 0; j < s.particleCount; ++j) {
      const auto k = static_cast<std::size_t>(j);
      if (s.alive[k]) r.checksum += (s.x[k] + 2 * s.y[k] + 3 * s.vz[k] * 1e-6) * static_cast<double>(s.key[k] % 97);
    }
    return r;
  };
  const Result one = run(std::vector<int>(b.elements.size(), me));  // every rank alone holds everything
  const Result many = run(Slabs(b, P));
  const auto a = one.totals.Values(), c = many.totals.Values();
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(Sum(c[i]), a[i], 1e-12 * (std::fabs(a[i]) + 1e-300)) << i;
  EXPECT_NEAR(Sum(many.checksum), one.checksum, 1e-12 * std::fabs(one.checksum));
  EXPECT_GT(std::fabs(one.totals.momentumX), 0.0);
}

// Every rank ends with every rank's impacts per key, in rank order, each
// value exact (also beside values that a sum would round them into).
TEST(MergeImpactLists, JoinsEveryRanksImpactsInRankOrder) {
  const int P = Size(), me = Rank();
  // Key 0: rank r has r + 1 impacts; key 1: none anywhere; key 2: only the last rank.
  std::vector<double> a, b, c;
  for (int i = 0; i <= me; ++i) a.push_back(1e300 / (me + 1) + i * 0.1);
  if (me == P - 1) c = {-0.0, 1e-300, 3.0};
  std::vector<double>* lists[] = {&a, &b, &c};
  MergeImpactLists(lists, WMPI_COMM_WORLD);
  std::vector<double> expect;
  for (int r = 0; r < P; ++r)
    for (int i = 0; i <= r; ++i) expect.push_back(1e300 / (r + 1) + i * 0.1);
  EXPECT_EQ(a, expect);
  EXPECT_TRUE(b.empty());
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1], 1e-300);
  EXPECT_EQ(c[2], 3.0);
}

// A record that names a species the receiver does not have stops it as a
// broken invariant once the exchange is over; the sender goes on.
TEST(MigrateParticles, ABrokenRecordIsABrokenInvariant) {
  const int P = Size(), me = Rank();
  if (P < 2) GTEST_SKIP() << "needs two ranks";
  test::TetBox b(4, 1, 1, 0.01);
  std::vector<int> owner(b.elements.size(), 0);
  for (std::size_t e = 12; e < owner.size(); ++e) owner[e] = 1;
  const PicDomain d = MakePicDomain(b.Mesh(), owner, me, {});
  ParticleStore s;
  s.SizeFirst(4);
  if (me == 0) {
    s.particleCount = 1;
    s.alive[0] = 1, s.element[0] = 20, s.environment[0] = 99;
  }
  if (me == 1) {
    EXPECT_THROW(MigrateParticles(d, s, 3, WMPI_COMM_WORLD), std::logic_error);
  } else {
    EXPECT_NO_THROW(MigrateParticles(d, s, 3, WMPI_COMM_WORLD));
  }
}

}  // namespace
}  // namespace tarrow
