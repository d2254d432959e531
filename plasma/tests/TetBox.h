// A box of nx x ny x nz cubes of side h, each split into six tetrahedra
// around its main diagonal (a conforming mesh), with its boundary triangles:
// boundary index 0..5 for the faces x = 0, x = max, y = 0, y = max, z = 0, z = max.
#pragma once

#include <array>
#include <vector>

#include "plasma/PicDomain.h"

namespace tarrow::test {

struct TetBox {
  std::vector<std::array<double, 3>> nodes;
  std::vector<std::vector<int>> elements;
  std::vector<double> volumes;
  std::vector<std::vector<int>> boundary;
  std::vector<int> parents;
  int nx = 0, ny = 0, nz = 0;
  double h = 1.0;

  TetBox(int x, int y, int z, double side = 1.0, int body = 0) : nx(x), ny(y), nz(z), h(side) {
    const auto id = [&](int i, int j, int k) { return (k * (ny + 1) + j) * (nx + 1) + i; };
    for (int k = 0; k <= nz; ++k)
      for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) nodes.push_back({i * h, j * h, k * h});
    // The six paths from corner 0 to corner 7 of a cube, one tetrahedron each.
    static constexpr int kPaths[6][2] = {{1, 3}, {1, 5}, {2, 3}, {2, 6}, {4, 5}, {4, 6}};
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          int c[8];
          for (int b = 0; b < 8; ++b) c[b] = id(i + (b & 1), j + ((b >> 1) & 1), k + ((b >> 2) & 1));
          for (const auto& p : kPaths) {
            elements.push_back({c[0], c[p[0]], c[p[1]], c[7], body});
            volumes.push_back(h * h * h / 6.0);
          }
        }
    // Boundary triangles: faces of elements with all three nodes on one side.
    for (std::size_t e = 0; e < elements.size(); ++e) {
      const auto& el = elements[e];
      static constexpr int kTri[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
      for (const auto& t : kTri) {
        for (int side = 0; side < 6; ++side) {
          const int axis = side / 2;
          const double at = (side % 2) ? (axis == 0 ? nx : axis == 1 ? ny : nz) * h : 0.0;
          bool on = true;
          for (int v : t) on = on && nodes[static_cast<std::size_t>(el[static_cast<std::size_t>(v)])][static_cast<std::size_t>(axis)] == at;
          if (!on) continue;
          boundary.push_back({el[static_cast<std::size_t>(t[0])], el[static_cast<std::size_t>(t[1])],
                              el[static_cast<std::size_t>(t[2])], side});
          parents.push_back(static_cast<int>(e));
        }
      }
    }
  }

  PicMesh Mesh() const { return {nodes, elements, volumes, boundary, parents}; }
};

}  // namespace tarrow::test
