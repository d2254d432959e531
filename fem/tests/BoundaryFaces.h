// The boundary of a hand-built tetrahedral mesh as the mesh set-up would
// leave it: every face of one element only, with its unit normal pointing
// into that element and its area; a rank sums the faces whose first node it
// owns.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "mesh/MeshRecord.h"

namespace fieldtest {

struct BoundaryFaces {
  std::vector<std::vector<int>> faces;  // three nodes, boundary index 0
  std::vector<std::array<double, 3>> normals;
  std::vector<double> areas;
  std::vector<int> handled;
  std::vector<unsigned char> onBoundary;  // per mesh node
};

inline BoundaryFaces FacesOf(const MeshRecord& m, const std::vector<int>& owned) {
  BoundaryFaces out;
  std::map<std::array<int, 3>, std::pair<int, int>> seen;  // sorted face -> (element, count)
  for (std::size_t e = 0; e < m.volumeElements.size(); ++e) {
    const auto& row = m.volumeElements[e];
    for (int skip = 0; skip < 4; ++skip) {
      std::array<int, 3> f{};
      for (int k = 0, j = 0; k < 4; ++k)
        if (k != skip) f[static_cast<std::size_t>(j++)] = row[static_cast<std::size_t>(k)];
      std::sort(f.begin(), f.end());
      auto& s = seen[f];
      s.first = static_cast<int>(e);
      ++s.second;
    }
  }
  out.onBoundary.assign(m.meshNodeCoords.size(), 0);
  const std::set<int> mine(owned.begin(), owned.end());
  const auto X = [&](int g) { return m.meshNodeCoords[static_cast<std::size_t>(g)]; };
  for (const auto& [f, s] : seen) {
    if (s.second != 1) continue;
    const auto& row = m.volumeElements[static_cast<std::size_t>(s.first)];
    int apex = -1;
    for (std::size_t k = 0; k < 4; ++k)
      if (std::find(f.begin(), f.end(), row[k]) == f.end()) apex = row[k];
    const auto a = X(f[0]), b = X(f[1]), d = X(f[2]), p = X(apex);
    const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double side = n[0] * (p[0] - a[0]) + n[1] * (p[1] - a[1]) + n[2] * (p[2] - a[2]);
    for (double& x : n) x *= (side > 0 ? 1.0 : -1.0) / len;
    if (mine.count(f[0])) out.handled.push_back(static_cast<int>(out.faces.size()));
    out.faces.push_back({f[0], f[1], f[2], 0});
    out.normals.push_back(n);
    out.areas.push_back(len / 2);
    for (int node : f) out.onBoundary[static_cast<std::size_t>(node)] = 1;
  }
  return out;
}

}  // namespace fieldtest
