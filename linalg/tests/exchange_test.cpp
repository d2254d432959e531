// Ghost exchange, accumulation, reductions and broadcasts on every rank count.
#include <gtest/gtest.h>

#include <numeric>

#include "core/Globals.h"
#include "linalg/ExchangeMany.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"

namespace {

using testlayout::Mesh;

struct World : testlayout::WorldGroup {
  void Layout(const Mesh& mesh, int components = 1) {
    testlayout::SetupGroup(m, mesh, kWorldSize);
    testlayout::BuildLayout(m, mesh, components, components - 1);
  }
  const init_parvector& L(int components = 1) const {
    return m.layouts[static_cast<std::size_t>(components - 1)];
  }
};

std::vector<Mesh> Meshes() {
  Mesh a = testlayout::QuadGrid(6, 5);
  testlayout::OwnRoundRobin(a, kWorldSize);
  Mesh b = testlayout::EdgeGrid3D(4);
  testlayout::OwnAllButLast(b, kWorldSize);
  Mesh c = testlayout::QuadGrid(9, 2);
  testlayout::OwnSlabs(c, kWorldSize);
  return {a, b, c};
}

double Tag(std::uint64_t g) { return 1000.0 + static_cast<double>(g); }

TEST(SendRecv, GhostsReceiveTheirOwnersValues) {
  World w;
  for (const Mesh& mesh : Meshes())
    for (int c : {1, 3}) {
      w.Layout(mesh, c);
      const init_parvector& L = w.L(c);
      parvector<double> v(L);
      parvector<int> iv(L);
      for (const auto& [g, p] : L.ownedPos) {
        v.slots[static_cast<std::size_t>(kMyRank)][p] = Tag(g);
        iv.slots[static_cast<std::size_t>(kMyRank)][p] = static_cast<int>(g) * 3;
      }
      for (std::size_t r = 0; r < v.slots.size(); ++r)
        if (static_cast<int>(r) != kMyRank) {
          std::fill(v.slots[r].begin(), v.slots[r].end(), -1.0);
          std::fill(iv.slots[r].begin(), iv.slots[r].end(), -1);
        }
      w.m.SendRecv(v);
      w.m.SendRecv(iv);
      for (std::size_t r = 0; r < L.slotMaps.size(); ++r)
        for (const auto& [g, p] : L.slotMaps[r]) {
          EXPECT_EQ(v.slots[r][p], Tag(g)) << "rank slot " << r << " item " << g;
          EXPECT_EQ(iv.slots[r][p], static_cast<int>(g) * 3);
        }
    }
}

// Several vectors in one exchange get what one exchange each gives them, bit
// for bit: the ghost refresh, and the ghost-to-owner sums with their refresh.
// Ghost contributions differ per rank and vector, in values whose sum rounds
// differently in another order.
TEST(SendRecvMany, EqualsOneExchangePerVector) {
  World w;
  for (const bool adding : {false, true})
    for (const Mesh& mesh : Meshes())
      for (int c : {1, 3}) {
        w.Layout(mesh, c);
        const init_parvector& L = w.L(c);
        std::vector<parvector<double>> many(5, parvector<double>(L)), one(5, parvector<double>(L));
        for (std::size_t t = 0; t < many.size(); ++t) {
          for (std::size_t r = 0; r < many[t].slots.size(); ++r)
            for (std::size_t p = 0; p < many[t].slots[r].size(); ++p)
              many[t].slots[r][p] = adding ? 1.0 / static_cast<double>(3 + kMyRank + 7 * t) + 1e-9 * static_cast<double>(p)
                                           : -1.0 - static_cast<double>(t);
          for (const auto& [g, p] : L.ownedPos)
            many[t].slots[static_cast<std::size_t>(kMyRank)][p] =
                adding ? 0.1 / static_cast<double>(1 + g) : Tag(g) * static_cast<double>(t + 1) + 0.25;
          one[t] = many[t];
          if (adding)
            w.m.SendRecvAdd(one[t]);
          else
            w.m.SendRecv(one[t]);
        }
        std::vector<parvector<double>*> list;
        for (auto& v : many) list.push_back(&v);
        if (adding)
          SendRecvAddMany(w.m, list);
        else
          SendRecvMany(w.m, list);
        for (std::size_t t = 0; t < many.size(); ++t)
          EXPECT_EQ(many[t].slots, one[t].slots) << (adding ? "sums" : "refresh") << ", vector " << t;
      }
}

// One vector's sums in the many-vector exchange: the owner gets its value
// plus every ghost's, so the total over the group is conserved.
TEST(SendRecvAddMany, ConservesEachVectorsTotal) {
  World w;
  Mesh mesh = testlayout::EdgeGrid3D(4);
  testlayout::OwnRoundRobin(mesh, kWorldSize);
  w.Layout(mesh);
  const init_parvector& L = w.L();
  std::vector<parvector<double>> vs(3, parvector<double>(L));
  std::vector<parvector<double>*> list;
  double before[3] = {0.0, 0.0, 0.0};
  for (std::size_t t = 0; t < vs.size(); ++t) {
    for (auto& slot : vs[t].slots) {
      std::fill(slot.begin(), slot.end(), static_cast<double>(t + 1));
      before[t] += static_cast<double>(t + 1) * static_cast<double>(slot.size());
    }
    list.push_back(&vs[t]);
  }
  SendRecvAddMany(w.m, list);
  for (std::size_t t = 0; t < vs.size(); ++t) {
    const auto& own = vs[t].slots[static_cast<std::size_t>(kMyRank)];
    double after = std::accumulate(own.begin(), own.end(), 0.0);
    EXPECT_DOUBLE_EQ(w.m.MergeDoubleToZero(after), w.m.MergeDoubleToZero(before[t])) << "vector " << t;
  }
}

// Slabs of a grid touch only the slabs beside them: the exchange posts one
// message each way per neighbour slab, never one to this rank itself, and
// the pair sizes agree (what rank r sends to s is what s keeps of r).
TEST(SendRecv, SlabsExchangeWithTheirNeighboursOnly) {
  World w;
  Mesh mesh = testlayout::EdgeGrid3D(6);
  testlayout::OwnSlabs(mesh, kWorldSize);
  w.Layout(mesh);
  const init_parvector& L = w.L();
  parvector<double> v(L);
  w.m.SendRecv(v);
  std::vector<int> expected;
  if (kMyRank > 0) expected.push_back(kMyRank - 1);
  if (kMyRank + 1 < kWorldSize) expected.push_back(kMyRank + 1);
  EXPECT_EQ(L.exchange.sendRanks, expected);
  EXPECT_EQ(L.exchange.recvRanks, expected);
  for (int r : expected) {
    const auto sent = static_cast<int>(L.sendMaps[static_cast<std::size_t>(r)].size());
    int kept = 0;
    WMPI_Sendrecv(&sent, 1, WMPI_INT, r, 7, &kept, 1, WMPI_INT, r, 7, WMPI_COMM_WORLD, nullptr);
    EXPECT_EQ(kept, static_cast<int>(L.slotMaps[static_cast<std::size_t>(r)].size()));
  }
}

// Lumped assembly: each element adds 1/(its node count) to each of its nodes,
// assembled by the owner of its first node into owned and ghost entries.
// After SendRecvAdd every node holds (elements around it)/(nodes per element)
// on its owner and on every ghost copy, and the total is the element count.
TEST(SendRecvAdd, AssemblyIsCompleteAndConservesTheTotal) {
  World w;
  for (const Mesh& mesh : Meshes()) {
    w.Layout(mesh);
    const init_parvector& L = w.L();
    parvector<double> v(L);
    std::vector<double> expected(static_cast<std::size_t>(mesh.nodeCount), 0.0);
    for (const auto& e : mesh.elements) {
      const double share = 1.0 / static_cast<double>(e.size());
      for (int n : e) expected[static_cast<std::size_t>(n)] += share;
      if (mesh.owner[static_cast<std::size_t>(e[0])] != kMyRank) continue;
      for (int n : e) {
        const auto r = static_cast<std::size_t>(mesh.owner[static_cast<std::size_t>(n)]);
        v.slots[r][L.slotMaps[r].at(static_cast<std::uint64_t>(n))] += share;
      }
    }
    w.m.SendRecvAdd(v);
    for (std::size_t r = 0; r < L.slotMaps.size(); ++r)
      for (const auto& [g, p] : L.slotMaps[r]) EXPECT_DOUBLE_EQ(v.slots[r][p], expected[g]);
    double total = std::accumulate(v.slots[static_cast<std::size_t>(kMyRank)].begin(),
                                   v.slots[static_cast<std::size_t>(kMyRank)].end(), 0.0);
    EXPECT_NEAR(w.m.MergeDoubleToZero(total), static_cast<double>(mesh.elements.size()), 1e-12);
  }
}

TEST(SendRecvAdd, OwnerGetsItsValuePlusEveryGhostsValue) {
  World w;
  Mesh mesh = testlayout::QuadGrid(5, 4);
  testlayout::OwnRoundRobin(mesh, kWorldSize);
  w.Layout(mesh);
  const init_parvector& L = w.L();
  parvector<double> v(L);
  v.resize(L, 1.0);  // own value 1 and every ghost copy 1
  std::vector<int> holders(static_cast<std::size_t>(mesh.nodeCount), 0);
  const auto adj = testlayout::Adjacency(mesh);
  for (int n = 0; n < mesh.nodeCount; ++n) {
    std::vector<bool> seen(static_cast<std::size_t>(kWorldSize), false);
    for (int b : adj[static_cast<std::size_t>(n)]) seen[static_cast<std::size_t>(mesh.owner[static_cast<std::size_t>(b)])] = true;
    seen[static_cast<std::size_t>(mesh.owner[static_cast<std::size_t>(n)])] = false;
    holders[static_cast<std::size_t>(n)] = static_cast<int>(std::count(seen.begin(), seen.end(), true));
  }
  w.m.SendRecvAdd(v);
  for (std::size_t r = 0; r < L.slotMaps.size(); ++r)
    for (const auto& [g, p] : L.slotMaps[r]) EXPECT_EQ(v.slots[r][p], 1.0 + holders[g]);
}

TEST(Reductions, SameResultOnEveryRank) {
  World w;
  const int P = kWorldSize;
  const double pattern[] = {-1.0, 5.0, 3.0};
  double mx = pattern[kMyRank % 3], mn = mx, sum = kMyRank + 1.0;
  double expectMax = -1e300, expectMin = 1e300;
  for (int r = 0; r < P; ++r) {
    expectMax = std::max(expectMax, pattern[r % 3]);
    expectMin = std::min(expectMin, pattern[r % 3]);
  }
  EXPECT_EQ(w.m.MaxDoubleToZero(mx), expectMax);
  EXPECT_EQ(mx, expectMax);
  EXPECT_EQ(w.m.MinDoubleToZero(mn), expectMin);
  EXPECT_EQ(mn, expectMin);
  EXPECT_EQ(w.m.MergeDoubleToZero(sum, 0), P * (P + 1) / 2.0);
  EXPECT_EQ(sum, P * (P + 1) / 2.0);

  std::vector<double> v = {static_cast<double>(kMyRank), 1.0, -static_cast<double>(kMyRank)};
  std::vector<double> vmax = v;
  w.m.MinimalMerge(v, 0);
  w.m.MinimalMax(vmax, 0);
  EXPECT_EQ(v, (std::vector<double>{P * (P - 1) / 2.0, static_cast<double>(P), -P * (P - 1) / 2.0}));
  EXPECT_EQ(vmax, (std::vector<double>{P - 1.0, 1.0, 0.0}));
  std::vector<double> empty;
  w.m.MinimalMerge(empty, 0);
  EXPECT_TRUE(empty.empty());

  std::vector<double> cast = {kMyRank + 0.5, 2.0 * kMyRank};
  w.m.CastVector(cast, P - 1);
  EXPECT_EQ(cast, (std::vector<double>{P - 0.5, 2.0 * (P - 1)}));
  double x = kMyRank == 0 ? 42.5 : -1.0;
  int n = kMyRank == 0 ? 7 : -1;
  w.m.ZeroDoubleToRank(x);
  w.m.ZeroIntToRank(n);
  EXPECT_EQ(x, 42.5);
  EXPECT_EQ(n, 7);
}

TEST(Gathers, ListedEntriesReachTheControlRankOnly) {
  World w;
  const int P = kWorldSize;
  w.m.roundRobinCount = 20;
  w.m.itemCountA = 10;
  w.m.itemCountB = 7;
  w.m.ParallelDivideSumsS(0);
  w.m.ParallelDivideSumsS(1);
  std::vector<double> src(20), untouched(20, -1.0);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = 100.0 * (kMyRank + 1) + static_cast<double>(i);

  struct Kind { int type; int count; int shift; };
  for (const Kind k : {Kind{0, 20, 0}, Kind{2, 10, 0}, Kind{1, 7, 0}, Kind{3, 7, 10}}) {
    SCOPED_TRACE(k.type);
    std::vector<double> dst = untouched;
    w.m.VectorToZeroSend(src, dst, k.type);
    for (int e = 0; e < k.count; ++e) {
      const auto i = static_cast<std::size_t>(e + k.shift);
      const int owner = e % P;
      const double want = (kMyRank == 0 && owner != 0) ? 100.0 * (owner + 1) + static_cast<double>(i) : -1.0;
      EXPECT_EQ(dst[i], want) << "entry " << i;
    }
  }

  w.m.ownerRank[5] = P - 1;
  double value = 10.0 * kMyRank;
  w.m.RankDoubleToZero(value, 5);
  EXPECT_EQ(value, kMyRank == 0 ? 10.0 * (P - 1) : 10.0 * kMyRank);
}

}  // namespace
