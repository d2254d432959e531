// The implicit deposit's element couplings delivered to the field solve's
// rows: on any rank count every entry holds the sums that one rank deposits
// with the whole mesh, and one particle's entries are M_rc w_a w_b G.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fem/tests/RootCase.h"
#include "plasma/Couplings.h"
#include "plasma/Deposit.h"
#include "plasma/FieldPush.h"
#include "plasma/ImplicitDeposit.h"
#include "plasma/NodeGroups.h"
#include "plasma/tests/ThermalBox.h"

namespace tarrow {
namespace {

constexpr double kQ = 1.602176634e-19, kMe = 9.1093837015e-31;

using test::Drawn;

// One electron-like particle of the drawn box into the next slot of s.
std::size_t Add(ParticleStore& s, const Drawn& d) {
  const auto j = static_cast<std::size_t>(s.particleCount++);
  s.x[j] = d.p[0], s.y[j] = d.p[1], s.z[j] = d.p[2];
  s.vx[j] = d.v[0], s.vy[j] = d.v[1], s.vz[j] = d.v[2];
  s.durava[j] = -kQ * d.w, s.weight[j] = d.w, s.mass[j] = kMe, s.element[j] = d.element;
  return j;
}

// The elements this rank owns in the element layout, in its order.
std::vector<int> OwnedElements(const ReadNew& r) {
  const init_parvector& layout = r.layouts[static_cast<std::size_t>(r.auxLayout)];
  std::vector<int> owned(layout.ownedGlobal.size());
  for (std::size_t p = 0; p < owned.size(); ++p) owned[p] = static_cast<int>(layout.ownedGlobal.at(p));
  return owned;
}

// What the implicit deposit of a box leaves: the couplings (`stride` sums
// per position), the node arrays and the store.
struct Deposited {
  std::vector<double> couplings, rho, cx, cy, cz;
  ParticleStore s;
};

// How the deposit adds the couplings: per particle, every pair; or as the
// pass's loop, a tetrahedron's upper pairs with the lower ones mirrored per
// run, in the two-lane or the four-lane form.
enum class Form { kPerParticle, kRunsTwo, kRunsFour };

// The deposit of `box` in `elements`, with a nodal B that varies across the
// mesh, or with none; into `groups` (then ChargeToDensity) when given.
Deposited DepositAll(const ReadNew& r, const std::vector<Drawn>& box, const std::vector<int>& elements, double dt,
                     std::size_t stride, bool magnetised = true, NodeGroups* groups = nullptr,
                     Form form = Form::kPerParticle) {
  SubTetTable table;
  FillSubTetTable(r.meshNodeCoords, r.volumeElements, elements, table);
  std::vector<int> pos(r.volumeElements.size(), -1);
  for (std::size_t p = 0; p < elements.size(); ++p) pos[static_cast<std::size_t>(elements[p])] = static_cast<int>(p);
  const std::size_t nn = r.meshNodeCoords.size();
  std::vector<int> slot(nn);
  std::vector<double> V(nn, 1.0), rho(nn), cx(nn), cy(nn), cz(nn), bx(nn), by(nn), bz(nn);
  for (std::size_t i = 0; i < nn; ++i) {
    slot[i] = static_cast<int>(i);
    // Volumes whose quotients round: the density's division is seen.
    V[i] = 0.3 + 0.7 / static_cast<double>(i + 3);
    const auto& x = r.meshNodeCoords[i];
    if (magnetised) bx[i] = 2e-3 * x[1], by[i] = -1e-3 * x[2], bz[i] = 3e-3 * x[0];
  }
  const Vec3 background = magnetised ? Vec3{1e-3, 0.0, -2e-3} : Vec3{};
  std::vector<double> couplings(stride * elements.size(), 0.0);
  ParticleStore s;
  s.withResponse = true;
  s.SizeFirst(box.size());
  const NodeDeposit out{slot, V, rho, {cx, cy, cz}, {}};
  if (groups) groups->Take(out);
  implicit_detail::TetRuns runs{couplings, stride};
  const NodalMagnetic field{{bx, by, bz}, {bx, by, bz}};
  NodeGroup* const grouped = groups ? groups->deposit.data() : nullptr;
  for (const Drawn& d : box) {
    const int at = pos[static_cast<std::size_t>(d.element)];
    if (at < 0) continue;
    const std::size_t j = Add(s, d);
    const int nodes = static_cast<int>(r.volumeElements[static_cast<std::size_t>(d.element)].size()) - 1;
    const auto subs = table[static_cast<std::size_t>(at)];
    if (form == Form::kPerParticle) {
      EXPECT_TRUE(ScatterImplicit(s, j, subs, at, nodes, dt, background, field, out, couplings, stride, grouped));
      continue;
    }
    runs.Next(at, nodes);
    const bool located = form == Form::kRunsTwo
                             ? implicit_detail::ImplicitBody<false, true>(s, j, subs, at, nodes, dt, background,
                                                                          field, out, couplings, stride, grouped)
                             : implicit_detail::ImplicitBody<true, true>(s, j, subs, at, nodes, dt, background,
                                                                         field, out, couplings, stride, grouped);
    EXPECT_TRUE(located);
  }
  runs.Close();
  if (groups) {
    groups->Give(out);
    ChargeToDensity(out);
  }
  return {std::move(couplings), std::move(rho), std::move(cx), std::move(cy), std::move(cz), std::move(s)};
}

std::vector<double> Deposit(const ReadNew& r, const std::vector<Drawn>& box, const std::vector<int>& elements,
                            double dt, std::size_t stride, bool magnetised = true) {
  return DepositAll(r, box, elements, dt, stride, magnetised).couplings;
}

// A thermal box on a mesh of tetrahedra over the ranks.
class CouplingRows : public ::testing::Test {
 protected:
  // The members below read the built case: it is built before they are made.
  static fieldtest::RootCase& Built(fieldtest::RootCase& c) {
    c.Build(3, [](double, double, double) { return 0; }, {{1.0, 0.0}});
    return c;
  }
  std::vector<int> Every() const {
    std::vector<int> every(r.volumeElements.size());
    for (std::size_t e = 0; e < every.size(); ++e) every[e] = static_cast<int>(e);
    return every;
  }
  fieldtest::RootCase c;
  const ReadNew& r = Built(c).r;
  const FieldTables mesh{r};
  const std::vector<int> owned = OwnedElements(r);
  const double dt = 2e-9;
  const std::vector<Drawn> box = test::ThermalBox(r, 4, 4e5, 7);
};

TEST_F(CouplingRows, HoldTheSerialSumsOnAnyRankCount) {
  CouplingExchange x;
  x.Shape(r, mesh, owned);
  TensorMoments filled;
  ASSERT_EQ(x.stride, 144u);  // tetrahedra only
  DeliverCouplings(r, mesh, Deposit(r, box, owned, dt, x.stride), x, filled);

  const std::vector<double> serial = Deposit(r, box, Every(), dt, kCouplingBlock);
  TensorMoments expect;
  expect.Fill(mesh, [&](std::size_t e, std::size_t pair, std::size_t rc) {
    return serial[kCouplingBlock * e + 9 * pair + rc];
  });
  ASSERT_EQ(filled.values.size(), expect.values.size());
  ASSERT_FALSE(expect.values.empty());
  double scale = 0.0;
  for (double v : expect.values) scale = std::max(scale, std::fabs(v));
  ASSERT_GT(scale, 0.0);
  for (std::size_t k = 0; k < expect.values.size(); ++k)
    ASSERT_NEAR(filled.values[k], expect.values[k], 1e-12 * scale) << "entry " << k / 9 << " rc " << k % 9;
}

// Into the node groups, charge summed and divided once per node: the
// density is the per-particle quotients' sum to rounding, and the current,
// the couplings and what the store keeps are the same bits.
TEST_F(CouplingRows, GroupedDepositIsThePerParticleFormToRounding) {
  const Deposited old = DepositAll(r, box, Every(), dt, kCouplingBlock);
  NodeGroups groups;
  const Deposited now = DepositAll(r, box, Every(), dt, kCouplingBlock, true, &groups);
  const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
  };
  EXPECT_TRUE(same(now.couplings, old.couplings));
  EXPECT_TRUE(same(now.cx, old.cx) && same(now.cy, old.cy) && same(now.cz, old.cz));
  for (std::size_t e = 0; e < 9; ++e) EXPECT_TRUE(same(now.s.responseMatrix[e], old.s.responseMatrix[e])) << e;
  ASSERT_GT(old.s.particleCount, 100);
  // Electrons only: no cancellation, so the bound is relative to the value.
  std::size_t charged = 0;
  for (std::size_t i = 0; i < old.rho.size(); ++i) {
    if (old.rho[i] == 0.0) {
      EXPECT_EQ(now.rho[i], 0.0) << "node " << i;
      continue;
    }
    ++charged;
    EXPECT_LT(old.rho[i], 0.0);
    EXPECT_NEAR(now.rho[i], old.rho[i], 1e-13 * std::fabs(old.rho[i])) << "node " << i;
  }
  EXPECT_GT(charged, 10u);
}

// The pass's loop adds a tetrahedron's upper pairs and mirrors the lower ones
// when the element's run of particles ends: the same bits as every pair per
// particle, also for elements met in several runs (the box with each
// element's particles split across two sweeps and a few out of place).
TEST_F(CouplingRows, UpperPairsMirroredPerRunAreTheFullBlocks) {
  std::vector<Drawn> mixed;
  for (std::size_t start : {0u, 1u})
    for (std::size_t k = start; k < box.size(); k += 2) mixed.push_back(box[k]);
  for (std::size_t k = 0; k + 7 < mixed.size(); k += 37) std::swap(mixed[k], mixed[k + 7]);
  const Deposited full = DepositAll(r, mixed, Every(), dt, kCouplingBlock);
  double largest = 0.0;
  for (double v : full.couplings) largest = std::max(largest, std::fabs(v));
  ASSERT_GT(largest, 0.0);
  for (Form form : {Form::kRunsTwo, Form::kRunsFour}) {
    const Deposited runs = DepositAll(r, mixed, Every(), dt, kCouplingBlock, true, nullptr, form);
    ASSERT_EQ(runs.couplings.size(), full.couplings.size());
    EXPECT_EQ(std::memcmp(runs.couplings.data(), full.couplings.data(), full.couplings.size() * sizeof(double)), 0)
        << (form == Form::kRunsTwo ? "two lanes" : "four lanes");
  }
}

// A store of one electron macro-particle (weight 2) at p in element 0.
ParticleStore OneElectron(const Vec3& p) {
  ParticleStore s;
  s.withResponse = true;
  s.SizeFirst(1);
  s.particleCount = 1;
  s.x[0] = p[0], s.y[0] = p[1], s.z[0] = p[2];
  s.vx[0] = 3e5, s.vy[0] = -1e5, s.vz[0] = 2e5;
  s.durava[0] = -kQ * 2.0, s.weight[0] = 2.0, s.mass[0] = kMe, s.element[0] = 0;
  return s;
}

// One electron in a tetrahedron: entry (a w + b, rc) is M_rc w_a w_b dt q^2 /
// (2 m weight), and M solves u = v + alpha (u x B) (checked on v itself).
TEST(Couplings, OneParticlePutsItsResponseTimesThePairWeights) {
  const std::vector<std::array<double, 3>> nodes{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<std::vector<int>> elements{{0, 1, 2, 3, 0}};
  SubTetTable table;
  FillSubTetTable(nodes, elements, {0}, table);
  const std::vector<int> slot{0, 1, 2, 3};
  std::vector<double> V(4, 0.25), rho(4), cx(4), cy(4), cz(4), bx(4, 0.0), by(4, 0.0), bz(4, 4e-3);
  std::vector<double> couplings(kCouplingBlock, 0.0);
  ParticleStore s = OneElectron({0.1, 0.2, 0.3});
  const double dt = 1e-9;
  const Vec3 bg{1e-3, 2e-3, 0.0};
  ASSERT_TRUE(ScatterImplicit(s, 0, table[0], 0, 4, dt, bg, {{bx, by, bz}, {bx, by, bz}}, {slot, V, rho, {cx, cy, cz}, {}},
                              couplings));
  const double w[4] = {0.4, 0.1, 0.2, 0.3};  // 1 - x - y - z, x, y, z
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(s.nodeIndex[k][0][0], static_cast<int>(k));
    EXPECT_NEAR(s.nodeWeight[k][0][0], w[k], 1e-15);
  }
  const double B[3] = {bg[0], bg[1], 4e-3}, alpha = dt * (-kQ) / (2.0 * kMe);
  const double v[3] = {3e5, -1e5, 2e5};
  double u[3];
  for (std::size_t r = 0; r < 3; ++r)
    u[r] = s.responseMatrix[3 * r][0] * v[0] + s.responseMatrix[3 * r + 1][0] * v[1] + s.responseMatrix[3 * r + 2][0] * v[2];
  const double uxB[3] = {u[1] * B[2] - u[2] * B[1], u[2] * B[0] - u[0] * B[2], u[0] * B[1] - u[1] * B[0]};
  for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(u[c], v[c] + alpha * uxB[c], 1e-9 * 3e5);
  const double G = dt * (2.0 * kQ) * (2.0 * kQ) / (2.0 * kMe * 2.0);
  for (std::size_t rc = 0; rc < 9; ++rc)
    for (std::size_t a = 0; a < 4; ++a)
      for (std::size_t b = 0; b < 4; ++b)
        EXPECT_NEAR(couplings[9 * (4 * a + b) + rc], s.responseMatrix[rc][0] * w[a] * w[b] * G, 1e-14 * G)
            << rc << " " << a << " " << b;
  double charge = 0.0;
  for (std::size_t k = 0; k < 4; ++k) charge += rho[k] * V[k];
  EXPECT_NEAR(charge, -2.0 * kQ, 1e-30);
}

// Where a sub-tetrahedron's vertices sit in the element's node list decides
// the entries its pairs take: vertex a at local position l_a puts M_rc w_a w_b
// G at 9 (l_a n + l_b) + rc of an n-node block, in any order of the four
// (the whole-block form of a tetrahedron) and for a sub-tetrahedron of a
// larger element, and nothing anywhere else.
TEST(Couplings, EveryVertexOrderPutsThePairsAtTheirNodes) {
  const std::vector<std::array<double, 3>> nodes{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  SubTetTable table;
  FillSubTetTable(nodes, {{0, 1, 2, 3, 0}}, {0}, table);
  struct Row {
    std::array<std::int32_t, 4> local;
    int nodeCount;
  };
  const Row rows[] = {{{0, 1, 2, 3}, 4}, {{2, 0, 3, 1}, 4}, {{3, 2, 1, 0}, 4}, {{1, 4, 0, 3}, 5}, {{5, 2, 7, 0}, 8}};
  const std::vector<int> slot{0, 1, 2, 3};
  std::vector<double> V(4, 0.25), rho(4), cx(4), cy(4), cz(4), bx(4, 1e-3), by(4, -2e-3), bz(4, 4e-3);
  const double dt = 1e-9;
  for (const Row& row : rows) {
    TE4SubStruct sub = table[0][0];
    sub.vertexLocalIndices = row.local;
    const auto n = static_cast<std::size_t>(row.nodeCount);
    std::vector<double> couplings(CouplingStride(n), 0.0);
    ParticleStore s = OneElectron({0.15, 0.25, 0.35});
    ASSERT_TRUE(ScatterImplicit(s, 0, {&sub, 1}, 0, row.nodeCount, dt, {}, {{bx, by, bz}, {bx, by, bz}},
                                {slot, V, rho, {cx, cy, cz}, {}}, couplings, CouplingStride(n)));
    const double G = dt * (2.0 * kQ) * (2.0 * kQ) / (2.0 * kMe * 2.0);
    std::vector<double> expect(couplings.size(), 0.0);
    for (std::size_t a = 0; a < 4; ++a)
      for (std::size_t b = 0; b < 4; ++b)
        for (std::size_t rc = 0; rc < 9; ++rc)
          expect[9 * (static_cast<std::size_t>(row.local[a]) * n + static_cast<std::size_t>(row.local[b])) + rc] =
              s.responseMatrix[rc][0] * s.nodeWeight[a][0][0] * s.nodeWeight[b][0][0] * G;
    for (std::size_t k = 0; k < couplings.size(); ++k)
      EXPECT_NEAR(couplings[k], expect[k], 1e-14 * G) << "local " << row.local[0] << row.local[1] << row.local[2]
                                                      << row.local[3] << " entry " << k;
  }
}

// Without a magnetic field the explicit deposit's scalar element matrix,
// delivered with one value per pair, holds on every row entry the diagonal
// of the serial 3 x 3 couplings (M = I), on any rank count.
TEST_F(CouplingRows, ScalarHoldTheUnmagnetisedSerialSums) {
  SubTetTable table;
  FillSubTetTable(r.meshNodeCoords, r.volumeElements, owned, table);
  std::vector<int> pos(r.volumeElements.size(), -1);
  for (std::size_t p = 0; p < owned.size(); ++p) pos[static_cast<std::size_t>(owned[p])] = static_cast<int>(p);
  const std::size_t nn = r.meshNodeCoords.size();
  std::vector<int> slot(nn);
  for (std::size_t i = 0; i < nn; ++i) slot[i] = static_cast<int>(i);
  std::vector<double> V(nn, 1.0), rho(nn), cx(nn), cy(nn), cz(nn);
  std::vector<double> matrix(kElementMatrixBlock * owned.size(), 0.0);
  ParticleStore s;
  s.SizeFirst(box.size());
  for (const Drawn& d : box) {
    const int at = pos[static_cast<std::size_t>(d.element)];
    if (at < 0) continue;
    const std::size_t j = Add(s, d);
    EXPECT_TRUE(ScatterExplicit(s, j, table[static_cast<std::size_t>(at)], at, 4, dt,
                                {slot, V, rho, {cx, cy, cz}, matrix}));
  }
  CouplingExchange x;
  x.Shape(r, mesh, owned, 1);
  ASSERT_EQ(x.stride, 16u);  // tetrahedra only
  // The exchange takes its own stride per position (the binding packs it so).
  std::vector<double> packed(x.stride * owned.size());
  for (std::size_t p = 0; p < owned.size(); ++p)
    for (std::size_t k = 0; k < x.stride; ++k) packed[x.stride * p + k] = matrix[kElementMatrixBlock * p + k];
  std::vector<parvector<double>> filled;
  DeliverScalarCouplings(r, packed, x, filled);
  ASSERT_EQ(filled.size(), 16u);

  // The reference: the implicit deposit over the whole mesh in a zero field.
  const std::vector<double> serial = Deposit(r, box, Every(), dt, kCouplingBlock, false);
  const RowTermIndex& ix = mesh.rowTermIndex;
  double scale = 0.0;
  for (double v : serial) scale = std::max(scale, std::fabs(v));
  ASSERT_GT(scale, 0.0);
  std::size_t checked = 0;
  for (std::size_t i = 0; i < ix.Rows(); ++i)
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j), K = ix.Nodes(pair);
      const auto e = static_cast<std::size_t>(mesh.nodeElements[i][j]);
      const auto a = static_cast<std::size_t>(mesh.ownedNodeElementPositions[i][j]);
      const auto owner = static_cast<std::size_t>(mesh.rowElementOwners[pair]);
      const auto at = static_cast<std::size_t>(mesh.rowElementSlots[pair]);
      for (std::size_t q = 0; q < K; ++q) {
        const double* ref = serial.data() + kCouplingBlock * e + 9 * (a * K + q);
        ASSERT_NEAR(filled[a * K + q].slots[owner][at], ref[0], 1e-12 * scale) << "row " << i << " element " << e;
        EXPECT_NEAR(ref[4], ref[0], 1e-15 * scale);
        EXPECT_NEAR(ref[1], 0.0, 1e-15 * scale);
        ++checked;
      }
    }
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace tarrow
