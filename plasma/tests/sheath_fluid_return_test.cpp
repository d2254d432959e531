// The kinetic sheath models' ion mass returned into the fluid density on a
// stretched box mesh over 1-4 ranks: the fluid's mass (density times node
// control volume over the owned nodes) gains exactly what was returned, and
// every node's density change, owned or ghost, is its elements' equal
// shares over its control volume, figured from the geometry alone, so the
// result does not depend on the rank count. Nodes of fixed density take no
// share (the next fluid step would reset them): the element's free nodes
// share its mass, and an element with none keeps its mass out.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "plasma/SheathFluidIons.h"
#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;

double TetVolume(const MeshRecord& m, const std::vector<int>& row) {
  const auto& a = m.meshNodeCoords[static_cast<std::size_t>(row[0])];
  double e[3][3];
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) e[k][c] = m.meshNodeCoords[static_cast<std::size_t>(row[k + 1])][c] - a[c];
  const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                     e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) + e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  return std::abs(det) / 6.0;
}

// The mass a model on element e returns: on every third element, varied.
double MassOf(int e) { return e % 3 == 0 ? 1e-15 * (1.0 + e % 7) : 0.0; }

TEST(SheathFluidReturn, FluidMassGainsTheReturnedMassAndEachNodeItsShareOverItsVolume) {
  Model r;
  meshtest::TetMesh g = meshtest::CubeGrid(4, 5);
  // Unequal elements and node volumes: x stretched, z squeezed.
  for (auto& x : g.coords) x = {x[0] * (1.0 + 2.0 * x[0]), x[1], 0.5 * x[2] * (1.0 + x[2])};
  r.Start(g, {}, [](Model&) {});
  const MeshRecord& m = r.c.m;
  const init_parvector& L = r.c.Nodes();
  const auto me = static_cast<std::size_t>(kMyRank);

  // The models this rank holds: one per owned element that returns mass.
  std::vector<std::vector<std::pair<int, int>>> nodes;
  std::vector<double> masses;
  for (int e : r.domain->ownedElements) {
    if (MassOf(e) == 0.0) continue;
    std::vector<std::pair<int, int>> at;
    const auto& row = m.volumeElements[static_cast<std::size_t>(e)];
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      const int owner = r.c.f.ownerRank[static_cast<std::size_t>(row[i])];
      const auto it = L.slotMaps[static_cast<std::size_t>(owner)].find(static_cast<std::uint64_t>(row[i]));
      ASSERT_NE(it, L.slotMaps[static_cast<std::size_t>(owner)].end());
      at.emplace_back(owner, static_cast<int>(it->second));
    }
    nodes.push_back(std::move(at));
    masses.push_back(MassOf(e));
  }
  parvector<double> volume(L);
  volume.slots[me] = r.domain->nodeVolume;
  r.c.f.SendRecv(volume);

  parvector<double>& rho = r.f.solutions[1][0];
  parvector<double> work;
  // Which nodes hold their density, by the stretched x: none, the plane
  // x = 0 (each element beside it keeps a free node), and the two planes
  // x = 0 and x = 0.375 (the elements between them have no free node).
  struct Case {
    const char* name;
    double below;   // x under which a node is fixed
    bool allKept;   // every element returning mass has a free node
  } cases[] = {{"nothing fixed", -1.0, true}, {"one plane fixed", 0.1, true}, {"a layer of elements fixed", 0.4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto held = [&](int node) { return m.meshNodeCoords[static_cast<std::size_t>(node)][0] < c.below; };
    tarrow::NodeSlots fixed(rho.slots.size());
    for (std::size_t q = 0; q < rho.slots.size(); ++q) {
      fixed[q].assign(rho.slots[q].size(), 0.0);
      for (const auto& [global, slot] : L.slotMaps[q]) fixed[q][slot] = held(static_cast<int>(global)) ? 1.0 : 0.0;
    }
    const parvector<double> before = rho;
    const double gained = r.Sum(tarrow::ReturnMassToNodes(r.c.f, nodes, masses, volume, work, rho, &fixed));

    // From the geometry: every element's volume, each node's quarter shares
    // and the shares of the returned masses among the free nodes.
    std::map<int, double> control, share;
    double returned = 0.0, kept = 0.0;
    for (std::size_t e = 0; e < m.volumeElements.size(); ++e) {
      const auto& row = m.volumeElements[e];
      const double V = TetVolume(m, row), M = MassOf(static_cast<int>(e));
      int free = 0;
      for (std::size_t i = 0; i + 1 < row.size(); ++i) {
        control[row[i]] += V / 4.0;
        free += held(row[i]) ? 0 : 1;
      }
      returned += M;
      if (free == 0) continue;
      kept += M;
      for (std::size_t i = 0; i + 1 < row.size(); ++i)
        if (!held(row[i])) share[row[i]] += M / free;
    }
    double change = 0.0, worst = 0.0, touched = 0.0;
    for (std::size_t q = 0; q < rho.slots.size(); ++q)
      for (const auto& [global, slot] : L.slotMaps[q]) {
        const double d = rho.slots[q][slot] - before.slots[q][slot];
        const double want = share[static_cast<int>(global)] / control[static_cast<int>(global)];
        worst = std::max(worst, std::abs(d - want) / (want > 0.0 ? want : 1.0));
        if (want == 0.0 && d != 0.0) touched += 1.0;
        if (q == me) change += d * r.domain->nodeVolume[slot];
      }
    change = r.Sum(change);
    EXPECT_EQ(r.Sum(touched), 0.0) << "nodes without a share (fixed or away from the models) changed";
    r.c.f.MaxDoubleToZero(worst);
    ASSERT_GT(kept, 0.0);
    if (c.allKept) EXPECT_EQ(kept, returned);
    else EXPECT_LT(kept, returned) << "some element returning mass has no free node";
    EXPECT_NEAR(change, kept, 1e-12 * kept);
    EXPECT_NEAR(gained, kept, 1e-13 * kept);
    EXPECT_LT(worst, 1e-12);
  }
}

}  // namespace
