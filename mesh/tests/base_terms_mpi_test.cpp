// The per-owned-node element integrals on 1-3 ranks: the stored owners and
// slots address the right node and element, every node's row is bitwise the
// one-rank row, and a linear field gives zero assembled stiffness rows at
// interior nodes, on distorted meshes of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "core/Globals.h"
#include "linalg/tests/TestLayouts.h"
#include "mesh/tests/BaseTermsSupport.h"

namespace {

using namespace basetest;

struct Partitioned {
  MeshRecord m;
  FemMatrix f;
  testlayout::Mesh tm;
};

// Nodes in slabs, an element on the rank of its first node; ghost elements
// of rank r are those around an owned node, in increasing number.
void Partition(Partitioned& p, int kind) {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
  std::iota(kFEMVec.begin(), kFEMVec.end(), 0);
  Box(p.m, kind, 3, 0.2, 41);
  p.tm.nodeCount = static_cast<int>(p.m.meshNodeCoords.size());
  for (const auto& row : p.m.volumeElements) p.tm.elements.emplace_back(row.begin(), row.end() - 1);
  p.tm.owner.assign(p.m.meshNodeCoords.size(), 0);
  testlayout::OwnSlabs(p.tm, kWorldSize);
  testlayout::SetupGroup(p.f, p.tm, kWorldSize);
  testlayout::BuildLayout(p.f, p.tm, 1, p.f.nodeLayout);

  const auto me = static_cast<std::size_t>(kMyRank);
  const std::set<int> mine(p.f.rankNodes[me].begin(), p.f.rankNodes[me].end());
  std::vector<std::set<int>> held(static_cast<std::size_t>(kWorldSize));
  for (std::size_t e = 0; e < p.m.volumeElements.size(); ++e) {
    const auto& row = p.m.volumeElements[e];
    const int owner = p.tm.owner[static_cast<std::size_t>(row[0])];
    p.f.elementOwnerRank[static_cast<int>(e)] = owner;
    const bool around = std::any_of(row.begin(), row.end() - 1, [&](int n) { return mine.count(n) > 0; });
    if (owner == kMyRank || around) held[static_cast<std::size_t>(owner)].insert(static_cast<int>(e));
  }
  init_parvector& elements = p.f.layouts[static_cast<std::size_t>(p.f.auxLayout)];
  elements.slotMaps.assign(static_cast<std::size_t>(kWorldSize), {});
  for (std::size_t r = 0; r < held.size(); ++r) {
    std::uint64_t slot = 0;
    for (int e : held[r]) elements.slotMaps[r][static_cast<std::uint64_t>(e)] = slot++;
  }
  OwnedRows(p.m, p.f.rankNodes[me]);
  BuildShapes(p.m);
  FillBaseTermTables(p.f, kMyRank, p.m);
}

class BaseTermsRanks : public testing::TestWithParam<int> {};

TEST_P(BaseTermsRanks, OwnersAndSlotsAddressTheirItems) {
  Partitioned p;
  Partition(p, GetParam());
  const MeshRecord& m = p.m;
  const init_parvector& L = p.f.layouts[static_cast<std::size_t>(p.f.nodeLayout)];
  // Every owner writes its nodes' numbers; after the exchange each stored
  // (owner, slot) must read back the column's own node.
  parvector<double> v(L);
  for (const auto& [g, pos] : L.ownedPos) v.slots[static_cast<std::size_t>(kMyRank)][pos] = static_cast<double>(g);
  p.f.SendRecv(v);
  const RowTermIndex& ix = m.rowTermIndex;
  const init_parvector& E = p.f.layouts[static_cast<std::size_t>(p.f.auxLayout)];
  for (std::size_t i = 0; i < ix.Rows(); ++i)
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const int e = m.nodeElements[i][j];
      const std::uint64_t owner = m.rowElementOwners[pair];
      EXPECT_EQ(owner, static_cast<std::uint64_t>(p.f.elementOwnerRank.at(e)));
      EXPECT_EQ(m.rowElementSlots[pair], E.slotMaps[owner].at(static_cast<std::uint64_t>(e)));
      for (std::size_t k = 0; k < ix.Nodes(pair); ++k) {
        const std::size_t q = ix.Entry(pair, k);
        EXPECT_EQ(v.slots[m.rowNodeOwners[q]][m.rowNodeSlots[q]], static_cast<double>(m.volumeElements[e][k]));
      }
    }
}

TEST_P(BaseTermsRanks, RowsAreTheOneRankRows) {
  Partitioned p;
  Partition(p, GetParam());
  MeshRecord one;
  FemMatrix f1;
  Box(one, GetParam(), 3, 0.2, 41);
  FillOnOnePart(one, f1);

  const auto& owned = p.f.rankNodes[static_cast<std::size_t>(kMyRank)];
  const RowTermIndex &ix = p.m.rowTermIndex, &ox = one.rowTermIndex;
  const GradGradRows here = p.m.rowGradGradTerms.Rows(), whole = one.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < owned.size(); ++i) {
    const auto n = static_cast<std::size_t>(owned[i]);  // its row in the one-rank tables
    ASSERT_EQ(ix.Elements(i), ox.Elements(n));
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t a = ix.Pair(i, j), b = ox.Pair(n, j);
      EXPECT_EQ(p.m.rowBasisIntegrals[a], one.rowBasisIntegrals[b]);
      const PairGradGrad G = here.Pair(a), H = whole.Pair(b);
      for (std::size_t k = 0; k < ix.Nodes(a); ++k) {
        const std::size_t q = ix.Entry(a, k), r = ox.Entry(b, k);
        EXPECT_EQ(p.m.rowMassTerms[q], one.rowMassTerms[r]);
        for (int d = 0; d < 3; ++d) EXPECT_EQ(p.m.rowBasisGradTerms[d][q], one.rowBasisGradTerms[d][r]);
        for (std::size_t ab = 0; ab < 9; ++ab) EXPECT_EQ(G.Term(k, ab / 3, ab % 3), H.Term(k, ab / 3, ab % 3));
      }
    }
  }
}

// u = c.x + u0: Σ_j Σ_k ∫∇N_p.∇N_k u_k = c.∫_patch ∇N_p = 0 at an interior
// node, and Σ_k ∫N_p ∂N_k/∂x_d u_k = c_d ∫N_p element by element.
TEST_P(BaseTermsRanks, LinearFieldPatchTest) {
  Partitioned p;
  Partition(p, GetParam());
  const MeshRecord& m = p.m;
  const double c[3] = {0.8, -1.1, 0.6};
  auto u = [&](int g) {
    const auto& x = m.meshNodeCoords[static_cast<std::size_t>(g)];
    return 0.3 + c[0] * x[0] + c[1] * x[1] + c[2] * x[2];
  };
  // The wedge's nine-digit rule leaves about 1e-9 of each element's integral.
  const double tol = GetParam() == 6 ? 1e-8 : 1e-12;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto& owned = p.f.rankNodes[static_cast<std::size_t>(kMyRank)];
  int interior = 0;
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    const auto& x = m.meshNodeCoords[static_cast<std::size_t>(owned[i])];
    const bool inside = std::all_of(x.begin(), x.end(), [](double v) { return v > 0.01 && v < 2.99; });
    double row = 0;
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const int e = m.nodeElements[i][j];
      double grad[3] = {};
      const PairGradGrad G = gradGrad.Pair(pair);
      for (std::size_t k = 0; k < ix.Nodes(pair); ++k) {
        const std::size_t q = ix.Entry(pair, k);
        const double uk = u(m.volumeElements[e][k]);
        row += G.Trace(k) * uk;
        for (int d = 0; d < 3; ++d) grad[d] += m.rowBasisGradTerms[d][q] * uk;
      }
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(grad[d], c[d] * m.rowBasisIntegrals[pair], tol);
    }
    if (inside) {
      ++interior;
      EXPECT_NEAR(row, 0.0, 10 * tol) << "node " << owned[i];
    }
  }
  int total = 0;
  WMPI_Allreduce(&interior, &total, 1, WMPI_INT, WMPI_SUM, WMPI_COMM_WORLD);
  EXPECT_GE(total, 8);  // every interior vertex is checked somewhere
}

INSTANTIATE_TEST_SUITE_P(Kinds, BaseTermsRanks, testing::Values(8, 6, 4, 10),
                         [](const testing::TestParamInfo<int>& info) { return "nodes" + std::to_string(info.param); });

}  // namespace
