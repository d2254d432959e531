// Meshes and the group for the mesh set-up tests: a box of mixed element
// kinds in two bodies with its surface triangles, and the root object's
// process group taken from the world.
#pragma once

#include <array>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "root/ReadNew.h"

namespace setuptest {

// The log caught for the life of the object.
struct Log {
  std::ostringstream text;
  std::ostream* saved = kGCout;
  Log() { kGCout = &text; }
  ~Log() { kGCout = saved; }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  std::size_t Count(const std::string& line) const {
    std::size_t n = 0;
    const std::string s = text.str();
    for (auto at = s.find(line); at != std::string::npos; at = s.find(line, at + 1)) ++n;
    return n;
  }
};

inline int WorldSize() {
  int n = 1;
  WMPI_Comm_size(WMPI_COMM_WORLD, &n);
  return n;
}

// The world as the field-solver group, world rank = group rank.
inline void WorldGroup(ReadNew& rn) {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  kWorldSize = WorldSize();
  kMPIControl = 0;
  kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
  for (int r = 0; r < kWorldSize; ++r) kFEMVec[static_cast<std::size_t>(r)] = r;
  rn.comm = WMPI_COMM_WORLD;
  rn.rankCount = kWorldSize;
}

inline void AddPartitionTet(ReadNew& rn, int element, std::array<int, 4> t) {
  rn.partitionTetElement[static_cast<int>(rn.partitionTets.size())] = element;
  rn.partitionTets.push_back({t[0], t[1], t[2], t[3], rn.volumeElements[static_cast<std::size_t>(element)].back()});
}

// n^3 unit cells on [0, n]^3: hexahedra for x < n / 3, wedge pairs up to
// 2n / 3, six tetrahedra per cell beyond; body 0 below z = n / 2, body 1
// above. The outer surface is cut into triangles, boundary index = side
// (0..5: x-, x+, y-, y+, z-, z+), each side with its Boundary record.
inline void MixedBox(ReadNew& rn, int n) {
  rn.meshNodeCoords.clear();
  rn.volumeElements.clear();
  rn.partitionTets.clear();
  rn.partitionTetElement.clear();
  rn.boundaryElements.clear();
  rn.meshBoundaryNodes.clear();
  const int p = n + 1;
  auto id = [p](int i, int j, int k) { return (k * p + j) * p + i; };
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i)
        // A slight shear keeps every distance and volume distinct.
        rn.meshNodeCoords.push_back({i + 0.01 * j * j, j + 0.02 * k, k + 0.015 * i * j});
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int c[8] = {id(i, j, k),         id(i + 1, j, k),         id(i + 1, j + 1, k), id(i, j + 1, k),
                          id(i, j, k + 1),     id(i + 1, j, k + 1),     id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
        const int body = 2 * k < n ? 0 : 1;
        const int e = static_cast<int>(rn.volumeElements.size());
        if (3 * i < n) {
          rn.volumeElements.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], body});
          for (const auto& t : {std::array<int, 4>{0, 1, 3, 4}, {1, 2, 3, 6}, {1, 4, 5, 6}, {3, 4, 6, 7}, {1, 3, 4, 6}})
            AddPartitionTet(rn, e, {c[t[0]], c[t[1]], c[t[2]], c[t[3]]});
        } else if (3 * i < 2 * n) {
          rn.volumeElements.push_back({c[0], c[1], c[2], c[4], c[5], c[6], body});
          rn.volumeElements.push_back({c[0], c[2], c[3], c[4], c[6], c[7], body});
          for (int w = 0; w < 2; ++w) {
            const auto& r = rn.volumeElements[static_cast<std::size_t>(e + w)];
            AddPartitionTet(rn, e + w, {r[0], r[1], r[2], r[3]});
            AddPartitionTet(rn, e + w, {r[1], r[2], r[3], r[4]});
            AddPartitionTet(rn, e + w, {r[2], r[3], r[4], r[5]});
          }
        } else {
          const int tets[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
          for (const auto& t : tets) {
            const int f = static_cast<int>(rn.volumeElements.size());
            rn.volumeElements.push_back({c[t[0]], c[t[1]], c[t[2]], c[t[3]], body});
            AddPartitionTet(rn, f, {c[t[0]], c[t[1]], c[t[2]], c[t[3]]});
          }
        }
      }
  // Surface triangles of each side; quadrilateral (a, b, c, d) split along a-c.
  auto quad = [&](int a, int b, int c, int d, int side) {
    rn.boundaryElements.push_back({a, b, c, side});
    rn.boundaryElements.push_back({a, c, d, side});
    for (int v : {a, b, c, d}) rn.meshBoundaryNodes.insert(v);
  };
  for (int u = 0; u < n; ++u)
    for (int w = 0; w < n; ++w) {
      quad(id(0, u, w), id(0, u + 1, w), id(0, u + 1, w + 1), id(0, u, w + 1), 0);
      quad(id(n, u, w), id(n, u + 1, w), id(n, u + 1, w + 1), id(n, u, w + 1), 1);
      quad(id(u, 0, w), id(u + 1, 0, w), id(u + 1, 0, w + 1), id(u, 0, w + 1), 2);
      quad(id(u, n, w), id(u + 1, n, w), id(u + 1, n, w + 1), id(u, n, w + 1), 3);
      quad(id(u, w, 0), id(u + 1, w, 0), id(u + 1, w + 1, 0), id(u, w + 1, 0), 4);
      quad(id(u, w, n), id(u + 1, w, n), id(u + 1, w + 1, n), id(u, w + 1, n), 5);
    }
  rn.maxBodyIndex = 1;
  rn.maxBoundaryIndex = 5;
  rn.bodySources = {{0, 1}, {0, 1}};
  rn.boundaryKinds.assign(6, BoundaryKind{{"Potential", 0.0}});
}

}  // namespace setuptest
