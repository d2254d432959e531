// What the mover's multi-rank tests share: the world's rank and size, a
// sum over it, particles drawn in a tetrahedral box, slab partitions and
// node control volumes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"
#include "plasma/tests/TetBox.h"

namespace tarrow::test {

inline int Rank() {
  int r = 0;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &r);
  return r;
}
inline int Size() {
  int n = 1;
  WMPI_Comm_size(WMPI_COMM_WORLD, &n);
  return n;
}
inline double Sum(double x) {
  double s = 0.0;
  WMPI_Allreduce(&x, &s, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  return s;
}

struct Particle {
  int element;
  double p[3], v[3], q, w;
};

// The same particles on every rank: a point of each tetrahedron by
// barycentric draws, several per element.
inline std::vector<Particle> Particles(const TetBox& b, int perElement, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Particle> out;
  for (int e = 0; e < static_cast<int>(b.elements.size()); ++e)
    for (int i = 0; i < perElement; ++i) {
      double l[4] = {u(g), u(g), u(g), u(g)}, s = 0.0;
      for (double x : l) s += x;
      Particle p{e, {0, 0, 0}, {u(g) - 0.5, u(g) - 0.5, u(g) - 0.5}, (u(g) - 0.3) * 1e-13, 1.0 + u(g)};
      for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
          p.p[c] += l[k] / s * b.nodes[static_cast<std::size_t>(b.elements[static_cast<std::size_t>(e)][k])][c];
      out.push_back(p);
    }
  return out;
}

inline std::vector<int> Slabs(const TetBox& b, int ranks) {
  std::vector<int> owner(b.elements.size());
  for (std::size_t e = 0; e < owner.size(); ++e) {
    const int cube = static_cast<int>(e / 6), i = cube % b.nx;
    owner[e] = std::min(ranks - 1, i * ranks / b.nx);
  }
  return owner;
}

// Node control volumes: a quarter of the volume of every tetrahedron around.
inline std::vector<double> ControlVolumes(const TetBox& b) {
  std::vector<double> V(b.nodes.size(), 0.0);
  for (std::size_t e = 0; e < b.elements.size(); ++e)
    for (int k = 0; k < 4; ++k) V[static_cast<std::size_t>(b.elements[e][k])] += b.volumes[e] / 4.0;
  return V;
}

}  // namespace tarrow::test
