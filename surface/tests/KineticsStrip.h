// A strip of M quadrilateral cells split over `size` ranks in blocks, with
// the views the binding would hand the surface chemistry. Bottom edges of
// cells 0-5 are boundary 0, of cell 6 boundary 1, of cells 7-11 boundary 2;
// the left wall of cell 0 is boundary 3, every top edge boundary 4.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "surface/KineticsViews.h"

namespace tarrow::kinetics_test {

struct Strip {
  static constexpr int M = 12;
  int rank = 0, size = 1;
  KineticsMeshView mesh;
  std::vector<int> ownedCount;            // per rank: owned nodes
  std::vector<int> ownedPosition;         // per node: position in its owner's part
  std::vector<std::vector<int>> ownedBy;  // per rank: owned elements (cells) in order

  int nodes() const { return 2 * (M + 1); }
  static int CellOwner(int c, int size) { return c * size / M; }

  Strip(int r, int s) : rank(r), size(s) {
    mesh.rank = r;
    mesh.maxBoundaryNumber = 4;
    const int N = nodes();
    mesh.nodeOwnerRank.assign(N, -1);
    for (int c = 0; c < M; ++c) {
      const std::vector<int> q{c, c + 1, M + 1 + c, M + 2 + c};
      mesh.volumeElementNodes.push_back(q);
      mesh.elementVolumes.push_back(1e-6 * (1 + 0.1 * c));
      mesh.elementOwnerRank.push_back(CellOwner(c, s));
      for (int n : q)
        if (mesh.nodeOwnerRank[n] < 0) mesh.nodeOwnerRank[n] = CellOwner(c, s);
      const int bottom = c <= 5 ? 0 : (c == 6 ? 1 : 2);
      mesh.boundaryElements.push_back({{c, c + 1}, bottom, c, 1e-4 * (1 + 0.05 * c)});
      mesh.boundaryElements.push_back({{M + 1 + c, M + 2 + c}, 4, c, 1e-4});
    }
    mesh.boundaryElements.push_back({{0, M + 1}, 3, 0, 0.5e-4});
    ownedCount.assign(s, 0);
    ownedPosition.assign(N, -1);
    for (int n = 0; n < N; ++n) ownedPosition[n] = ownedCount[mesh.nodeOwnerRank[n]]++;
    mesh.ownedNodeCount = ownedCount[r];
    ownedBy.assign(s, {});
    mesh.auxElementSlot.assign(M, -1);
    for (int c = 0; c < M; ++c) {
      const int o = CellOwner(c, s);
      if (o == r) mesh.auxElementSlot[c] = static_cast<int>(ownedBy[o].size());
      ownedBy[o].push_back(c);
    }
    // Held nodes: the owned ones and the ghosts of the own cells.
    mesh.nodeSlots.assign(N, {});
    for (int c = 0; c < M; ++c)
      if (CellOwner(c, s) == r)
        for (int n : mesh.volumeElementNodes[c]) mesh.nodeSlots[n] = {mesh.nodeOwnerRank[n], ownedPosition[n]};
    for (int n = 0; n < N; ++n)
      if (mesh.nodeOwnerRank[n] == r) mesh.nodeSlots[n] = {r, ownedPosition[n]};
  }

  // A node vector shaped for this rank: every part sized as its owner's.
  NodeParts Parts(double value = 0) const {
    NodeParts p(size);
    for (int q = 0; q < size; ++q) p[q].assign(ownedCount[q], value);
    return p;
  }
  // Element moments of this rank's cells.
  std::vector<double> Moments(double value) const { return std::vector<double>(ownedBy[rank].size(), value); }
  // The whole-mesh node array of what this rank holds, every entry at its
  // node (owned and ghost alike): summed over the ranks it is the node
  // vector after its ghost-to-owner sum.
  std::vector<double> Held(const NodeParts& p) const {
    std::vector<double> all(nodes(), 0.0);
    for (int n = 0; n < nodes(); ++n) {
      const NodeSlot s = mesh.nodeSlots[n];
      if (s.part >= 0) all[n] += p[s.part][s.position];
    }
    return all;
  }
};

}  // namespace tarrow::kinetics_test
