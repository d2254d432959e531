// The charge-conserving deposit, the Faraday sweep and the implicit pass
// across ranks: charge and continuity kept node by node, dB/dt = -curl E on
// a linear field, and the upper-hybrid oscillation of a magnetised cold slab
// with the implicit model's energy conserved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "plasma/ElementLocate.h"
#include "plasma/FieldPasses.h"
#include "plasma/Migration.h"
#include "plasma/NodeCurl.h"
#include "plasma/tests/RankBox.h"

namespace tarrow {
namespace {

using namespace test;

std::vector<int> Identity(std::size_t n) {
  std::vector<int> slot(n);
  for (std::size_t i = 0; i < n; ++i) slot[i] = static_cast<int>(i);
  return slot;
}

void SumOverRanks(std::vector<double>& v) {
  std::vector<double> sum(v.size());
  WMPI_Allreduce(v.data(), sum.data(), static_cast<int>(v.size()), WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  v.swap(sum);
}

// A box split among the ranks by `owner`, this rank's domain and
// sub-tetrahedra, node slots equal to node numbers, the control volumes, and
// walls that take every particle (no draws are needed).
struct Box {
  TetBox b;
  std::vector<int> owner;
  PicDomain d;
  SubTetTable table;
  std::size_t nn;
  std::vector<int> slot;
  std::vector<double> V;
  WallRules walls;
  AngleTable cosine = CosineCDF();
  struct NoDraws final : DrawSource {
    double Uniform() override { return 0.5; }
  } draws;
  Box(const TetBox& box, std::vector<int> owners)
      : b(box), owner(std::move(owners)), d(MakePicDomain(b.Mesh(), owner, Rank(), {})), nn(b.nodes.size()),
        slot(Identity(nn)), V(ControlVolumes(b)) {
    FillSubTetTable(b.nodes, b.elements, d.ownedElements, table);
    walls.bodyLoss = {{1.0, 1.0}};
  }
  Box(const Box&) = delete;
};

// A beam moved straight by v speedFactor dt from drawn points, each particle
// deposited by the rank owning its new element, every seventh one entered
// where it stands (a wall's replacement: its start is its position): the
// node charges sum to the particles' charge, the old charges and the
// injected ones to the charges of those that moved and entered,
// (charge - old charge - injected) / dt + flux divergence vanishes at every
// node, and the sums equal one rank's.
TEST(LeapfrogDeposit, ConservesChargeNodeByNodeOnAnyRankCount) {
  const TetBox b(6, 2, 2, 0.01);
  const PicDomain all = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  const double dt = 2e-3;
  struct Moved {
    Particle p;
    double from[3], factor;
    int element;
  };
  std::vector<Moved> beam;
  int k = 0;
  for (const Particle& p : Particles(b, 4, 5)) {
    const bool entered = k % 7 == 3;
    Moved m{p, {p.p[0], p.p[1], p.p[2]}, (k++ % 3 == 0) ? 0.5 : 1.0, -1};
    if (!entered)
      for (int c = 0; c < 3; ++c) m.p.p[c] += m.p.v[c] * m.factor * dt;
    for (int e = 0; e < static_cast<int>(b.elements.size()) && m.element < 0; ++e)
      if (InsideElement(all.faces, e, m.p.p)) m.element = e;
    if (m.element >= 0) beam.push_back(m);
  }
  ASSERT_GT(beam.size(), 300u);
  const std::size_t nn = b.nodes.size();
  const std::vector<int> slot = Identity(nn);

  struct Sums {
    std::vector<double> q, q0, jx, jy, jz, div, in;
  };
  auto deposit = [&](int ranks, int rank) {
    const std::vector<int> owner = Slabs(b, ranks);
    const PicDomain d = MakePicDomain(b.Mesh(), owner, rank, {});
    SubTetTable table;
    FillSubTetTable(b.nodes, b.elements, d.ownedElements, table);
    Sums S{std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn),
           std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn)};
    const LeapfrogDeposit out{slot, S.q, S.q0, {S.jx, S.jy, S.jz}, S.div, S.in};
    ParticleStore s;
    s.SizeFirst(beam.size());
    for (const Moved& m : beam) {
      const int pos = d.ownedPosition[static_cast<std::size_t>(m.element)];
      if (pos < 0) continue;
      const auto j = static_cast<std::size_t>(s.particleCount++);
      s.x[j] = m.p.p[0], s.y[j] = m.p.p[1], s.z[j] = m.p.p[2];
      s.oldX[j] = m.from[0], s.oldY[j] = m.from[1], s.oldZ[j] = m.from[2];
      s.vx[j] = m.p.v[0], s.vy[j] = m.p.v[1], s.vz[j] = m.p.v[2];
      s.speedFactor[j] = m.factor;
      s.durava[j] = m.p.q, s.weight[j] = m.p.w, s.mass[j] = 1e-30, s.element[j] = m.element;
      EXPECT_TRUE(ScatterLeapfrog(s, j, table[static_cast<std::size_t>(pos)], dt, out));
    }
    return S;
  };
  Sums S = deposit(Size(), Rank());
  for (auto* v : {&S.q, &S.q0, &S.jx, &S.jy, &S.jz, &S.div, &S.in}) SumOverRanks(*v);
  const Sums one = deposit(1, 0);

  double q = 0.0, qa = 0.0, qIn = 0.0, nodes = 0.0, nodesOld = 0.0, nodesIn = 0.0, flux = 0.0;
  for (const Moved& m : beam) {
    q += m.p.q, qa += std::fabs(m.p.q);
    const bool entered = m.from[0] == m.p.p[0] && m.from[1] == m.p.p[1] && m.from[2] == m.p.p[2];
    if (entered) qIn += m.p.q;
  }
  for (std::size_t n = 0; n < nn; ++n) {
    nodes += S.q[n], nodesOld += S.q0[n], nodesIn += S.in[n];
    flux = std::max(flux, std::fabs(S.div[n]));
  }
  ASSERT_NE(qIn, 0.0);
  EXPECT_NEAR(nodes, q, 1e-12 * qa);
  EXPECT_NEAR(nodesOld, q - qIn, 1e-12 * qa);
  EXPECT_NEAR(nodesIn, qIn, 1e-12 * qa);
  ASSERT_GT(flux, 0.0);
  for (std::size_t n = 0; n < nn; ++n) {
    EXPECT_NEAR((S.q[n] - S.q0[n] - S.in[n]) / dt + S.div[n], 0.0, 1e-9 * flux) << "node " << n;
    const std::pair<const std::vector<double>*, const std::vector<double>*> pairs[] = {
        {&S.q, &one.q}, {&S.q0, &one.q0}, {&S.jx, &one.jx}, {&S.div, &one.div}, {&S.in, &one.in}};
    for (const auto& [a, r] : pairs) EXPECT_NEAR((*a)[n], (*r)[n], 1e-12 * (qa + flux)) << "node " << n;
  }
}

// B -= dt curl E on the owners' summed curls: a uniform E leaves B as it
// was; E = (-a y, a x, 0) + E0 lowers Bz by 2 a dt at every node.
TEST(FaradayUpdate, LinearFieldGivesMinusDtCurlAtEveryNode) {
  const Box x(TetBox(4, 3, 2, 0.25), Slabs(TetBox(4, 3, 2, 0.25), Size()));
  const TetBox& b = x.b;
  const SubTetTable& table = x.table;
  const std::size_t nn = x.nn;
  const std::vector<int>& slot = x.slot;
  std::vector<double> count(nn, 0.0);
  CountSubTetVertices(table, slot, count);
  SumOverRanks(count);
  const double dt = 1e-8, a = 3e4;
  for (const double rate : {0.0, a}) {
    SCOPED_TRACE(rate == 0.0 ? "uniform E" : "rotating E");
    std::vector<double> ex(nn), ey(nn), ez(nn, 40.0), cx(nn, 0.0), cy(nn, 0.0), cz(nn, 0.0);
    std::vector<double> bx(nn), by(nn, -2e-4), bz(nn);
    for (std::size_t i = 0; i < nn; ++i) {
      ex[i] = 100.0 - rate * b.nodes[i][1], ey[i] = -30.0 + rate * b.nodes[i][0];
      bx[i] = 1e-4 * b.nodes[i][2], bz[i] = 5e-4 + 1e-5 * b.nodes[i][0];
    }
    const std::vector<double> bz0 = bz, bx0 = bx;
    AddSubTetCurls(table, slot, {ex, ey, ez}, {cx, cy, cz});
    for (auto* v : {&cx, &cy, &cz}) {
      SumOverRanks(*v);
      for (std::size_t i = 0; i < nn; ++i) (*v)[i] /= count[i];
    }
    FaradayUpdate(nn, dt, {cx, cy, cz}, {bx, by, bz});
    for (std::size_t i = 0; i < nn; ++i) {
      EXPECT_NEAR(bx[i], bx0[i], 1e-18);
      EXPECT_NEAR(by[i], -2e-4, 1e-18);
      EXPECT_NEAR(bz[i], bz0[i] - 2.0 * rate * dt, 1e-17) << "node " << i;
    }
  }
}

// The electromagnetic pass on a beam drifting along x through every
// partition, turned by a uniform nodal B and lost at the walls: in every
// sub-step the node charges sum to the live particles' charge and the
// continuity of the charge-conserving deposit holds at every node; the
// Faraday hook runs after the field step, with the fields marked ready.
TEST(ElectromagneticPass, BeamAcrossPartitionsKeepsChargeAndContinuityEverySubStep) {
  constexpr double kQ = 1.602176634e-19, kMe = 9.1093837015e-31;
  const int me = Rank();
  Box x(TetBox(8, 2, 2, 0.01), Slabs(TetBox(8, 2, 2, 0.01), Size()));
  const TetBox& b = x.b;
  const std::vector<int>& owner = x.owner;
  const PicDomain& d = x.d;
  const std::size_t nn = x.nn;
  const std::vector<int>& slot = x.slot;
  ParticleStore s;
  const auto all = Particles(b, 3, 9);
  s.SizeFirst(all.size());
  for (const Particle& p : all) {
    if (owner[static_cast<std::size_t>(p.element)] != me) continue;
    const auto j = static_cast<std::size_t>(s.particleCount++);
    s.alive[j] = 1, s.element[j] = p.element, s.environment[j] = 0;
    s.x[j] = p.p[0], s.y[j] = p.p[1], s.z[j] = p.p[2];
    s.vx[j] = 2e5 + 1e5 * p.v[0], s.vy[j] = 6e4 * p.v[1], s.vz[j] = 6e4 * p.v[2];
    s.weight[j] = p.w, s.mass[j] = kMe, s.durava[j] = -kQ * p.w;
  }
  std::vector<double> q(nn), q0(nn), jx(nn), jy(nn), jz(nn), div(nn), zero(nn, 0.0), Bz(nn, 1e-5);
  std::vector<double> rho(nn), collected(b.elements.size(), 0.0);
  FieldPassView field{{{zero, zero, Bz}, {zero, zero, Bz}}, {}, {slot, q, q0, {jx, jy, jz}, div}, false};
  PassView view{d, x.table, {slot, x.V, rho, {jx, jy, jz}, {}}, {slot, {zero, zero, zero}, {zero, zero, zero}, 0.5, {}, {}},
                x.walls, x.cosine, x.draws, collected};
  view.field = &field;
  const double dt = 1.5e-8;
  int fieldSteps = 0, faradays = 0;
  double worstCharge = 0.0, worstContinuity = 0.0, lastCharge = 0.0;
  PassHooks hooks;
  hooks.migrate = [&] { MigrateParticles(d, s, 1, WMPI_COMM_WORLD); };
  hooks.fieldStep = [&] {
    ++fieldSteps;
    std::vector<double> Q = q, Q0 = q0, D = div;
    for (auto* v : {&Q, &Q0, &D}) SumOverRanks(*v);
    double live = 0.0, nodes = 0.0, scale = 0.0;
    for (int j = 0; j < s.particleCount; ++j)
      if (s.alive[static_cast<std::size_t>(j)] && s.element[static_cast<std::size_t>(j)] >= 0)
        live += s.durava[static_cast<std::size_t>(j)];
    live = Sum(live);
    for (std::size_t n = 0; n < nn; ++n) nodes += Q[n], scale = std::max(scale, std::fabs(D[n]));
    worstCharge = std::max(worstCharge, std::fabs(nodes - live) / std::fabs(live));
    for (std::size_t n = 0; n < nn; ++n)
      worstContinuity = std::max(worstContinuity, std::fabs((Q[n] - Q0[n]) / dt + D[n]) / scale);
    lastCharge = live;
  };
  hooks.faraday = [&] {
    EXPECT_TRUE(field.fieldsReady);
    EXPECT_EQ(faradays + 1, fieldSteps);
    ++faradays;
  };
  SpeedStats stats;
  stats.Reset(1);
  const MoverFlags flags = PassFor({false, false, true, false, false, false, false});
  ASSERT_EQ(flags.Name(), "01000");
  const double start = Sum([&] {
    double x = 0.0;
    for (int j = 0; j < s.particleCount; ++j) x += s.durava[static_cast<std::size_t>(j)];
    return x;
  }());
  for (int step = 0; step < 12; ++step) ASSERT_TRUE(RunPass(flags, view, s, dt, nullptr, stats, hooks).ok());
  EXPECT_EQ(faradays, 12);
  EXPECT_LT(worstCharge, 1e-12);
  EXPECT_LT(worstContinuity, 1e-9);
  // Some of the beam left through the x = max wall, and the rest still counts.
  EXPECT_LT(std::fabs(lastCharge), 0.95 * std::fabs(start));
  EXPECT_GT(std::fabs(lastCharge), 0.2 * std::fabs(start));
  // The speed statistics saw the rotation kick: |v| is kept by a pure B.
  EXPECT_LT(stats.maxSpeed[0], 1.01 * std::sqrt(3.5e5 * 3.5e5 + 2 * 3e4 * 3e4));
}

// A live particle that the deposit skips (no element after its move) keeps
// the response and vertex data of its last deposit: its update is still the
// time-centred one about the B of that deposit, not about the present one.
TEST(ImplicitPass, AParticleTheDepositSkipsKeepsItsLastResponse) {
  Box x(TetBox(2, 1, 1, 0.01), std::vector<int>(12, Rank()));
  const TetBox& b = x.b;
  const PicDomain& d = x.d;
  const std::size_t nn = x.nn;
  const std::vector<int>& slot = x.slot;
  ParticleStore s;
  s.withResponse = true;
  s.SizeFirst(1);
  s.particleCount = 1;
  s.alive[0] = 1, s.element[0] = 0, s.environment[0] = 0;
  const double c[3] = {0.25 * b.h, 0.5 * b.h, 0.75 * b.h};
  s.x[0] = c[0], s.y[0] = c[1], s.z[0] = c[2];
  s.vx[0] = 1e4, s.vy[0] = -2e4, s.vz[0] = 5e3;
  s.weight[0] = 1.0, s.mass[0] = 9.1093837015e-31, s.durava[0] = -1.602176634e-19;
  const double dt = 1e-9, alpha = dt * s.durava[0] / (2.0 * s.mass[0]);
  const Vec3 before{1e-2, -4e-3, 6e-3}, now{0.0, 0.0, -3e-2};
  double M[9];
  ResponseMatrix(dt * s.durava[0], 2.0 * s.mass[0], before, M);
  for (std::size_t k = 0; k < 9; ++k) s.responseMatrix[k][0] = M[k];
  LocateParticle(d, s, 0);
  std::vector<double> rho(nn), cx(nn), cy(nn), cz(nn), Ex(nn, 300.0), Ey(nn, -100.0), zero(nn, 0.0);
  std::vector<double> collected(b.elements.size(), 0.0), couplings(kCouplingBlock * d.ownedElements.size());
  FieldPassView field{{{zero, zero, zero}, {zero, zero, zero}}, couplings, {}, false};
  PassView view{d, x.table, {slot, x.V, rho, {cx, cy, cz}, {}}, {slot, {Ex, Ey, zero}, {Ex, Ey, zero}, 0.5, {}, now},
                x.walls, x.cosine, x.draws, collected};
  view.field = &field;
  PassHooks hooks;
  hooks.migrate = [&] { s.element[0] = -1; };
  SpeedStats stats;
  stats.Reset(1);
  const double v0[3] = {s.vx[0], s.vy[0], s.vz[0]};
  ASSERT_TRUE(RunPass(PassFor({true, true, false, true, false, false, false}), view, s, dt, nullptr, stats, hooks).ok());
  EXPECT_EQ(rho, std::vector<double>(nn, 0.0));  // not deposited
  // vbar = (v + v') / 2 solves vbar = v + alpha (E + vbar x B_before).
  const double E[3] = {300.0, -100.0, 0.0};
  const double m[3] = {0.5 * (v0[0] + s.vx[0]), 0.5 * (v0[1] + s.vy[0]), 0.5 * (v0[2] + s.vz[0])};
  const double mxB[3] = {m[1] * before[2] - m[2] * before[1], m[2] * before[0] - m[0] * before[2],
                         m[0] * before[1] - m[1] * before[0]};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(m[k], v0[k] + alpha * (E[k] + mxB[k]), 1e-9 * 2e4) << k;
}

// A cold electron slab over frozen ions, displaced along x across B = 3.2e-4
// T z with the drift-free start v_y = omega_ce x: it oscillates at the upper
// hybrid frequency, 2 pi / sqrt(omega_pe^2 + omega_ce^2) = 7.88e-8 s at 1e12
// m^-3. The field is the test's own: Ampere's law along x, time-centred, with
// the current the deposit predicts, I_k + sum_l C_kl E_l at the mid level
// (C the xx couplings summed over the nodes of planes k and l), which makes
// kinetic plus field energy an invariant of the scheme.
TEST(ImplicitPass, UpperHybridPeriodAndEnergyOfAMagnetisedSlab) {
  constexpr double kEps0 = 8.8541878128e-12, kQ = 1.602176634e-19, kMe = 9.1093837015e-31;
  const int P = Size(), me = Rank();
  const double L = 0.16, n0 = 1e12, Bz = 3.2e-4;
  Box x(TetBox(32, 1, 1, L / 32), Slabs(TetBox(32, 1, 1, L / 32), P));
  const TetBox& b = x.b;
  const std::vector<int>& owner = x.owner;
  const PicDomain& d = x.d;
  const SubTetTable& table = x.table;
  const std::vector<double>& V = x.V;
  const std::size_t nn = x.nn, planes = static_cast<std::size_t>(b.nx) + 1;
  const std::vector<int>& slot = x.slot;
  std::vector<std::size_t> plane(nn);
  for (std::size_t i = 0; i < nn; ++i) plane[i] = static_cast<std::size_t>(std::lround(b.nodes[i][0] / b.h));

  const double wpe = std::sqrt(n0 * kQ * kQ / (kEps0 * kMe)), wce = kQ * Bz / kMe;
  const double period = 2.0 * std::numbers::pi / std::sqrt(wpe * wpe + wce * wce);
  EXPECT_NEAR(period, 7.88e-8, 0.01e-8);
  // The middle half in x, away from the y walls by more than the 0.7 delta
  // the bulk's orbit reaches.
  const double delta = 0.005 * L, area = b.h * b.h;
  std::vector<Particle> all;
  for (const Particle& p : Particles(b, 12, 31))
    if (p.p[0] > L / 4 && p.p[0] < 3 * L / 4 && p.p[1] > 0.25 * b.h && p.p[1] < 0.75 * b.h) all.push_back(p);
  const double weight = n0 * (L / 2) * area / static_cast<double>(all.size());
  ParticleStore s;
  s.withResponse = true;
  s.SizeFirst(4 * all.size());
  std::vector<double> rho(nn, 0.0), cx(nn), cy(nn), cz(nn);
  const NodeDeposit start{slot, V, rho, {cx, cy, cz}, {}};
  const double x0 = PlaceSlab(b, d, owner, all, delta, weight, s, [&](std::size_t j, int species) {
    s.vy[j] = species == 0 ? wce * delta : 0.0;
    s.mass[j] = species == 0 ? kMe : 1e6;
    s.durava[j] = (species == 0 ? -kQ : kQ) * weight;
    const int pos = d.ownedPosition[static_cast<std::size_t>(s.element[j])];
    ScatterExplicit(s, j, table[static_cast<std::size_t>(pos)], pos, 4, 0.0, start);
  });
  ChargeToDensity(start);

  // Gauss along x for the start: E(x) = (charge left of x) / (eps0 A).
  std::vector<double> E(planes, 0.0), Eold(planes, 0.0), Vk(planes, 0.0);
  {
    SumOverRanks(rho);
    std::vector<double> charge(planes, 0.0);
    for (std::size_t i = 0; i < nn; ++i) charge[plane[i]] += rho[i] * V[i];
    double left = 0.0;
    for (std::size_t k = 0; k < planes; ++k) {
      E[k] = (left + 0.5 * charge[k]) / (kEps0 * area);
      left += charge[k];
    }
  }
  for (std::size_t i = 0; i < nn; ++i) Vk[plane[i]] += V[i];
  std::vector<double> Ex(nn), ExOld(nn), zero(nn, 0.0), collected(b.elements.size(), 0.0);
  auto toNodes = [&] {
    for (std::size_t i = 0; i < nn; ++i) Ex[i] = E[plane[i]], ExOld[i] = Eold[plane[i]];
  };
  toNodes();
  constexpr std::size_t stride = CouplingStride(4);
  std::vector<double> couplings(stride * d.ownedElements.size(), 0.0);
  FieldPassView field{{{zero, zero, zero}, {zero, zero, zero}}, couplings, {}, false, stride};
  // The slab's edges drift along y at E / B: the y and z walls reflect
  // (speed kept), so that nothing leaves.
  x.walls.surfaceLoss = {{-1, -1, 0, 0, 0, 0}, {-1, -1, 0, 0, 0, 0}};
  PassView view{d, table, {slot, V, rho, {cx, cy, cz}, {}}, {slot, {Ex, zero, zero}, {ExOld, zero, zero}, 0.5, {}, {0, 0, Bz}},
                x.walls, x.cosine, x.draws, collected};
  view.field = &field;

  const double dt = period / 100.0;
  PassHooks hooks;
  hooks.migrate = [&] { MigrateParticles(d, s, 2, WMPI_COMM_WORLD); };
  hooks.fieldStep = [&] {
    std::vector<double> I(planes, 0.0), C(planes * planes, 0.0);
    for (std::size_t i = 0; i < nn; ++i) I[plane[i]] += cx[i];
    for (std::size_t p = 0; p < d.ownedElements.size(); ++p) {
      const auto& el = b.elements[static_cast<std::size_t>(d.ownedElements[p])];
      for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t c = 0; c < 4; ++c)
          C[plane[static_cast<std::size_t>(el[a])] * planes + plane[static_cast<std::size_t>(el[c])]] +=
              couplings[stride * p + 9 * (a * 4 + c)];
    }
    SumOverRanks(I);
    SumOverRanks(C);
    // eps0 V_k (E' - E) / dt = -(I_k + sum C_kl Em_l), E' = 2 Em - E.
    std::vector<double> r(planes);
    for (std::size_t k = 0; k < planes; ++k) {
      C[k * planes + k] += 2.0 * kEps0 * Vk[k] / dt;
      r[k] = 2.0 * kEps0 * Vk[k] / dt * E[k] - I[k];
    }
    const std::vector<double> mid = Solve(C, r);
    Eold = E;
    for (std::size_t k = 0; k < planes; ++k) E[k] = 2.0 * mid[k] - Eold[k];
    toNodes();
  };
  auto energy = [&] {
    double kinetic = 0.0;
    for (int j = 0; j < s.particleCount; ++j) {
      const auto i = static_cast<std::size_t>(j);
      if (s.alive[i]) kinetic += 0.5 * s.mass[i] * s.weight[i] * (s.vx[i] * s.vx[i] + s.vy[i] * s.vy[i] + s.vz[i] * s.vz[i]);
    }
    double fieldEnergy = 0.0;
    for (std::size_t k = 0; k < planes; ++k) fieldEnergy += 0.5 * kEps0 * Vk[k] * E[k] * E[k];
    return Sum(kinetic) + fieldEnergy;
  };

  SpeedStats stats;
  stats.Reset(2);
  const MoverFlags flags = PassFor({true, true, false, true, false, false, false});
  ASSERT_EQ(flags.Name(), "10101");
  SlabCrossings crossings{x0, static_cast<double>(all.size()), delta};
  double W0 = 0.0, drift = 0.0;
  for (int step = 0; step < 560; ++step) {
    ASSERT_TRUE(RunPass(flags, view, s, dt, nullptr, stats, hooks).ok());
    crossings.After(s, dt);
    const double W = energy();
    if (step == 0) W0 = W;
    drift = std::max(drift, std::fabs(W - W0) / W0);
  }
  ASSERT_GE(crossings.at.size(), 6u);
  const double measured = crossings.Period();
  EXPECT_NEAR(measured / period, 1.0, 0.03) << "measured " << measured;
  EXPECT_LT(drift, 1e-9) << "kinetic plus field energy";
  if (me == 0) std::printf("period %.6g (%.4f of the upper hybrid), energy change %.3g\n", measured, measured / period, drift);
  EXPECT_EQ(LiveOverRanks(s), 2.0 * static_cast<double>(all.size()));
}

}  // namespace
}  // namespace tarrow
