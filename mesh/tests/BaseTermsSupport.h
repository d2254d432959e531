// Box meshes of one element kind and the set-up steps that the basis-term
// filler needs before it runs (owned-node element rows, type lists and shape
// objects, a one-part partition), done by hand for tests and benchmarks.
#pragma once

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "linalg/FemMatrix.h"
#include "mesh/ElementShapes.h"
#include "mesh/MeshRecord.h"

namespace basetest {

// n x n x n unit cells of one kind (8 hexahedra, 6 two wedges per cell, 4 six
// tetrahedra per cell, 10 those with mid-edge nodes), all in body 0. Interior
// vertices move at random by up to `jiggle` cell widths; mid-edge nodes stay
// on their straight edges.
inline void Box(MeshRecord& m, int kind, int n, double jiggle = 0.0, unsigned seed = 1) {
  m.meshNodeCoords.clear();
  m.volumeElements.clear();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> move(-jiggle, jiggle);
  auto vertex = [n](int i, int j, int k) { return (k * (n + 1) + j) * (n + 1) + i; };
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        std::array<double, 3> x{double(i), double(j), double(k)};
        if (i > 0 && i < n && j > 0 && j < n && k > 0 && k < n)
          for (double& c : x) c += move(rng);
        m.meshNodeCoords.push_back(x);
      }
  std::map<std::pair<int, int>, int> edgeNode;
  auto mid = [&](int a, int b) {
    const auto key = std::minmax(a, b);
    const auto it = edgeNode.find(key);
    if (it != edgeNode.end()) return it->second;
    const auto &p = m.meshNodeCoords[a], &q = m.meshNodeCoords[b];
    m.meshNodeCoords.push_back({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2});
    return edgeNode[key] = static_cast<int>(m.meshNodeCoords.size()) - 1;
  };
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int c[8] = {vertex(i, j, k),         vertex(i + 1, j, k),         vertex(i + 1, j + 1, k),
                          vertex(i, j + 1, k),     vertex(i, j, k + 1),         vertex(i + 1, j, k + 1),
                          vertex(i + 1, j + 1, k + 1), vertex(i, j + 1, k + 1)};
        if (kind == 8) {
          m.volumeElements.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 0});
        } else if (kind == 6) {
          m.volumeElements.push_back({c[0], c[1], c[2], c[4], c[5], c[6], 0});
          m.volumeElements.push_back({c[0], c[2], c[3], c[4], c[6], c[7], 0});
        } else {
          // Six tetrahedra around the diagonal 0-6; the same split in every
          // cell keeps the faces conforming. Some come out inverted.
          const int tets[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
          for (const auto& t : tets) {
            std::vector<int> row{c[t[0]], c[t[1]], c[t[2]], c[t[3]]};
            if (kind == 10) {
              const int v0 = row[0], v1 = row[1], v2 = row[2], v3 = row[3];
              for (auto [a, b] : {std::pair{v0, v1}, {v1, v2}, {v0, v2}, {v0, v3}, {v1, v3}, {v2, v3}})
                row.push_back(mid(a, b));
            }
            row.push_back(0);
            m.volumeElements.push_back(row);
          }
        }
      }
}

// nodeElements and ownedNodeElementPositions of the owned nodes: distinct
// elements in element order, the node's first position in each.
inline void OwnedRows(MeshRecord& m, const std::vector<int>& owned) {
  std::vector<int> row(m.meshNodeCoords.size(), -1);
  for (std::size_t i = 0; i < owned.size(); ++i) row[static_cast<std::size_t>(owned[i])] = static_cast<int>(i);
  m.nodeElements.assign(owned.size(), {});
  m.ownedNodeElementPositions.assign(owned.size(), {});
  for (std::size_t e = 0; e < m.volumeElements.size(); ++e) {
    const auto& nodes = m.volumeElements[e];
    for (std::size_t p = 0; p + 1 < nodes.size(); ++p) {
      const int i = row[static_cast<std::size_t>(nodes[p])];
      if (i < 0) continue;
      auto& list = m.nodeElements[static_cast<std::size_t>(i)];
      if (!list.empty() && list.back() == static_cast<int>(e)) continue;
      list.push_back(static_cast<int>(e));
      m.ownedNodeElementPositions[static_cast<std::size_t>(i)].push_back(static_cast<int>(p));
    }
  }
}

// The per-kind lists in first-met order, their index maps and shape objects.
inline void BuildShapes(MeshRecord& m) {
  std::vector<std::vector<int>>* lists[4] = {&m.hexElements, &m.wedgeElements, &m.tetElements, &m.tet10Elements};
  std::unordered_map<int, int>* maps[4] = {&m.eightNodeIndex, &m.sixNodeIndex, &m.fourNodeIndex, &m.tenNodeIndex};
  const int kinds[4] = {m.hexNodes, m.wedgeNodes, m.tetNodes, m.tet10Nodes};
  for (int t = 0; t < 4; ++t) lists[t]->clear(), maps[t]->clear();
  for (const auto& elements : m.nodeElements)
    for (int e : elements) {
      const auto& row = m.volumeElements[static_cast<std::size_t>(e)];
      for (int t = 0; t < 4; ++t)
        if (row.size() == static_cast<std::size_t>(kinds[t]) + 1 && !maps[t]->count(e)) {
          (*maps[t])[e] = static_cast<int>(lists[t]->size());
          lists[t]->push_back(row);
        }
    }
  m.eightNodeShape = std::make_unique<EightNode>(m.meshNodeCoords, m.hexElements);
  m.sixNodeShape = std::make_unique<SixNode>(m.meshNodeCoords, m.wedgeElements);
  m.fourNodeShape = std::make_unique<FourNode>(m.meshNodeCoords, m.tetElements);
  m.tenNodeShape = m.tet10Elements.empty() ? nullptr : std::make_unique<TenNode>(m.meshNodeCoords, m.tet10Elements);
}

// Everything on rank 0, slots equal to the item numbers.
inline void OnePart(FemMatrix& f, const MeshRecord& m) {
  f.rankNodes.assign(1, {});
  f.ownerRank.assign(m.meshNodeCoords.size(), 0);
  f.elementOwnerRank.clear();
  f.layouts.assign(5, init_parvector{});
  f.layouts[static_cast<std::size_t>(f.nodeLayout)].slotMaps.assign(1, {});
  f.layouts[static_cast<std::size_t>(f.auxLayout)].slotMaps.assign(1, {});
  for (std::size_t n = 0; n < m.meshNodeCoords.size(); ++n) {
    f.rankNodes[0].push_back(static_cast<int>(n));
    f.layouts[static_cast<std::size_t>(f.nodeLayout)].slotMaps[0][n] = n;
  }
  for (std::size_t e = 0; e < m.volumeElements.size(); ++e) {
    f.elementOwnerRank[static_cast<int>(e)] = 0;
    f.layouts[static_cast<std::size_t>(f.auxLayout)].slotMaps[0][e] = e;
  }
}

// Rows of every node of m with everything on one part, as a one-rank set-up
// would leave them.
inline void FillOnOnePart(MeshRecord& m, FemMatrix& f) {
  OnePart(f, m);
  OwnedRows(m, f.rankNodes[0]);
  BuildShapes(m);
  FillBaseTermTables(f, 0, m);
}

}  // namespace basetest
