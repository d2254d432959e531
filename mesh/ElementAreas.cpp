// Projected surface of a volume element and its face triangles.
#include <cmath>
#include <ostream>
#include <vector>

#include "core/Globals.h"
#include "mesh/MeshRecord.h"

namespace {

using Triangles = std::vector<std::array<int, 3>>;

// Triangles measured by ElementArea (their order and orientation do not matter).
const Triangles kAreaTet{{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};
const Triangles kAreaHex{{0, 1, 2}, {0, 3, 2}, {4, 5, 7}, {5, 6, 7}, {1, 2, 5}, {2, 5, 6},
                         {0, 3, 4}, {4, 3, 7}, {0, 1, 4}, {1, 4, 5}, {3, 2, 7}, {2, 7, 6}};
const Triangles kAreaWedge{{0, 1, 2}, {3, 4, 5}, {1, 2, 4}, {5, 2, 4},
                           {0, 1, 3}, {4, 3, 1}, {3, 5, 0}, {0, 2, 5}};

// Consistently oriented surfaces returned by ElementTriangles.
const Triangles kFacesTet{{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {0, 2, 3}};
const Triangles kFacesWedge{{0, 1, 2}, {3, 5, 4}, {1, 4, 2}, {4, 5, 2},
                            {3, 4, 0}, {1, 0, 4}, {0, 2, 3}, {5, 3, 2}};
const Triangles kFacesHex{{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {1, 5, 2}, {2, 5, 6},
                          {0, 3, 4}, {3, 7, 4}, {0, 4, 1}, {1, 4, 5}, {3, 2, 7}, {2, 6, 7}};

std::vector<double> Point(const MeshRecord& m, int node) {
  const auto& p = m.meshNodeCoords[static_cast<std::size_t>(node)];
  return {p[0], p[1], p[2]};
}

}  // namespace

double MeshRecord::ElementArea(int axis, std::vector<int> nodes) const {
  const Triangles* table = nodes.size() == 4   ? &kAreaTet
                           : nodes.size() == 8 ? &kAreaHex
                           : nodes.size() == 6 ? &kAreaWedge
                                               : nullptr;
  if (!table) {
    *kGCout << "error in ElementArea: code 91p" << std::endl;
    return 0.0;
  }
  const std::size_t component = axis == 2 ? 1 : axis == 3 ? 2 : 0;
  double result = 0.0;
  for (const auto& t : *table) {
    const int g0 = nodes[static_cast<std::size_t>(t[0])];
    const int g1 = nodes[static_cast<std::size_t>(t[1])];
    const int g2 = nodes[static_cast<std::size_t>(t[2])];
    // A face that repeats a node has collapsed.
    if (nodes.size() != 4 && (g0 == g1 || g1 == g2 || g0 == g2)) continue;
    const std::vector<double> p0 = Point(*this, g0), p1 = Point(*this, g1), p2 = Point(*this, g2);
    const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    // A triangle without a normal has no area to project.
    if (!(length > 0.0)) continue;
    result += TriangularArea(p0, p1, p2) * std::fabs(c[component] / length);
  }
  return result;
}

std::vector<std::vector<int>> MeshRecord::ElementTriangles(std::vector<int> nodes) const {
  const Triangles* table = nodes.size() == 4   ? &kFacesTet
                           : nodes.size() == 6 ? &kFacesWedge
                           : nodes.size() == 8 ? &kFacesHex
                                               : nullptr;
  std::vector<std::vector<int>> out;
  if (!table) {
    *kGCout << "error in ElementArea: code 91p" << std::endl;
    return out;
  }
  out.reserve(table->size());
  for (const auto& t : *table)
    out.push_back({nodes[static_cast<std::size_t>(t[0])], nodes[static_cast<std::size_t>(t[1])],
                   nodes[static_cast<std::size_t>(t[2])]});
  return out;
}
