// The particle moments reach the field's layouts on 1 to 4 ranks: element
// tables from the mover's partition land on the element layout's owners and
// ghosts, and every owned node holds the mean over all its elements, as a
// whole-mesh sum in the test gives it (so any rank count equals one rank).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Globals.h"
#include "linalg/tests/TestLayouts.h"
#include "mesh/MeshSetUp.h"
#include "mesh/tests/TetMeshes.h"
#include "plasma/PICMomentBinding.h"
#include "plasma/PIC.h"
#include "root/ReadNew.h"

namespace tarrow {
namespace {

constexpr std::size_t kSpecies = 2;

// A distinct value per moment family, entry and element; family 5 is the
// screening term.
double Value(std::size_t family, std::size_t entry, int e) {
  return 1.0 + 0.37 * e + 10.0 * static_cast<double>(entry) + 100.0 * static_cast<double>(family) + std::sin(e);
}

// Elements with no owner in the particle partition (inside a barrier body).
bool Unheld(int e) { return e % 11 == 5; }

class MomentsOnTheField : public ::testing::Test {
 protected:
  MomentsOnTheField() : savedComm_(kFEMComm), savedRank_(kMyRank), savedSize_(kWorldSize) {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    kFEMComm = WMPI_COMM_WORLD;
  }
  ~MomentsOnTheField() override {
    kFEMComm = savedComm_;
    kMyRank = savedRank_;
    kWorldSize = savedSize_;
  }

  // The field partition in slabs of nodes along x, each element with its
  // first node; the particle partition in reversed blocks of elements.
  void Build(int n) {
    const meshtest::TetMesh grid = meshtest::CubeGrid(n);
    rn = std::make_unique<ReadNew>();
    rn->meshNodeCoords = grid.coords;
    rn->volumeElements = grid.elements;
    rn->elementVolumes.assign(grid.elements.size(), 1.0 / (6.0 * n * n * n));
    testlayout::Mesh tm;
    tm.nodeCount = grid.nodeCount;
    for (const auto& row : grid.elements) tm.elements.emplace_back(row.begin(), row.end() - 1);
    tm.owner.resize(grid.coords.size());
    for (std::size_t v = 0; v < tm.owner.size(); ++v)
      tm.owner[v] = std::min(kWorldSize - 1, static_cast<int>(grid.coords[v][0] * kWorldSize * 0.999999));
    testlayout::SetupGroup(*rn, tm, kWorldSize);
    testlayout::BuildLayout(*rn, tm, 1, rn->nodeLayout);

    const std::size_t E = grid.elements.size();
    const auto P = static_cast<std::size_t>(kWorldSize);
    rn->elementParts.assign(E, 0);
    rn->rankElements.assign(P, {});
    for (std::size_t e = 0; e < E; ++e) {
      rn->elementParts[e] = tm.owner[static_cast<std::size_t>(grid.elements[e][0])];
      rn->rankElements[static_cast<std::size_t>(rn->elementParts[e])].push_back(static_cast<int>(e));
    }
    const std::vector<int>& owned = rn->rankNodes[static_cast<std::size_t>(kMyRank)];
    rn->nodeElements.assign(owned.size(), {});
    for (std::size_t i = 0; i < owned.size(); ++i)
      for (std::size_t e = 0; e < E; ++e)
        for (int k = 0; k < 4; ++k)
          if (grid.elements[e][static_cast<std::size_t>(k)] == owned[i]) rn->nodeElements[i].push_back(static_cast<int>(e));
    mesh::SetUpContext ctx;
    ctx.member = true;
    ctx.me = kMyRank;
    ctx.parts = kWorldSize;
    mesh::BuildElementLayout(*rn, ctx);

    std::vector<int> particleRank(E);
    for (std::size_t e = 0; e < E; ++e)
      particleRank[e] = Unheld(static_cast<int>(e)) ? -1 : static_cast<int>((E - 1 - e) * P / E);
    const PicMesh mesh{rn->meshNodeCoords, rn->volumeElements, rn->elementVolumes, rn->boundaryElements,
                       rn->boundaryParents};
    rn->pic.domain = std::make_unique<PicDomain>(MakePicDomain(mesh, particleRank, kMyRank, {}));
    FillMoments();
  }

  void FillMoments() {
    const PicDomain& d = *rn->pic.domain;
    ElementMoments& m = rn->pic.moments;
    m.Shape(kSpecies, d.ownedElements.size());
    std::vector<std::vector<std::vector<double>>*> families = {&m.density, &m.temperature, &m.momentumX, &m.momentumY,
                                                               &m.momentumZ};
    for (std::size_t k = 0; k < d.ownedElements.size(); ++k) {
      const int e = d.ownedElements[k];
      for (std::size_t f = 0; f < families.size(); ++f)
        for (std::size_t j = 0; j <= kSpecies; ++j) (*families[f])[j][k] = Value(f, j, e);
      m.invDebyeSq[k] = Value(5, 0, e);
    }
  }

  std::vector<const std::vector<parvector<double>>*> ElementFamilies() const {
    return {&rn->particleDensities, &rn->pic.elementEnergy, &rn->pic.elementMomentumX, &rn->pic.elementMomentumY,
            &rn->pic.elementMomentumZ};
  }
  std::vector<const std::vector<parvector<double>>*> NodeFamilies() const {
    return {&rn->particleNodeDensities, &rn->pic.nodeEnergy, &rn->pic.nodeMomentumX, &rn->pic.nodeMomentumY,
            &rn->pic.nodeMomentumZ};
  }

  std::unique_ptr<ReadNew> rn;

 private:
  WMPI_Handle savedComm_;
  int savedRank_, savedSize_;
};

TEST_F(MomentsOnTheField, ElementTablesReachTheirOwnersAndGhosts) {
  Build(4);
  PicMomentsToField(*rn);
  const init_parvector& L = rn->layouts[static_cast<std::size_t>(rn->auxLayout)];
  const auto me = static_cast<std::size_t>(kMyRank);
  const auto families = ElementFamilies();
  std::size_t ghosts = 0;
  for (std::size_t f = 0; f < families.size(); ++f) {
    ASSERT_EQ(families[f]->size(), kSpecies + 1);
    for (std::size_t j = 0; j <= kSpecies; ++j)
      for (std::size_t r = 0; r < L.slotMaps.size(); ++r)
        for (const auto& [g, pos] : L.slotMaps[r]) {
          const int e = static_cast<int>(g);
          const double want = Unheld(e) ? 0.0 : Value(f, j, e);
          EXPECT_EQ((*families[f])[j].slots[r][pos], want) << "family " << f << " entry " << j << " element " << e;
          if (r != me && f == 0 && j == 0) ++ghosts;
        }
  }
  ASSERT_EQ(rn->picDebyeTerms.size(), L.ownedPos.size());
  for (const auto& [g, pos] : L.ownedPos) {
    const int e = static_cast<int>(g);
    EXPECT_EQ(rn->picDebyeTerms[pos], Unheld(e) ? 0.0 : Value(5, 0, e)) << "element " << e;
  }
  int mine = static_cast<int>(ghosts), all = 0;
  WMPI_Allreduce(&mine, &all, 1, WMPI_INT, WMPI_SUM, WMPI_COMM_WORLD);
  if (kWorldSize > 1) {
    EXPECT_GT(all, 0) << "the fixture must have ghost elements to refresh";
  }
}

TEST_F(MomentsOnTheField, EveryOwnedNodeHoldsTheMeanOfAllItsElements) {
  Build(4);
  // Twice: the second call reuses the compiled plans and the shaped tables.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1)
      for (auto& t : rn->pic.moments.density) std::transform(t.begin(), t.end(), t.begin(), [](double v) { return 2 * v; });
    PicMomentsToField(*rn);
    const std::vector<int>& owned = rn->rankNodes[static_cast<std::size_t>(kMyRank)];
    const auto families = NodeFamilies();
    for (std::size_t f = 0; f < families.size(); ++f)
      for (std::size_t j = 0; j <= kSpecies; ++j) {
        const std::vector<double>& got = (*families[f])[j].slots[static_cast<std::size_t>(kMyRank)];
        ASSERT_GE(got.size(), owned.size());
        for (std::size_t i = 0; i < owned.size(); ++i) {
          // the whole mesh's elements around the node, independently of any partition
          double sum = 0.0;
          int count = 0;
          for (std::size_t e = 0; e < rn->volumeElements.size(); ++e)
            for (int k = 0; k < 4; ++k)
              if (rn->volumeElements[e][static_cast<std::size_t>(k)] == owned[i]) {
                const int ei = static_cast<int>(e);
                sum += Unheld(ei) ? 0.0 : Value(f, j, ei) * (f == 0 && pass == 1 ? 2.0 : 1.0);
                ++count;
              }
          ASSERT_GT(count, 0);
          const double want = sum / count;
          EXPECT_NEAR(got[i], want, 1e-12 * std::abs(want)) << "family " << f << " entry " << j << " node " << owned[i];
        }
      }
  }
}

// Before the results: the control rank holds every node's mean at its global
// number; per-rank output gathers nothing but refreshes the ghosts; minimal
// file writing does nothing at all.
TEST_F(MomentsOnTheField, FlushGathersTheNodeMeansOntoTheControlRank) {
  struct Row {
    const char* name;
    bool minimal, perRank;
  };
  for (const Row& row : {Row{"serial output", false, false}, Row{"per-rank output", false, true},
                         Row{"minimal file writing", true, false}}) {
    SCOPED_TRACE(row.name);
    Build(3);
    rn->minimalFileWriting = row.minimal;
    rn->hdf5Parallel = row.perRank;
    PicFlushToMain(*rn);
    if (row.minimal) {
      EXPECT_TRUE(rn->particleNodeDensities.empty()) << "nothing is averaged";
      continue;
    }
    const std::size_t N = rn->meshNodeCoords.size();
    const auto families = NodeFamilies();
    for (std::size_t f = 0; f < families.size(); ++f)
      for (std::size_t j = 0; j <= kSpecies; ++j) {
        const parvector<double>& v = (*families[f])[j];
        if (row.perRank || kMyRank != kMPIControl) {
          EXPECT_TRUE(v.fullValues.empty());
        } else {
          ASSERT_EQ(v.fullValues.size(), N);
        }
        for (std::size_t n = 0; n < N; ++n) {
          double sum = 0.0;
          int count = 0;
          for (std::size_t e = 0; e < rn->volumeElements.size(); ++e)
            for (int k = 0; k < 4; ++k)
              if (rn->volumeElements[e][static_cast<std::size_t>(k)] == static_cast<int>(n)) {
                sum += Unheld(static_cast<int>(e)) ? 0.0 : Value(f, j, static_cast<int>(e));
                ++count;
              }
          const double want = sum / count;
          if (!v.fullValues.empty()) {
            EXPECT_NEAR(v.fullValues[n], want, 1e-12 * want) << "node " << n;
          }
          // ghost copies of other ranks' nodes
          const init_parvector& L = rn->layouts[static_cast<std::size_t>(rn->nodeLayout)];
          for (std::size_t r = 0; r < L.slotMaps.size(); ++r) {
            const auto it = L.slotMaps[r].find(n);
            if (it != L.slotMaps[r].end()) {
              EXPECT_NEAR(v.slots[r][it->second], want, 1e-12 * want) << "node " << n;
            }
          }
        }
      }
  }
}

// The deposit's node sums: every rank's local slots (the nodes of its
// particle-partition elements) summed into the field's owners equal the sum
// over the ranks whose elements touch the node; the fields copied back give
// every slot its owner's value. Two tables at once.
TEST_F(MomentsOnTheField, NodeSlotsSumIntoTheOwnersAndTakeTheirValuesBack) {
  Build(4);
  const std::size_t N = rn->meshNodeCoords.size();
  std::vector<int> position(N, -1);
  for (const auto& nodes : rn->rankNodes)
    for (std::size_t i = 0; i < nodes.size(); ++i) position[static_cast<std::size_t>(nodes[i])] = static_cast<int>(i);
  const PicDomain& d = *rn->pic.domain;
  const NodeLinkPlan plan =
      BuildNodeLinkPlan(rn->volumeElements, d.elementRank, rn->ownerRank, position, kMyRank, kWorldSize);
  const auto g = [](int n, std::size_t t) { return 1.0 + 0.25 * n + 1000.0 * static_cast<double>(t); };
  std::vector<std::vector<double>> local(2, std::vector<double>(plan.localNodes.size()));
  for (std::size_t t = 0; t < 2; ++t)
    for (std::size_t k = 0; k < plan.localNodes.size(); ++k) local[t][k] = g(plan.localNodes[k], t) * (kMyRank + 1);
  const std::vector<int>& owned = rn->rankNodes[static_cast<std::size_t>(kMyRank)];
  std::vector<std::vector<double>> sums(2, std::vector<double>(owned.size(), -1.0));
  const std::vector<std::span<const double>> from = {local[0], local[1]};
  const std::vector<std::span<double>> into = {sums[0], sums[1]};
  SumToOwners(plan, from, into, rn->comm);
  for (std::size_t i = 0; i < owned.size(); ++i) {
    // the ranks whose particle elements hold the node, from the whole mesh
    std::vector<char> touches(static_cast<std::size_t>(kWorldSize), 0);
    for (std::size_t e = 0; e < rn->volumeElements.size(); ++e) {
      const int r = d.elementRank[e];
      if (r < 0) continue;
      for (int k = 0; k < 4; ++k)
        if (rn->volumeElements[e][static_cast<std::size_t>(k)] == owned[i]) touches[static_cast<std::size_t>(r)] = 1;
    }
    for (std::size_t t = 0; t < 2; ++t) {
      double want = 0.0;
      for (int r = 0; r < kWorldSize; ++r)
        if (touches[static_cast<std::size_t>(r)]) want += g(owned[i], t) * (r + 1);
      EXPECT_NEAR(sums[t][i], want, 1e-12 * std::abs(want)) << "node " << owned[i];
    }
  }
  std::vector<std::vector<double>> values(2, std::vector<double>(owned.size()));
  for (std::size_t t = 0; t < 2; ++t)
    for (std::size_t i = 0; i < owned.size(); ++i) values[t][i] = -g(owned[i], t);
  std::vector<std::vector<double>> back(2, std::vector<double>(plan.localNodes.size(), 0.0));
  const std::vector<std::span<const double>> ownedValues = {values[0], values[1]};
  const std::vector<std::span<double>> slots = {back[0], back[1]};
  CopyFromOwners(plan, ownedValues, slots, rn->comm);
  for (std::size_t t = 0; t < 2; ++t)
    for (std::size_t k = 0; k < plan.localNodes.size(); ++k)
      EXPECT_EQ(back[t][k], -g(plan.localNodes[k], t)) << "node " << plan.localNodes[k];
}

}  // namespace
}  // namespace tarrow
