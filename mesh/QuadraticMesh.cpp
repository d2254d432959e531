// Ten-node tetrahedra from the linear tetrahedral mesh: one node on the middle
// of every edge.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/RunStatus.h"
#include "root/ReadNew.h"

namespace {

using tarrow::RunStatus;
using Coords = std::vector<std::array<double, 3>>;
using MidEdges = std::vector<std::unordered_map<int, int>>;  // per old node: neighbour -> middle node

// File numbering: nodes and boundaries count from 1 in the mesh files.
std::string NodeList(const std::vector<int>& row, std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count && i < row.size(); ++i) s += (i ? " " : "") + std::to_string(row[i] + 1);
  return s;
}

RunStatus RequireLinearTetrahedra(const MeshRecord& m) {
  for (std::size_t e = 0; e < m.volumeElements.size(); ++e)
    if (m.volumeElements[e].size() != 5)
      return RunStatus::Failed("volume element " + std::to_string(e + 1) + " has " +
                               std::to_string(m.volumeElements[e].size() - 1) + " nodes, not 4");
  return {};
}

// Appends the middle of every element edge to `coords`, numbered in order of
// first appearance.
MidEdges AddMidEdgeNodes(const std::vector<std::vector<int>>& elements, Coords& coords) {
  MidEdges mid(coords.size());
  for (const auto& row : elements)
    for (std::size_t i = 0; i + 1 < row.size(); ++i)
      for (std::size_t j = 0; j + 1 < row.size(); ++j) {
        const int a = row[i], d = row[j];
        if (a == d || mid[static_cast<std::size_t>(a)].count(d)) continue;
        const int node = static_cast<int>(coords.size());
        mid[static_cast<std::size_t>(a)][d] = node;
        mid[static_cast<std::size_t>(d)][a] = node;
        const auto& pa = coords[static_cast<std::size_t>(a)];
        const auto& pd = coords[static_cast<std::size_t>(d)];
        coords.push_back({(pa[0] + pd[0]) / 2, (pa[1] + pd[1]) / 2, (pa[2] + pd[2]) / 2});
      }
  return mid;
}

// -1 when the edge is no edge of a volume element.
int Mid(const MidEdges& mid, int a, int d) {
  if (a < 0 || static_cast<std::size_t>(a) >= mid.size()) return -1;
  const auto it = mid[static_cast<std::size_t>(a)].find(d);
  return it == mid[static_cast<std::size_t>(a)].end() ? -1 : it->second;
}

// Ten-node records (corners, then the middles of 01, 12, 02, 03, 13, 23, then
// the body) and the eight sub-tetrahedra of each as partition cells.
std::vector<std::vector<int>> TenNodeRecords(MeshRecord& m, const MidEdges& mid) {
  std::vector<std::vector<int>> records;
  records.reserve(m.volumeElements.size());
  m.partitionTets.clear();
  m.partitionTetElement.clear();
  for (std::size_t e = 0; e < m.volumeElements.size(); ++e) {
    const auto& t = m.volumeElements[e];
    std::vector<int> r{t[0], t[1], t[2], t[3], Mid(mid, t[0], t[1]), Mid(mid, t[1], t[2]), Mid(mid, t[0], t[2]),
                       Mid(mid, t[0], t[3]), Mid(mid, t[1], t[3]), Mid(mid, t[2], t[3]), t[4]};
    for (const auto& sub : m.tet10SubTetrahedra) {
      m.partitionTetElement[static_cast<int>(m.partitionTets.size())] = static_cast<int>(e);
      m.partitionTets.push_back({r[static_cast<std::size_t>(sub[0])], r[static_cast<std::size_t>(sub[1])],
                                 r[static_cast<std::size_t>(sub[2])], r[static_cast<std::size_t>(sub[3])], t[4]});
    }
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace

tarrow::RunStatus MeshRecord::QuadraticMesh() {
  if (RunStatus s = RequireLinearTetrahedra(*this); !s.ok()) return s;
  for (std::size_t b = 0; b < boundaryElements.size(); ++b)
    if (boundaryElements[b].size() != 4)
      return RunStatus::Failed("boundary element " + std::to_string(b + 1) + " (nodes " +
                               NodeList(boundaryElements[b], boundaryElements[b].size() - 1) + ", boundary " +
                               std::to_string(boundaryElements[b].back() + 1) + ") is not a triangle");
  Coords coords = meshNodeCoords;
  const MidEdges mid = AddMidEdgeNodes(volumeElements, coords);
  std::vector<std::vector<int>> boundary;
  std::unordered_set<int> boundaryNodes;
  for (std::size_t b = 0; b < boundaryElements.size(); ++b) {
    const auto& t = boundaryElements[b];
    const int a1 = t[0], a2 = t[1], a3 = t[2], q = t[3];
    const int m12 = Mid(mid, a1, a2), m23 = Mid(mid, a2, a3), m13 = Mid(mid, a1, a3);
    if (m12 < 0 || m23 < 0 || m13 < 0)
      return RunStatus::Failed("boundary element " + std::to_string(b + 1) + " (nodes " + NodeList(t, 3) +
                               ", boundary " + std::to_string(q + 1) + ") has an edge that no volume element has");
    boundaryNodes.insert({a1, a2, a3, m12, m23, m13});
    boundary.push_back({a1, m12, m13, q});
    boundary.push_back({a2, m23, m12, q});
    boundary.push_back({m12, m23, m13, q});
    boundary.push_back({m13, m23, a3, q});
  }
  // Nothing has changed until every element has been accepted.
  meshNodeCoords = std::move(coords);
  volumeElements = TenNodeRecords(*this, mid);
  boundaryElements = std::move(boundary);
  boundaryQuadPartner.clear();
  meshBoundaryNodes = std::move(boundaryNodes);
  return {};
}

void MeshRecord::QuadraticEdge() {
  // Only the quadratic set-up calls it, on a mesh it has accepted.
  if (RunStatus s = RequireLinearTetrahedra(*this); !s.ok()) tarrow::BrokenInvariant("QuadraticEdge", s.message());
  const ReadNew& rn = RootOf(*this);
  quadraticNodeCoords = meshNodeCoords;
  const MidEdges mid = AddMidEdgeNodes(volumeElements, quadraticNodeCoords);
  quadraticElements = TenNodeRecords(*this, mid);
  for (const auto& t : boundaryElements) {
    if (t.size() != 4) continue;
    const auto entry = rn.vectorBoundaryIndexX.find(t[3] + 1);
    if (entry == rn.vectorBoundaryIndexX.end() || entry->second < 1 ||
        static_cast<std::size_t>(entry->second) > rn.vectorBoundaryKindsX.size())
      continue;
    const BoundaryKind& kind = rn.vectorBoundaryKindsX[static_cast<std::size_t>(entry->second - 1)];
    const auto r = kind.find("Regular");
    if (r == kind.end()) continue;
    for (const int m : {Mid(mid, t[0], t[1]), Mid(mid, t[1], t[2]), Mid(mid, t[0], t[2])})
      if (m >= 0) midEdgeFixedValues[m] = r->second;
  }
}
