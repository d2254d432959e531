// A two-body tetrahedral cube partitioned by hand over the world, with the
// node layout, the element layout and the owned-node element rows that the
// source sorting reads, as the mesh set-up would leave them.
#pragma once

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "linalg/tests/TestLayouts.h"
#include "mesh/MeshRecord.h"
#include "mesh/tests/BaseTermsSupport.h"
#include "mesh/tests/TetMeshes.h"

namespace sourcetest {

inline void World() {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
  std::iota(kFEMVec.begin(), kFEMVec.end(), 0);
}

// Element layout from element and node owners: an element is a ghost on
// every other rank owning one of its nodes; both sides list the shared
// elements in ascending order.
inline void ElementLayout(FemMatrix& f, const std::vector<std::vector<int>>& elements,
                          const std::vector<int>& elementOwner, const std::vector<int>& nodeOwner, int ranks) {
  const int me = kMyRank;
  init_parvector& L = f.layouts[static_cast<std::size_t>(f.auxLayout)];
  L = init_parvector{};
  L.layoutIndex = f.auxLayout;
  L.layoutRanks = ranks;
  const auto P = static_cast<std::size_t>(ranks);
  L.slotMaps.assign(P, {});
  L.addRecvMaps.assign(P, {});
  L.sendMaps.assign(P, {});
  L.addSendMaps.assign(P, {});
  std::set<std::pair<int, int>> ghosts, shared;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const int owner = elementOwner[e];
    for (std::size_t p = 0; p + 1 < elements[e].size(); ++p) {
      const int q = nodeOwner[static_cast<std::size_t>(elements[e][p])];
      if (q == me && owner != me) ghosts.insert({static_cast<int>(e), owner});
      if (q != me && owner == me) shared.insert({static_cast<int>(e), q});
    }
  }
  const auto& mine = f.rankElements[static_cast<std::size_t>(me)];
  for (std::size_t i = 0; i < mine.size(); ++i) {
    L.ownedPos[static_cast<std::uint64_t>(mine[i])] = i;
    L.ownedGlobal[i] = static_cast<std::uint64_t>(mine[i]);
    L.rowLengths.push_back(1);
  }
  std::vector<std::uint64_t> count(P, 0);
  for (auto [e, q] : ghosts) L.slotMaps[static_cast<std::size_t>(q)][static_cast<std::uint64_t>(e)] = count[static_cast<std::size_t>(q)]++;
  L.slotMaps[static_cast<std::size_t>(me)] = L.ownedPos;
  count.assign(P, 0);
  for (auto [e, q] : shared) L.addRecvMaps[static_cast<std::size_t>(q)][static_cast<std::uint64_t>(e)] = count[static_cast<std::size_t>(q)]++;
  count.assign(P, 0);
  for (auto [e, q] : shared)
    L.sendMaps[static_cast<std::size_t>(q)][L.ownedPos.at(static_cast<std::uint64_t>(e))] = count[static_cast<std::size_t>(q)]++;
  count.assign(P, 0);
  for (auto [e, q] : ghosts)
    L.addSendMaps[static_cast<std::size_t>(q)][L.slotMaps[static_cast<std::size_t>(q)].at(static_cast<std::uint64_t>(e))] =
        count[static_cast<std::size_t>(q)]++;
}

// Partition of `mesh` (coordinates and elements filled) over `ranks` ranks
// with the given node owners; an element goes to the owner of its first node.
inline void Partition(MeshRecord& mesh, FemMatrix& f, const std::vector<int>& nodeOwner, int ranks) {
  testlayout::Mesh tm;
  tm.nodeCount = static_cast<int>(mesh.meshNodeCoords.size());
  for (const auto& row : mesh.volumeElements) tm.elements.emplace_back(row.begin(), row.end() - 1);
  tm.owner = nodeOwner;
  testlayout::SetupGroup(f, tm, ranks);
  testlayout::BuildLayout(f, tm, 1, f.nodeLayout);
  std::vector<int> elementOwner(mesh.volumeElements.size());
  f.rankElements.assign(static_cast<std::size_t>(ranks), {});
  f.elementOwnerRank.clear();
  for (std::size_t e = 0; e < elementOwner.size(); ++e) {
    elementOwner[e] = nodeOwner[static_cast<std::size_t>(mesh.volumeElements[e][0])];
    f.elementOwnerRank[static_cast<int>(e)] = elementOwner[e];
    f.rankElements[static_cast<std::size_t>(elementOwner[e])].push_back(static_cast<int>(e));
  }
  ElementLayout(f, mesh.volumeElements, elementOwner, nodeOwner, ranks);
  if (kMyRank < ranks) basetest::OwnedRows(mesh, f.rankNodes[static_cast<std::size_t>(kMyRank)]);
  else mesh.nodeElements.clear();
}

// n^3 cubes of six tetrahedra in two bodies (checkerboard), with two
// boundaries: the faces on x = 0 (boundary 0) and on x = 1 (boundary 1).
inline void TwoBodyCube(MeshRecord& mesh, int n, unsigned seed = 0) {
  const meshtest::TetMesh t = meshtest::CubeGrid(n, seed);
  mesh.meshNodeCoords = t.coords;
  mesh.volumeElements = t.elements;
  mesh.boundaryElements.clear();
  for (const auto& row : t.elements)
    for (int skip = 0; skip < 4; ++skip) {
      std::vector<int> face;
      for (int p = 0; p < 4; ++p)
        if (p != skip) face.push_back(row[static_cast<std::size_t>(p)]);
      for (int side = 0; side < 2; ++side) {
        const double x = side;
        const bool on = std::all_of(face.begin(), face.end(), [&](int v) {
          return mesh.meshNodeCoords[static_cast<std::size_t>(v)][0] == x;
        });
        if (on) {
          auto b = face;
          b.push_back(side);
          mesh.boundaryElements.push_back(b);
        }
      }
    }
}

}  // namespace sourcetest
