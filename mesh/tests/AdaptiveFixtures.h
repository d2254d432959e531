// Structured box meshes for the remeshing tests, with the boundary tables
// that the mesh set-up would fill (faces, parents, inward normals) filled by
// construction. Boundary numbers (0-based): 0 x = 0, 1 x = X, 2 floor z = 0,
// 3 y = 0, 4 ceiling z = Z, 5 y = Y, 6 the interface z = Z/2 (two bodies).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mesh/AdaptiveLayers.h"

namespace adapttest {

using Point = std::array<double, 3>;
using Rows = std::vector<std::vector<int>>;

struct BoxMesh {
  std::vector<Point> nodes;
  Rows elements;  // nodes, body last
  Rows faces;     // nodes, boundary last
  std::vector<int> parents;
  std::vector<Point> normals;
};

struct BoxShape {
  int nx = 3, ny = 3, nz = 3;
  double X = 1.0, Y = 1.0, Z = 1.0;
  bool hex = false;
  bool twoBodies = false;     // body 1 above z = Z/2
  bool innerBlock = false;    // body 0 the middle cell block, body 1 around it
  bool interfaceAbove = true; // the interface faces' parent lies in body 1
  bool reverseSomeFaces = true;  // list some faces against their normal
};

inline int Side(const BoxShape& s, const Point& p, const Point& q, const Point& r) {
  const auto on = [&](int k, double v) { return p[k] == v && q[k] == v && r[k] == v; };
  if (on(0, 0.0)) return 0;
  if (on(0, s.X)) return 1;
  if (on(2, 0.0)) return 2;
  if (on(1, 0.0)) return 3;
  if (on(2, s.Z)) return 4;
  if (on(1, s.Y)) return 5;
  return -1;
}

inline Point InwardNormal(const BoxMesh& m, const std::vector<int>& face, const std::vector<int>& element) {
  // The normal of the face's plane, towards the element's centroid.
  const Point& a = m.nodes[static_cast<std::size_t>(face[0])];
  const Point& b = m.nodes[static_cast<std::size_t>(face[1])];
  const Point& c = m.nodes[static_cast<std::size_t>(face[2])];
  Point n{(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
          (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
          (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& v : n) v /= len;
  Point centre{0, 0, 0};
  for (std::size_t i = 0; i + 1 < element.size(); ++i)
    for (int k = 0; k < 3; ++k) centre[k] += m.nodes[static_cast<std::size_t>(element[i])][k] / double(element.size() - 1);
  const double side = (centre[0] - a[0]) * n[0] + (centre[1] - a[1]) * n[1] + (centre[2] - a[2]) * n[2];
  if (side < 0)
    for (double& v : n) v = -v;
  return n;
}

inline BoxMesh Box(const BoxShape& s) {
  BoxMesh m;
  const auto id = [&](int i, int j, int k) { return (k * (s.ny + 1) + j) * (s.nx + 1) + i; };
  for (int k = 0; k <= s.nz; ++k)
    for (int j = 0; j <= s.ny; ++j)
      for (int i = 0; i <= s.nx; ++i) m.nodes.push_back({s.X * i / s.nx, s.Y * j / s.ny, s.Z * k / s.nz});
  for (int k = 0; k < s.nz; ++k)
    for (int j = 0; j < s.ny; ++j)
      for (int i = 0; i < s.nx; ++i) {
        int body = s.twoBodies && 2 * k >= s.nz ? 1 : 0;
        if (s.innerBlock) {
          const auto middle = [](int c, int n) { return 3 * c >= n && 3 * c < 2 * n; };
          body = middle(i, s.nx) && middle(j, s.ny) && middle(k, s.nz) ? 0 : 1;
        }
        const int c[8] = {id(i, j, k),         id(i + 1, j, k),         id(i + 1, j + 1, k),     id(i, j + 1, k),
                          id(i, j, k + 1),     id(i + 1, j, k + 1),     id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
        if (s.hex) {
          m.elements.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], body});
          continue;
        }
        // Six tetrahedra around the diagonal c0-c6, positively ordered.
        const int paths[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
        for (const auto& p : paths) {
          std::vector<int> t{c[p[0]], c[p[1]], c[p[2]], c[p[3]], body};
          if (tarrow::adapt::CornerJacobians(m.nodes, t)[0] < 0) std::swap(t[1], t[2]);
          m.elements.push_back(t);
        }
      }
  // Boundary faces: element faces on a box side, and faces between the two
  // bodies (taken from the element of the chosen body).
  Rows local;
  if (s.hex) local = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  else local = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {0, 2, 3}};
  std::map<std::vector<int>, std::vector<std::pair<std::size_t, std::vector<int>>>> byNodes;
  std::vector<std::vector<int>> order;
  for (std::size_t e = 0; e < m.elements.size(); ++e)
    for (const auto& f : local) {
      std::vector<int> face;
      for (int i : f) face.push_back(m.elements[e][static_cast<std::size_t>(i)]);
      std::vector<int> key = face;
      std::sort(key.begin(), key.end());
      if (!byNodes.count(key)) order.push_back(key);
      byNodes[key].push_back({e, face});
    }
  for (const auto& key : order) {
    const auto& users = byNodes[key];
    std::size_t e = users[0].first;
    std::vector<int> face = users[0].second;
    int side = -1;
    if (users.size() == 1) {
      side = Side(s, m.nodes[static_cast<std::size_t>(face[0])], m.nodes[static_cast<std::size_t>(face[1])],
                  m.nodes[static_cast<std::size_t>(face[2])]);
    } else if (m.elements[users[0].first].back() != m.elements[users[1].first].back()) {
      side = 6;
      const std::size_t pick = (m.elements[users[0].first].back() == 1) == s.interfaceAbove ? 0 : 1;
      e = users[pick].first;
      face = users[pick].second;
    }
    if (side < 0) continue;
    if (s.reverseSomeFaces && m.faces.size() % 3 == 1) std::reverse(face.begin(), face.end());
    m.normals.push_back(InwardNormal(m, face, m.elements[e]));
    face.push_back(side);
    m.faces.push_back(face);
    m.parents.push_back(static_cast<int>(e));
  }
  return m;
}

inline double TotalVolume(const std::vector<Point>& nodes, const Rows& elements) {
  double v = 0.0;
  for (const auto& row : elements) v += tarrow::adapt::ExactVolume(nodes, row);
  return v;
}

}  // namespace adapttest
