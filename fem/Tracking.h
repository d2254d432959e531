// Charge balance of a field solution: the charge enclosed by the boundary
// from the flux of the recovered field, and from the volume integral of the
// recovered Laplacian, in total and per body.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "fem/FieldAssembly.h"

namespace tarrow {

struct TrackingBoundary {
  const std::vector<std::vector<int>>& elements;      // node numbers, boundary index last
  const std::vector<std::array<double, 3>>& normals;  // unit normals into the parent element
  const std::vector<double>& areas;
  const std::vector<int>& handled;          // the boundary elements this rank sums
  const std::vector<unsigned char>& onBoundary;  // per mesh node: 1 on a boundary element
};

// This rank's sums before the reduction: out[0] = S, the flux of grad[0..2]
// through the handled boundary elements (triangles of their first three
// nodes; two-node elements carry no flux); out[1] = V, the integral of
// grad[3] (mass-weighted, pairs with a boundary node left out); out[2 + k]
// that of the pairs touching body k. grad needs current ghosts. `bodies`
// gives per mesh node an ascending range of body indices with count().
template <class NodeBodies>
std::vector<double> TrackingSums(const FieldDomain& fm, const TrackingBoundary& tb,
                                 const std::vector<parvector<double>>& grad, const NodeBodies& bodies, int maxBody);

// -kVacPerm times the sums: the charges of fields 3 onward of a tracking line.
std::vector<double> TrackingCharges(std::vector<double> sums);

// ---- template definition ----

double FieldAt(const FieldDomain& fm, const parvector<double>& v, int node);

template <class NodeBodies>
std::vector<double> TrackingSums(const FieldDomain& fm, const TrackingBoundary& tb,
                                 const std::vector<parvector<double>>& grad, const NodeBodies& bodies, int maxBody) {
  std::vector<double> out(2 + static_cast<std::size_t>(maxBody + 1), 0.0);
  double& S = out[0];
  for (int b : tb.handled) {
    const std::vector<int>& row = tb.elements.at(static_cast<std::size_t>(b));
    if (row.size() < 4) continue;  // a segment: the entry after its two nodes is its boundary index
    const std::array<double, 3>& n = tb.normals.at(static_cast<std::size_t>(b));
    const double area = tb.areas.at(static_cast<std::size_t>(b));
    double d[3];
    for (std::size_t c = 0; c < 3; ++c) {
      const int node = row[c];
      d[c] = FieldAt(fm, grad[0], node) * n[0] + FieldAt(fm, grad[1], node) * n[1] + FieldAt(fm, grad[2], node) * n[2];
    }
    for (std::size_t a = 0; a < 3; ++a)
      for (std::size_t c = 0; c < 3; ++c) S += d[c] * area / (row[a] == row[c] ? 6.0 : 12.0);
  }
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const std::vector<int>& owned = fm.part.rankNodes.at(static_cast<std::size_t>(fm.rank));
  const std::vector<std::vector<double>>& L = grad[3].slots;
  for (std::size_t i = 0; i < ix.Rows(); ++i) {
    const int g = owned[i];
    if (tb.onBoundary[static_cast<std::size_t>(g)]) continue;  // every pair of a boundary row is left out
    const auto& around = bodies[static_cast<std::size_t>(g)];
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const std::vector<int>& nodes = m.volumeElements[static_cast<std::size_t>(m.nodeElements[i][j])];
      for (std::size_t q = 0; q < ix.Nodes(pair); ++q) {
        const int n = nodes[q];
        if (tb.onBoundary[static_cast<std::size_t>(n)]) continue;
        const std::size_t k = ix.Entry(pair, q);
        const double t = L[m.rowNodeOwners[k]][m.rowNodeSlots[k]] * m.rowMassTerms[k];
        out[1] += t;
        for (int body : around) out[2 + static_cast<std::size_t>(body)] += t;
        for (int body : bodies[static_cast<std::size_t>(n)])
          if (!around.count(body)) out[2 + static_cast<std::size_t>(body)] += t;
      }
    }
  }
  return out;
}

}  // namespace tarrow
