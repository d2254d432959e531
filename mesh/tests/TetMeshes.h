// Generated tetrahedral meshes for the mesh tests and benchmarks: a grid of
// cubes, each cut into six tetrahedra around its main diagonal, with the node
// numbers and the element order optionally shuffled.
#pragma once

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

namespace meshtest {

struct TetMesh {
  int nodeCount = 0;
  std::vector<std::array<double, 3>> coords;
  std::vector<std::vector<int>> elements;  // 4 nodes, body index last
};

// n cubes along each axis, (n + 1)^3 nodes on the unit cube. seed 0 keeps the
// natural numbering and order.
inline TetMesh CubeGrid(int n, unsigned seed = 0) {
  TetMesh m;
  const int p = n + 1;
  m.nodeCount = p * p * p;
  std::vector<int> number(static_cast<std::size_t>(m.nodeCount));
  std::iota(number.begin(), number.end(), 0);
  std::mt19937 rng(seed);
  if (seed != 0) std::shuffle(number.begin(), number.end(), rng);
  m.coords.resize(static_cast<std::size_t>(m.nodeCount));
  const auto id = [&](int i, int j, int k) { return number[static_cast<std::size_t>((k * p + j) * p + i)]; };
  for (int k = 0; k < p; ++k)
    for (int j = 0; j < p; ++j)
      for (int i = 0; i < p; ++i)
        m.coords[static_cast<std::size_t>(id(i, j, k))] = {double(i) / n, double(j) / n, double(k) / n};
  // The six monotone paths from corner 000 to 111, one per axis order.
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  m.elements.reserve(static_cast<std::size_t>(6 * n * n * n));
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& o : orders) {
          int c[3] = {i, j, k};
          std::vector<int> t{id(c[0], c[1], c[2])};
          for (int s = 0; s < 3; ++s) {
            ++c[o[s]];
            t.push_back(id(c[0], c[1], c[2]));
          }
          t.push_back((i + j + k) % 2);  // two bodies
          m.elements.push_back(std::move(t));
        }
  if (seed != 0) std::shuffle(m.elements.begin(), m.elements.end(), rng);
  return m;
}

// Node owners: contiguous slabs along x, a seeded random deal, or everything
// on rank 0 (the other ranks own nothing).
enum class Deal { Slabs, Random, RankZero };

inline std::vector<int> DealNodes(const TetMesh& m, int ranks, Deal deal, unsigned seed = 1) {
  std::vector<int> owner(static_cast<std::size_t>(m.nodeCount), 0);
  std::mt19937 rng(seed);
  for (int v = 0; v < m.nodeCount; ++v) {
    const auto uv = static_cast<std::size_t>(v);
    if (deal == Deal::Slabs)
      owner[uv] = std::min(ranks - 1, static_cast<int>(m.coords[uv][0] * ranks * 0.999999));
    else if (deal == Deal::Random)
      owner[uv] = static_cast<int>(rng() % static_cast<unsigned>(ranks));
  }
  return owner;
}

}  // namespace meshtest
