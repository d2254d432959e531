// Reference elements, random distortions and one element's full blocks for
// the shape-class and basis-term tests.
#pragma once

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "mesh/ElementShapes.h"

namespace shapetest {

using Point = std::array<double, 3>;
using Matrix = std::array<Point, 3>;  // rows

// Reference coordinates of each kind's local nodes, in the [0, 1] frames
// x = O + M s used for affine elements.
inline std::vector<Point> ReferenceNodes(int kind) {
  switch (kind) {
    case 8:
      return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    case 6:
      return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    case 4:
      return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    default: {  // ten-node: vertices, then the edges 01, 12, 02, 03, 13, 23
      std::vector<Point> v{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      const int edges[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};
      for (const auto& e : edges)
        v.push_back({(v[e[0]][0] + v[e[1]][0]) / 2, (v[e[0]][1] + v[e[1]][1]) / 2, (v[e[0]][2] + v[e[1]][2]) / 2});
      return v;
    }
  }
}

inline Point Apply(const Point& O, const Matrix& M, const Point& s) {
  Point x = O;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) x[c] += M[c][r] * s[r];
  return x;
}

inline double Det(const Matrix& M) {
  return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
         M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
}

// A random well-shaped affine frame (positive determinant unless `mirror`).
inline void RandomFrame(std::mt19937& rng, Point& O, Matrix& M, bool mirror = false) {
  std::uniform_real_distribution<double> u(-0.3, 0.3), off(-5, 5);
  for (int c = 0; c < 3; ++c) {
    O[c] = off(rng);
    for (int r = 0; r < 3; ++r) M[c][r] = (c == r ? 1.0 + 0.5 * c : 0.0) + u(rng);
  }
  if (mirror)
    for (int r = 0; r < 3; ++r) M[2][r] = -M[2][r];
}

// One element on its own node table.
struct Element {
  NodeTable nodes;
  ConnectivityTable rows;
  explicit Element(const std::vector<Point>& points) {
    std::vector<int> row;
    for (const Point& p : points) {
      row.push_back(static_cast<int>(nodes.size()));
      nodes.push_back(p);
    }
    row.push_back(0);  // body index
    rows.push_back(row);
  }
};

inline std::vector<Point> AffineElement(int kind, const Point& O, const Matrix& M) {
  std::vector<Point> x;
  for (const Point& s : ReferenceNodes(kind)) x.push_back(Apply(O, M, s));
  return x;
}

// The full blocks of element e of a shape object.
template <class S>
struct Block {
  static constexpr int n = S::kNodes;
  std::array<double, n> basis{};
  std::array<double, n * n> mass{};
  std::array<std::array<double, n * n>, 3> grad{};
  std::array<std::array<double, 9>, n * n> gg{};
  Block(const S& shape, int e) {
    ElementTerms(shape, e, ElementBlockTerms{basis.data(), mass.data(), {grad[0].data(), grad[1].data(), grad[2].data()},
                                             gg.data()});
  }
  double M(int a, int k) const { return mass[a * n + k]; }
  double G(int a, int k, int d) const { return grad[d][a * n + k]; }
  double GG(int a, int k, int i, int j) const { return gg[a * n + k][i * 3 + j]; }
};

}  // namespace shapetest
