// The matrix structure against a literal element-by-element build, and in
// use: ghost exchanges and a product assembled through the pattern, on any
// number of ranks and any hand-made partition.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"
#include "mesh/MatrixStructure.h"
#include "mesh/tests/TetMeshes.h"
#include "root/ReadNew.h"

namespace {

using meshtest::Deal;
using meshtest::TetMesh;
using Elements = std::vector<std::vector<int>>;

int WorldSize() {
  int n = 1;
  WMPI_Comm_size(WMPI_COMM_WORLD, &n);
  return n;
}

struct World {
  World() {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    kWorldSize = WorldSize();
    kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
    for (int r = 0; r < kWorldSize; ++r) kFEMVec[static_cast<std::size_t>(r)] = r;
  }
};

// The group and partition as the mesh set-up leaves them before the build.
void SetUpGroup(FemMatrix& m, int N, const std::vector<int>& owner) {
  testlayout::Mesh mesh;
  mesh.nodeCount = N;
  mesh.owner = owner;
  testlayout::SetupGroup(m, mesh, kWorldSize);
}

// The structure built exactly as described element by element, with ordered
// sets for the exchange lists: the reference for order and content.
struct Literal {
  IndexMap ownedPos, ownedGlobal;
  std::vector<std::int32_t> rowLengths;
  std::vector<std::vector<int>> slotColumns;  // per local row, column of each slot
  std::vector<IndexMap> slot, send, addRecv, addSend;
  std::set<int> neighbours;

  Literal(const Elements& elements, int N, int c, const std::vector<int>& owner, const std::vector<int>& own) {
    const int me = kMyRank;
    const auto n = static_cast<std::uint64_t>(own.size());
    for (int j = 0; j < c; ++j)
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t g = static_cast<std::uint64_t>(j) * N + static_cast<std::uint64_t>(own[k]);
        ownedPos[g] = j * n + k;
        ownedGlobal[j * n + k] = g;
      }
    slotColumns.assign(static_cast<std::size_t>(c) * n, {});
    rowLengths.assign(static_cast<std::size_t>(N) * c, 0);
    std::vector<std::set<int>> placed(slotColumns.size());
    for (int i = 0; i < c; ++i)
      for (const auto& e : elements)
        for (std::size_t s = 0; s + 1 < e.size(); ++s) {
          const int a = e[s];
          if (owner[static_cast<std::size_t>(a)] != me) continue;
          const auto r = ownedPos.at(static_cast<std::uint64_t>(i * N + a));
          for (std::size_t t = 0; t + 1 < e.size(); ++t)
            for (int j = 0; j < c; ++j) {
              const int col = j * N + e[t];
              if (!placed[r].insert(col).second) continue;
              slotColumns[r].push_back(col);
              ++rowLengths[static_cast<std::size_t>(i * N + a)];
            }
        }
    std::set<std::pair<std::uint64_t, int>> ghosts, sends;
    if (c == 1) neighbours.insert(me);
    for (const auto& e : elements)
      for (std::size_t s = 0; s + 1 < e.size(); ++s)
        for (std::size_t t = 0; t + 1 < e.size(); ++t) {
          const int a = e[s], b = e[t];
          const int oa = owner[static_cast<std::size_t>(a)], ob = owner[static_cast<std::size_t>(b)];
          for (int j = 0; j < c; ++j) {
            const std::uint64_t u = static_cast<std::uint64_t>(j) * N + static_cast<std::uint64_t>(b);
            if (oa == me && ob != me) ghosts.insert({u, ob});
            if (oa != me && ob == me) sends.insert({u, oa});
          }
          if (c == 1 && oa == me && ob != me) neighbours.insert(ob);
          if (c == 1 && oa != me && ob == me) neighbours.insert(oa);
        }
    const auto ranks = static_cast<std::size_t>(kWorldSize);
    slot.assign(ranks, {});
    send.assign(ranks, {});
    addRecv.assign(ranks, {});
    addSend.assign(ranks, {});
    for (const auto& [u, r] : ghosts) slot[static_cast<std::size_t>(r)][u] = slot[static_cast<std::size_t>(r)].size();
    for (const auto& [u, r] : sends)
      send[static_cast<std::size_t>(r)][ownedPos.at(u)] = send[static_cast<std::size_t>(r)].size();
    if (c == 1) {
      for (const auto& [u, r] : sends)
        addRecv[static_cast<std::size_t>(r)][u] = addRecv[static_cast<std::size_t>(r)].size();
      for (const auto& [u, r] : ghosts)
        addSend[static_cast<std::size_t>(r)][slot[static_cast<std::size_t>(r)].at(u)] =
            addSend[static_cast<std::size_t>(r)].size();
    }
    slot[static_cast<std::size_t>(me)] = ownedPos;
  }
};

void ExpectLiteral(const FemMatrix& m, const Elements& elements, int N, int c, const std::vector<int>& owner) {
  const auto L = static_cast<std::size_t>(c - 1);
  const init_parvector& lay = m.layouts[L];
  const Literal ref(elements, N, c, owner, m.rankNodes[static_cast<std::size_t>(kMyRank)]);
  EXPECT_EQ(lay.ownedPos, ref.ownedPos);
  EXPECT_EQ(lay.ownedGlobal, ref.ownedGlobal);
  EXPECT_EQ(lay.rowLengths, ref.rowLengths);
  ASSERT_EQ(m.slotColumns[L].size(), ref.slotColumns.size());
  ASSERT_EQ(m.columnSlots[L].size(), ref.slotColumns.size());
  for (std::size_t r = 0; r < ref.slotColumns.size(); ++r) {
    const SlotColumnRow row = m.slotColumns[L][r];
    ASSERT_EQ(std::vector<int>(row.begin(), row.end()), ref.slotColumns[r]) << "row " << r;
    ASSERT_EQ(m.columnSlots[L][r].size(), ref.slotColumns[r].size());
    for (std::size_t s = 0; s < ref.slotColumns[r].size(); ++s)
      ASSERT_EQ(m.columnSlots[L][r].at(ref.slotColumns[r][s]), static_cast<int>(s));
  }
  EXPECT_EQ(lay.slotMaps, ref.slot);
  EXPECT_EQ(lay.sendMaps, ref.send);
  EXPECT_EQ(lay.addRecvMaps, ref.addRecv);
  EXPECT_EQ(lay.addSendMaps, ref.addSend);
  if (c == 1) {
    EXPECT_EQ(std::set<int>(m.neighbourRanks.begin(), m.neighbourRanks.end()), ref.neighbours);
  }
}

// Distinct nodes sharing an element with v, v included.
std::vector<std::set<int>> Neighbours(const Elements& elements, int N) {
  std::vector<std::set<int>> nb(static_cast<std::size_t>(N));
  for (const auto& e : elements)
    for (std::size_t s = 0; s + 1 < e.size(); ++s)
      for (std::size_t t = 0; t + 1 < e.size(); ++t) nb[static_cast<std::size_t>(e[s])].insert(e[t]);
  return nb;
}

double Value(std::uint64_t g) { return static_cast<double>(static_cast<long long>((g * 13) % 17) - 8); }

// An element matrix with integer entries (so every sum is exact in any order):
// node coupling (s == t ? 3 : -1) x (1 + e mod 5), component coupling 4 or 1.
double ElementEntry(std::size_t e, std::size_t s, std::size_t t, int j, int k) {
  return (s == t ? 3.0 : -1.0) * static_cast<double>(1 + e % 5) * (j == k ? 4.0 : 1.0);
}

// Ghost refresh, ghost-to-owner sums and a product assembled through the
// pattern, each against what the global tables say.
void ExpectWorking(FemMatrix& m, const Elements& elements, int N, int c, const std::vector<int>& owner) {
  const int L = c - 1;
  const init_parvector& lay = m.layouts[static_cast<std::size_t>(L)];
  const auto me = static_cast<std::size_t>(kMyRank);

  parvector<double> v(lay);
  for (const auto& [p, g] : lay.ownedGlobal) v.slots[me][p] = Value(g);
  m.SendRecv(v);
  for (std::size_t r = 0; r < v.slots.size(); ++r)
    for (const auto& [u, pos] : lay.slotMaps[r]) ASSERT_EQ(v.slots[r][pos], Value(u)) << "ghost " << u;

  // Each ghost adds 1 to its owner: an owned value counts the ranks that keep it.
  parvector<double> count(lay);
  for (std::size_t r = 0; r < count.slots.size(); ++r)
    if (r != me) std::fill(count.slots[r].begin(), count.slots[r].end(), 1.0);
  m.SendRecvAdd(count);
  const auto nb = Neighbours(elements, N);
  for (const auto& [p, g] : lay.ownedGlobal) {
    std::set<int> holders;
    for (int b : nb[static_cast<std::size_t>(g % static_cast<std::uint64_t>(N))])
      if (owner[static_cast<std::size_t>(b)] != kMyRank) holders.insert(owner[static_cast<std::size_t>(b)]);
    // Layouts with several values per node accumulate nothing.
    ASSERT_EQ(count.slots[me][p], c == 1 ? static_cast<double>(holders.size()) : 0.0) << "owned " << g;
  }

  CSRFormat A;
  A.layoutIndex = L;
  A.unknownsPerNode = c;
  A.Initialize(0, false);
  const ColumnSlotRows& pattern = m.columnSlots[static_cast<std::size_t>(L)];
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const auto& row = elements[e];
    for (std::size_t s = 0; s + 1 < row.size(); ++s)
      for (int j = 0; j < c; ++j) {
        auto it = lay.ownedPos.find(static_cast<std::uint64_t>(j * N + row[s]));
        if (it == lay.ownedPos.end()) continue;
        for (std::size_t t = 0; t + 1 < row.size(); ++t)
          for (int k = 0; k < c; ++k)
            A.rowValues[it->second][static_cast<std::size_t>(pattern[it->second].at(k * N + row[t]))] +=
                ElementEntry(e, s, t, j, k);
      }
  }
  m.GetParallelStructure(A);
  std::vector<double> xg(static_cast<std::size_t>(N * c));
  for (std::size_t g = 0; g < xg.size(); ++g) xg[g] = Value(g);
  parvector<double> x(xg, lay);
  parvector<double> y(lay);
  m.MatVecMPI(A, y, x);
  std::vector<double> serial(xg.size(), 0.0);
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const auto& row = elements[e];
    for (std::size_t s = 0; s + 1 < row.size(); ++s)
      for (std::size_t t = 0; t + 1 < row.size(); ++t)
        for (int j = 0; j < c; ++j)
          for (int k = 0; k < c; ++k)
            serial[static_cast<std::size_t>(j * N + row[s])] +=
                ElementEntry(e, s, t, j, k) * xg[static_cast<std::size_t>(k * N + row[t])];
  }
  for (const auto& [p, g] : lay.ownedGlobal) ASSERT_EQ(y.slots[me][p], serial[g]) << "row " << g;
}

class MatrixStructure : public ::testing::Test {
 protected:
  World world;
  FemMatrix m;
  void SetUp() override { SetPatternOwner(&m); }
  void TearDown() override { SetPatternOwner(nullptr); }
};

TEST_F(MatrixStructure, GeneratedMeshesAndHandPartitions) {
  struct Mesh {
    const char* name;
    TetMesh mesh;
  } meshes[] = {{"natural order", meshtest::CubeGrid(3)}, {"shuffled", meshtest::CubeGrid(3, 7)}};
  // An element holding only its body number takes no part.
  meshes[1].mesh.elements.insert(meshes[1].mesh.elements.begin() + 5, std::vector<int>{1});
  for (auto& [name, mesh] : meshes)
    for (Deal deal : {Deal::Slabs, Deal::Random, Deal::RankZero}) {
      const std::vector<int> owner = meshtest::DealNodes(mesh, kWorldSize, deal);
      for (int c : {1, 3, 4}) {
        SCOPED_TRACE(std::string(name) + ", deal " + std::to_string(static_cast<int>(deal)) + ", c " +
                     std::to_string(c));
        SetUpGroup(m, mesh.nodeCount, owner);
        m.neighbourRanks.clear();
        tarrow::mesh::BuildMatrixStructure(m, mesh.elements, mesh.nodeCount, c, kMyRank);
        ExpectLiteral(m, mesh.elements, mesh.nodeCount, c, owner);
        const auto nb = Neighbours(mesh.elements, mesh.nodeCount);
        for (int v : m.rankNodes[static_cast<std::size_t>(kMyRank)])
          for (int j = 0; j < c; ++j)
            EXPECT_EQ(m.layouts[static_cast<std::size_t>(c - 1)].rowLengths[static_cast<std::size_t>(j * mesh.nodeCount + v)],
                      c * static_cast<int>(nb[static_cast<std::size_t>(v)].size()));
        ExpectWorking(m, mesh.elements, mesh.nodeCount, c, owner);
      }
    }
}

TEST_F(MatrixStructure, WorkedExampleOnTwoRanks) {
  if (kWorldSize != 2) GTEST_SKIP() << "the example has two ranks";
  SetUpGroup(m, 4, {0, 0, 1, 1});
  tarrow::mesh::BuildMatrixStructure(m, {{0, 1, 2, 3, 0}}, 4, 1, kMyRank);
  const init_parvector& L = m.layouts[0];
  EXPECT_EQ(std::vector<int>(m.slotColumns[0][0].begin(), m.slotColumns[0][0].end()), (std::vector<int>{0, 1, 2, 3}));
  if (kMyRank == 0) {
    EXPECT_EQ(L.rowLengths, (std::vector<std::int32_t>{4, 4, 0, 0}));
    EXPECT_EQ(L.slotMaps[1], (IndexMap{{2, 0}, {3, 1}}));
    EXPECT_EQ(L.sendMaps[1], (IndexMap{{0, 0}, {1, 1}}));
  } else {
    EXPECT_EQ(L.rowLengths, (std::vector<std::int32_t>{0, 0, 4, 4}));
    EXPECT_EQ(L.slotMaps[0], (IndexMap{{0, 0}, {1, 1}}));
    EXPECT_EQ(L.sendMaps[0], (IndexMap{{0, 0}, {1, 1}}));
  }
  EXPECT_EQ(m.neighbourRanks, (std::unordered_set<std::int32_t>{0, 1}));
}

// A first slot is the first node of the first element holding the row's node.
// (Every rank builds alone here: it is told it owns every node.)
TEST_F(MatrixStructure, SlotsFollowTheElementOrder) {
  SetUpGroup(m, 5, std::vector<int>(5, kMyRank));
  tarrow::mesh::BuildMatrixStructure(m, {{4, 1, 2, 3, 0}, {0, 1, 2, 3, 1}}, 5, 3, kMyRank);
  const SlotColumnRow node1 = m.slotColumns[2][1];
  EXPECT_EQ(std::vector<int>(node1.begin(), node1.begin() + 6), (std::vector<int>{4, 9, 14, 1, 6, 11}));
  EXPECT_EQ(node1.size(), 15u);
  // Component 1 of owned node k sits at n + k, global N + v, with the same columns.
  const SlotColumnRow node1c1 = m.slotColumns[2][5 + 1];
  EXPECT_EQ(std::vector<int>(node1c1.begin(), node1c1.end()), std::vector<int>(node1.begin(), node1.end()));
  EXPECT_EQ(m.layouts[2].ownedGlobal.at(6), 6u);
  EXPECT_TRUE(m.neighbourRanks.empty()) << "only the scalar layout records neighbours";
}

TEST_F(MatrixStructure, RefusesWhatItCannotNumber) {
  SetUpGroup(m, 5, std::vector<int>(5, 0));
  m.ownerRank[3] = -1;
  try {
    tarrow::mesh::BuildMatrixStructure(m, {{0, 1, 2, 3, 0}}, 5, 1, kMyRank);
    ADD_FAILURE() << "a node without owner was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("node 3 of element 0 has no owner"), std::string::npos) << e.what();
  }
  EXPECT_EQ(m.ownerRank, (std::vector<int>{0, 0, 0, -1, 0})) << "the owner table is never written";
  EXPECT_THROW(tarrow::mesh::BuildMatrixStructure(m, {{0, 1, 2, 3, 0}}, 1 << 30, 3, kMyRank), std::runtime_error);
  EXPECT_THROW(tarrow::mesh::BuildMatrixStructure(m, {{0, 1, 2, 7, 0}}, 5, 1, kMyRank), std::runtime_error);
}

// The root-object form reads N from the node table and counts its builds.
TEST_F(MatrixStructure, RootObjectFormUsesTheNodeTable) {
  auto rn = std::make_unique<ReadNew>();
  SetPatternOwner(rn.get());
  const TetMesh mesh = meshtest::CubeGrid(2, 3);
  rn->meshNodeCoords = mesh.coords;
  rn->volumeElements = mesh.elements;
  SetUpGroup(*rn, mesh.nodeCount, meshtest::DealNodes(mesh, kWorldSize, Deal::Slabs));
  rn->nodeCount = 0;  // set only after the case checks
  rn->MatrixStruct(3, false);
  EXPECT_EQ(rn->layouts[2].rowLengths.size(), static_cast<std::size_t>(3 * mesh.nodeCount));
  EXPECT_EQ(rn->patternBuilds[2], 1u);
  EXPECT_TRUE(rn->layouts[0].rowLengths.empty());
  // A field-solver group that does not number its ranks as the world does.
  const std::vector<int> saved = kFEMVec;
  kFEMVec[static_cast<std::size_t>(kMyRank)] = kMyRank + 1;
  EXPECT_THROW(rn->MatrixStruct(1, false), std::runtime_error);
  kFEMVec = saved;
  SetPatternOwner(nullptr);
}

}  // namespace
