// The implicit deposit's per-particle body, for the loops that inline it
// into their own build (the AVX2 one where WideLanes() holds): a call per
// particle into a separately built body spilled its many arguments and
// the store's array pointers every time.
#pragma once

#include <cstdint>

#include "plasma/ElementLocate.h"
#include "plasma/FieldPush.h"

namespace tarrow::implicit_detail {

using Pair = double __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Pair Load(const double* p) {
  Pair v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void Store(double* p, Pair v) { __builtin_memcpy(p, &v, sizeof v); }

// Whether doubles [first, first + n) of a tetrahedron's block all belong to
// pairs a b with a > b.
constexpr bool AllLower(std::size_t first, std::size_t n) {
  for (std::size_t i = first; i < first + n; ++i)
    if (i / 9 / 4 <= i / 9 % 4) return false;
  return true;
}

// Pair b a of a tetrahedron's block takes what pair a b holds (a < b). It
// is exact where both were added: w_a w_b G = w_b w_a G.
[[gnu::always_inline]] inline void MirrorTetCouplings(double* block) {
#pragma GCC unroll 4
  for (std::size_t a = 0; a < 4; ++a)
#pragma GCC unroll 3
    for (std::size_t b = a + 1; b < 4; ++b)
      __builtin_memcpy(block + 9 * (4 * b + a), block + 9 * (4 * a + b), 9 * sizeof(double));
}

// A tetrahedron's 16 pairs fill its whole block: with the weights put in
// the element's node order, entry 9 (4 a + b) + rc is the plain sequence of
// the 144 doubles, added two at a time (two pairs of entries are 9 vectors),
// or four at a time in the AVX2 build (`four`).
// Each product and sum is the scalar one: the couplings do not change. The
// block starts on 16 bytes (the caller checks): the adds then read memory
// directly, without a separate unaligned load.
// `upper`: the pairs a <= b only (a vector holding none of them is left
// out); a pair b a then holds what a b holds, once MirrorTetCouplings has run
// over the block. It saves a third of the adds: the loops that walk a run of
// one element's particles mirror once when the run ends.
template <bool four, bool upper = false>
[[gnu::always_inline]] inline void AddTetCouplings(const TE4SubStruct& r, const double w[4], double G, const double M[9],
                                                   double* __restrict to) {
  double* __restrict block = static_cast<double*>(__builtin_assume_aligned(to, 16));
  double wl[4];
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) wl[r.vertexLocalIndices[k]] = w[k];
  // w_a w_b = w_b w_a exactly: the ten distinct products serve all 16 pairs.
  double g[16];
#pragma GCC unroll 4
  for (std::size_t a = 0; a < 4; ++a) {
    g[5 * a] = wl[a] * wl[a] * G;
#pragma GCC unroll 3
    for (std::size_t b = a + 1; b < 4; ++b) g[4 * a + b] = g[4 * b + a] = wl[a] * wl[b] * G;
  }
  if constexpr (four) {
    // Four pairs of entries are nine quads; the entry sequence repeats M
    // every 9, so quad k of a group takes M from 4 k mod 9 on and the pair
    // weights of the pairs its lanes fall in.
    const NodeGroup m0 = {M[0], M[1], M[2], M[3]}, m1 = {M[4], M[5], M[6], M[7]}, m2 = {M[8], M[0], M[1], M[2]};
    const NodeGroup m3 = {M[3], M[4], M[5], M[6]}, m4 = {M[7], M[8], M[0], M[1]}, m5 = {M[2], M[3], M[4], M[5]};
    const NodeGroup m6 = {M[6], M[7], M[8], M[0]}, m7 = {M[1], M[2], M[3], M[4]}, m8 = {M[5], M[6], M[7], M[8]};
#pragma GCC unroll 4
    for (std::size_t p = 0; p < 16; p += 4) {
      const double g0 = g[p], g1 = g[p + 1], g2 = g[p + 2], g3 = g[p + 3];
      const NodeGroup a = {g0, g0, g0, g0}, b = {g1, g1, g1, g1}, c = {g2, g2, g2, g2}, d = {g3, g3, g3, g3};
      const NodeGroup ab = {g0, g1, g1, g1}, bc = {g1, g1, g2, g2}, cd = {g2, g2, g2, g3};
      // Groups are aligned to a double only: the block's quads are groups.
      NodeGroup* e = reinterpret_cast<NodeGroup*>(block + 9 * p);
      const auto keep = [p](std::size_t k) { return !upper || !AllLower(9 * p + 4 * k, 4); };
      if (keep(0)) e[0] += m0 * a;
      if (keep(1)) e[1] += m1 * a;
      if (keep(2)) e[2] += m2 * ab;
      if (keep(3)) e[3] += m3 * b;
      if (keep(4)) e[4] += m4 * bc;
      if (keep(5)) e[5] += m5 * c;
      if (keep(6)) e[6] += m6 * cd;
      if (keep(7)) e[7] += m7 * d;
      if (keep(8)) e[8] += m8 * d;
    }
    return;
  }
  const Pair m01 = {M[0], M[1]}, m23 = {M[2], M[3]}, m45 = {M[4], M[5]}, m67 = {M[6], M[7]}, m80 = {M[8], M[0]};
  const Pair m12 = {M[1], M[2]}, m34 = {M[3], M[4]}, m56 = {M[5], M[6]}, m78 = {M[7], M[8]};
#pragma GCC unroll 8
  for (std::size_t p = 0; p < 16; p += 2) {
    const double g0 = g[p], g1 = g[p + 1];
    const Pair a = {g0, g0}, b = {g1, g1}, ab = {g0, g1};
    double* e = block + 9 * p;
    const auto add = [&](std::size_t k, Pair m, Pair g) __attribute__((always_inline)) {
      if (!upper || !AllLower(9 * p + k, 2)) Store(e + k, Load(e + k) + m * g);
    };
    add(0, m01, a);
    add(2, m23, a);
    add(4, m45, a);
    add(6, m67, a);
    add(8, m80, ab);
    add(10, m12, b);
    add(12, m34, b);
    add(14, m56, b);
    add(16, m78, b);
  }
}

// `four`: the AVX2 build's four-lane form of the grouped deposit and the
// couplings; each lane's product and sum is the two-lane form's.
// `upper`: AddTetCouplings' upper form for a tetrahedron (the caller
// mirrors the block when its run of particles ends: TetRuns).
template <bool four, bool upper = false>
[[gnu::always_inline]] inline bool ImplicitBody(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs,
                                                int pos, int nodeCount, double dt, const Vec3& backgroundB,
                                                const NodalMagnetic& field, const NodeDeposit& out,
                                                std::span<double> couplings, std::size_t stride,
                                                NodeGroup* __restrict grouped) {
  const double p[3] = {s.x[j], s.y[j], s.z[j]};
  double w[4];
  const int t = LocateInSubTets(subs, p, w);
  if (t < 0) return false;
  const TE4SubStruct& r = subs[static_cast<std::size_t>(t)];
  std::size_t slot[4];
  Vec3 B = backgroundB;
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    const int n = r.vertexNodes[k];
    s.nodeIndex[k][0][j] = n;
    s.nodeWeight[k][0][j] = w[k];
    slot[k] = static_cast<std::size_t>(out.nodeSlot[static_cast<std::size_t>(n)]);
  }
#pragma GCC unroll 3
  for (std::size_t c = 0; c < 3; ++c) {
    double sum = 0.0;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) sum += w[k] * field.B[c][slot[k]];
    B[c] += sum;
  }
  const double q = s.durava[j];
  const double qdt = dt * q, twoMassWeight = 2.0 * s.mass[j] * s.weight[j];
  const double alpha = qdt / twoMassWeight;
  double M[9];
  ResponseMatrix(qdt, twoMassWeight, B, M);
  // The velocity read before the matrix is stored: the compiler cannot tell
  // the store's arrays apart.
  const double v[3] = {s.vx[j], s.vy[j], s.vz[j]};
  double u[3];
#pragma GCC unroll 3
  for (std::size_t c = 0; c < 3; ++c) u[c] = (M[3 * c] * v[0] + M[3 * c + 1] * v[1]) + M[3 * c + 2] * v[2];
  __builtin_memcpy(s.responseMatrix.rows[j].m, M, sizeof M);
  if (grouped) {
    // Lane 0 times 1 is w q exactly; the current lanes are (w u) q as below.
    if constexpr (four) {
      const NodeGroup qu = {q, u[0], u[1], u[2]}, oneQ = {1.0, q, q, q};
#pragma GCC unroll 4
      for (std::size_t k = 0; k < 4; ++k) grouped[slot[k]] += (w[k] * qu) * oneQ;
    } else {
      // Two halves in registers: a four-lane group built in the baseline
      // build goes through the stack, and its 16-byte reloads of two 8-byte
      // stores stall the deposit.
      const Pair qu0 = {q, u[0]}, u12 = {u[1], u[2]}, oneQ = {1.0, q}, qq = {q, q};
#pragma GCC unroll 4
      for (std::size_t k = 0; k < 4; ++k) {
        const Pair wk = {w[k], w[k]};
        double* g = reinterpret_cast<double*>(grouped + slot[k]);
        Store(g, Load(g) + (wk * qu0) * oneQ);
        Store(g + 2, Load(g + 2) + (wk * u12) * qq);
      }
    }
  } else {
    // Distinct arrays: without the promise every store reloads what the
    // particle brought.
    const double* __restrict volume = out.controlVolume.data();
    double* __restrict density = out.density.data();
    double* __restrict current[3] = {out.current[0].data(), out.current[1].data(), out.current[2].data()};
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t i = slot[k];
      density[i] += w[k] * q / volume[i];
      current[0][i] += w[k] * u[0] * q;
      current[1][i] += w[k] * u[1] * q;
      current[2][i] += w[k] * u[2] * q;
    }
  }
  const double G = alpha * q;
  double* __restrict block = couplings.data() + stride * static_cast<std::size_t>(pos);
  // A tetrahedron (its four nodes each once) takes the whole-block form.
  const auto l0 = static_cast<unsigned>(r.vertexLocalIndices[0]), l1 = static_cast<unsigned>(r.vertexLocalIndices[1]);
  const auto l2 = static_cast<unsigned>(r.vertexLocalIndices[2]), l3 = static_cast<unsigned>(r.vertexLocalIndices[3]);
  const bool aligned = (reinterpret_cast<std::uintptr_t>(block) & 15u) == 0;
  if (nodeCount == 4 && aligned && (l0 | l1 | l2 | l3) < 4u &&
      ((1u << l0) | (1u << l1) | (1u << l2) | (1u << l3)) == 0xFu) {
    AddTetCouplings<four, upper>(r, w, G, M, block);
    return true;
  }
  double ww[16];
  std::size_t at[16];
  for (std::size_t a = 0; a < 4; ++a)
    for (std::size_t b = 0; b < 4; ++b) {
      ww[4 * a + b] = w[a] * w[b] * G;
      at[4 * a + b] = static_cast<std::size_t>(r.vertexLocalIndices[a] * nodeCount + r.vertexLocalIndices[b]);
    }
  for (std::size_t k = 0; k < 16; ++k) {
    double* __restrict entry = block + 9 * at[k];
#pragma GCC unroll 9
    for (std::size_t rc = 0; rc < 9; ++rc) entry[rc] += M[rc] * ww[k];
  }
  return true;
}

// The run of particles a deposit loop walks (the store is sorted by
// element): when a run of a tetrahedron's particles ends, its block's lower
// pairs are mirrored while the block is still in the cache. An element met
// in two runs is mirrored after each; the last leaves it whole.
struct TetRuns {
  std::span<double> couplings;
  std::size_t stride;
  int pos = -1;  // the current run's owned position, -1 for none or no tetrahedron
  // Before slot j of owned position `at` (`nodes` nodes) is deposited.
  [[gnu::always_inline]] void Next(int at, int nodes) {
    if (at != pos) Close();
    pos = nodes == 4 ? at : -1;
  }
  // After the last slot.
  [[gnu::always_inline]] void Close() {
    if (pos >= 0) MirrorTetCouplings(couplings.data() + stride * static_cast<std::size_t>(pos));
    pos = -1;
  }
};

}  // namespace tarrow::implicit_detail
