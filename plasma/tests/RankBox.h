// What the mover's multi-rank tests share: the world's rank and size, a
// sum over it, particles drawn in a tetrahedral box, slab partitions and
// node control volumes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"
#include "plasma/ElementWalk.h"
#include "plasma/ParticleStore.h"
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

// A cold slab of electrons (species 0, displaced by delta along x) over
// ions at the same points (species 1, too heavy to move), `weight` each;
// this rank keeps those in its elements. Returns the electrons' mean x
// before the displacement, over the world. `start` sets what else a slot
// holds (species, position given).
template <class Start>
double PlaceSlab(const TetBox& b, const PicDomain& d, const std::vector<int>& owner, const std::vector<Particle>& all,
                 double delta, double weight, ParticleStore& s, const Start& start) {
  double x0 = 0.0;
  for (int species = 0; species < 2; ++species)
    for (const Particle& p : all) {
      const double at[3] = {p.p[0] + (species == 0 ? delta : 0.0), p.p[1], p.p[2]};
      int e = -1;
      for (int k = 0; k < static_cast<int>(b.elements.size()) && e < 0; ++k)
        if (InsideElement(d.faces, k, at)) e = k;
      if (e < 0) throw std::logic_error("a slab particle outside the box");
      if (species == 0) x0 += p.p[0];
      if (owner[static_cast<std::size_t>(e)] != d.rank) continue;
      const auto j = static_cast<std::size_t>(s.particleCount++);
      s.alive[j] = 1, s.element[j] = e, s.environment[j] = species;
      s.x[j] = at[0], s.y[j] = at[1], s.z[j] = at[2];
      s.weight[j] = weight;
      start(j, species);
    }
  return x0 / static_cast<double>(all.size());
}

// The times at which the electrons' mean x shift crosses zero downwards,
// interpolated within the pass; Period() over the first five swings.
struct SlabCrossings {
  double x0, count, last, t = 0.0;
  std::vector<double> at;
  // The undisplaced mean x, the electrons over the world, the start's shift.
  SlabCrossings(double mean, double electrons, double shift) : x0(mean), count(electrons), last(shift) {}
  void After(const ParticleStore& s, double dt) {
    t += dt;
    double x = 0.0;
    for (int j = 0; j < s.particleCount; ++j)
      if (s.alive[static_cast<std::size_t>(j)] && s.environment[static_cast<std::size_t>(j)] == 0)
        x += s.x[static_cast<std::size_t>(j)];
    const double shift = Sum(x) / count - x0;
    if (last > 0.0 && shift <= 0.0) at.push_back(t - dt * shift / (shift - last));
    last = shift;
  }
  double Period() const { return at.size() < 6 ? 0.0 : (at[5] - at[0]) / 5.0; }
};

// Live particles over the world.
inline double LiveOverRanks(const ParticleStore& s) {
  double live = 0.0;
  for (int j = 0; j < s.particleCount; ++j) live += s.alive[static_cast<std::size_t>(j)];
  return Sum(live);
}

// Gaussian elimination of a small dense system, row-major, in place.
inline std::vector<double> Solve(std::vector<double> A, std::vector<double> r) {
  const std::size_t n = r.size();
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = A[i * n + k] / A[k * n + k];
      for (std::size_t j = k; j < n; ++j) A[i * n + j] -= f * A[k * n + j];
      r[i] -= f * r[k];
    }
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = i + 1; j < n; ++j) r[i] -= A[i * n + j] * r[j];
    r[i] /= A[i * n + i];
  }
  return r;
}

}  // namespace tarrow::test
