// Surface triangles of the volume elements for particle tracking.
#include <array>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "mesh/MeshRecord.h"
#include "mesh/PointOps.h"
#include "mesh/ShapeTerms.h"

namespace {

using namespace point_ops;
using Triangle = std::array<int, 3>;

// Local node positions of each triangle. Every shared edge runs in opposite
// directions in its two triangles, and each normal (right-hand rule) points
// into an element listed right-handed.
constexpr Triangle kTetFaces[] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {0, 2, 3}};
constexpr Triangle kHexFaces[] = {{0, 1, 2}, {0, 2, 3}, {4, 7, 5}, {5, 7, 6}, {1, 5, 2}, {2, 5, 6},
                                  {0, 3, 4}, {4, 3, 7}, {0, 4, 1}, {1, 4, 5}, {3, 2, 7}, {6, 7, 2}};
constexpr Triangle kWedgeFaces[] = {{0, 1, 2}, {3, 5, 4}, {1, 4, 2}, {5, 2, 4},
                                    {0, 3, 1}, {3, 4, 1}, {5, 3, 0}, {0, 2, 5}};

template <std::size_t N>
void AppendFaces(const Triangle (&table)[N], std::size_t e, MeshRecord& mesh) {
  const std::vector<int>& element = mesh.volumeElements[e];
  const auto at = [&](const Triangle& t, int k) {
    return &mesh.meshNodeCoords[static_cast<std::size_t>(element[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])])];
  };
  // An element listed left-handed turns every table triangle outwards:
  // its triangles are taken in reverse, which keeps shared edges opposite.
  Point centre{0.0, 0.0, 0.0};
  for (std::size_t j = 0; j + 1 < element.size(); ++j)
    for (std::size_t d = 0; d < 3; ++d)
      centre[d] += mesh.meshNodeCoords[static_cast<std::size_t>(element[j])][d] / static_cast<double>(element.size() - 1);
  double inward = 0.0;
  for (const Triangle& t : table) inward += Dot(AreaVector(*at(t, 0), *at(t, 1), *at(t, 2)), Sub(centre, *at(t, 0)));
  const int second = inward < 0.0 ? 2 : 1, third = 3 - second;
  auto& nodes = mesh.elementFaceNodes[e];
  auto& areas = mesh.elementFaceAreas[e];
  auto& normals = mesh.elementFaceNormals[e];
  nodes.reserve(N);
  areas.reserve(N);
  normals.reserve(N);
  for (const Triangle& t : table) {
    const int g0 = element[static_cast<std::size_t>(t[0])];
    const int g1 = element[static_cast<std::size_t>(t[static_cast<std::size_t>(second)])];
    const int g2 = element[static_cast<std::size_t>(t[static_cast<std::size_t>(third)])];
    const Point& p0 = mesh.meshNodeCoords[static_cast<std::size_t>(g0)];
    const Point& p1 = mesh.meshNodeCoords[static_cast<std::size_t>(g1)];
    const Point& p2 = mesh.meshNodeCoords[static_cast<std::size_t>(g2)];
    nodes.push_back({g0, g1, g2});
    areas.push_back(shape_detail::HeronArea(p0.data(), p1.data(), p2.data()));
    const Point n = UnitOrZero(AreaVector(p0, p1, p2));
    normals.push_back({n[0], n[1], n[2]});
  }
}

}  // namespace

void FillElementEdgeTables(const FemMatrix& partition, MeshRecord& mesh) {
  const std::size_t count = mesh.volumeElements.size();
  mesh.elementFaceNodes.assign(count, {});
  mesh.elementFaceAreas.assign(count, {});
  mesh.elementFaceNormals.assign(count, {});
  for (std::size_t e = 0; e < count; ++e) {
    const auto owner = partition.elementOwnerRank.find(static_cast<int>(e));
    if (owner == partition.elementOwnerRank.end())
      throw std::logic_error("FillElementEdges: volume element " + std::to_string(e) +
                             " has no entry in elementOwnerRank");
    if (!partition.neighbourRanks.contains(owner->second)) continue;
    const int n = static_cast<int>(mesh.volumeElements[e].size()) - 1;
    if (n == mesh.tetNodes)
      AppendFaces(kTetFaces, e, mesh);
    else if (n == mesh.hexNodes)
      AppendFaces(kHexFaces, e, mesh);
    else if (n == mesh.wedgeNodes)
      AppendFaces(kWedgeFaces, e, mesh);
  }
}
