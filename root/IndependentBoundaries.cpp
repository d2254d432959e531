// Geometric matching of the surface model's mesh to the field mesh, by
// nearest nodes: which surface elements lie at each node of a "Surf_I_Durava"
// boundary, and which surface triangle covers each field-mesh boundary element.
#include <ostream>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "core/NearestNode.h"
#include "plasma/PIC.h"
#include "root/ReadNew.h"
#include "surface/MeshInitialize.h"
#include "surface/SurfControl.h"

void ReadNew::IndependentBoundaries() {
  const auto& surfaceNodes = MeshInitialize::kMeshNodes;
  // In element-row order once the surface solver is set up: e below is a row.
  const auto& surfaceElements = MeshInitialize::kMeshElems;
  auto& solver = surfControl.wholeSurface;
  const std::size_t fieldNodes = meshNodeCoords.size();

  // Per field-mesh node, the (boundary element, corner) pairs of the
  // triangles and quadrilaterals that use it.
  std::vector<std::vector<std::pair<int, int>>> corners(fieldNodes);
  for (std::size_t j = 0; j < boundaryElements.size(); ++j) {
    const auto& row = boundaryElements[j];
    const auto entries = static_cast<int>(row.size());
    if (entries != boundaryTriNodes + 1 && entries != boundaryQuadNodes + 1) continue;
    for (int c = 0; c + 1 < entries; ++c) {
      const int node = row[static_cast<std::size_t>(c)];
      if (node >= 0 && static_cast<std::size_t>(node) < fieldNodes)
        corners[static_cast<std::size_t>(node)].emplace_back(static_cast<int>(j), c);
    }
  }

  if (!surfaceNodes.empty()) {
    std::vector<tarrow::Point3> points;
    points.reserve(surfaceNodes.size());
    for (const auto& p : surfaceNodes) points.push_back({p[0], p[1], p[2]});
    const tarrow::NearestNodeIndex index(std::move(points));
    EnsureBoundaryConditions();
    for (const auto& [node, boundary] : nodeBoundary) {
      if (boundary < 0 || static_cast<std::size_t>(boundary) >= boundaryConditions.size()) continue;
      if (boundaryConditions[static_cast<std::size_t>(boundary)].type != BoundaryType::kSurfIDurava) continue;
      if (node < 0 || static_cast<std::size_t>(node) >= fieldNodes) continue;
      const int p = index.Nearest(meshNodeCoords[static_cast<std::size_t>(node)]);
      const auto& around = solver.surfaceNodeElements[p + 1];
      auto& list = nodeSurfaceElements[node];
      list.insert(list.end(), around.begin(), around.end());
    }
  }

  if (!(surfaceFieldCoupling || picEnabled || femSolver) || fieldNodes == 0) return;

  const tarrow::NearestNodeIndex fieldIndex(meshNodeCoords);
  std::vector<int> match(surfaceNodes.size());
  for (std::size_t p = 0; p < surfaceNodes.size(); ++p)
    match[p] = fieldIndex.Nearest({surfaceNodes[p][0], surfaceNodes[p][1], surfaceNodes[p][2]});

  solver.surfaceElementIndex.clear();
  for (std::size_t e = 0; e < surfaceElements.size(); ++e) {
    auto& fieldOfElement = solver.surfaceElementFieldNodes[static_cast<int>(e)];
    for (const int k : surfaceElements[e])
      if (k >= 1 && static_cast<std::size_t>(k) <= match.size())
        fieldOfElement.push_back(match[static_cast<std::size_t>(k - 1)]);
  }

  // The other half of the split boundary quadrilateral that row j belongs to,
  // -1 for none; checked against the rows in case the table was rebuilt.
  const auto partnerOf = [&](int j) {
    const auto J = static_cast<std::size_t>(j);
    if (J >= boundaryQuadPartner.size()) return -1;
    const int k = boundaryQuadPartner[J];
    if (k < 0 || static_cast<std::size_t>(k) >= boundaryElements.size()) return -1;
    const auto& a = boundaryElements[J];
    const auto& b = boundaryElements[static_cast<std::size_t>(k)];
    const auto three = static_cast<std::size_t>(boundaryTriNodes);
    if (a.size() != three + 1 || b.size() != three + 1 || a[0] != b[2] || a[2] != b[0]) return -1;
    return k;
  };

  std::ostream& log = *kGCout;
  for (std::size_t e = 0; e < surfaceElements.size(); ++e) {
    const auto& three = solver.surfaceElementFieldNodes[static_cast<int>(e)];
    if (three.size() != 3) {
      log << "Error in Surf_I_Durava " << e << ' ' << "Matching (code 011425a)" << '\n';
      continue;
    }
    const auto among = [&](int n) { return n == three[0] || n == three[1] || n == three[2]; };
    bool matched = false;
    for (const auto& [j, corner] : corners[static_cast<std::size_t>(three[0])]) {
      const auto& row = boundaryElements[static_cast<std::size_t>(j)];
      bool covered = true;
      for (std::size_t c = 0; c + 1 < row.size(); ++c) covered = covered && among(row[c]);
      if (covered) {
        pic.surfaceSlot[j] = static_cast<int>(e);
        // The first face covered carries the element's currents and potentials.
        if (!matched) solver.surfaceElementIndex[static_cast<int>(e)] = j;
        matched = true;
      }
    }
    // A surface mesh that split a quadrilateral of the boundary file along
    // its other diagonal covers neither half, yet the two triangles cover the
    // pair. Each takes the half that starts at the corner of the boundary's
    // diagonal it holds (it holds exactly one), so the two map one to one and
    // the face's hits and currents stay on the face.
    const bool distinct = three[0] != three[1] && three[1] != three[2] && three[0] != three[2];
    for (std::size_t i = 0; !matched && distinct && i < corners[static_cast<std::size_t>(three[0])].size(); ++i) {
      const int j = corners[static_cast<std::size_t>(three[0])][i].first;
      const int k = partnerOf(j);
      if (k < 0) continue;
      const auto& half = boundaryElements[static_cast<std::size_t>(j)];
      const auto& other = boundaryElements[static_cast<std::size_t>(k)];
      const auto inQuad = [&](int n) { return n == half[0] || n == half[1] || n == half[2] || n == other[1]; };
      if (!(inQuad(three[0]) && inQuad(three[1]) && inQuad(three[2]))) continue;
      const int taken = among(half[0]) ? j : k;
      pic.surfaceSlot[taken] = static_cast<int>(e);
      solver.surfaceElementIndex[static_cast<int>(e)] = taken;
      matched = true;
    }
    if (!matched) log << "Error in Surf_I_Durava " << e << ' ' << "Matching (code 011425b)" << '\n';
  }
}
