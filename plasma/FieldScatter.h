// The per-particle bodies of the implicit and the charge-conserving
// deposits, always inlined so that the passes' AVX2 loops build them with
// their own instructions (no FMA there either: both builds round alike).
// FieldPush.h declares the out-of-line forms for single particles.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

#include "plasma/ElementLocate.h"
#include "plasma/FieldPush.h"

namespace tarrow {

// GCC takes no vector size that depends on a template argument.
template <int L>
struct LanesOf;
template <>
struct LanesOf<2> {
  using type = double __attribute__((vector_size(16)));
};
template <>
struct LanesOf<4> {
  using type = double __attribute__((vector_size(32)));
};

// The couplings of consecutive particles of one tetrahedron, summed in
// place of its block until a particle that stayed in another element comes
// (the store is sorted by the elements before the move: those start runs;
// one that moved in adds to its block directly). A pair and its mirror take
// the same w_a w_b G = w_b w_a G in the same order, so the ten pairs a <= b
// (in the element's node order) hold all sixteen. A run starts from the
// block's values and adds what the block would have added: the block ends
// with the bits of per-particle adds in slot order, also for an element met
// again further on. L lanes a vector: 4 for the AVX2 loops, 2 for the
// baseline (wider vectors there are split badly). Built where it is used
// (always inlined): the sums are read with the width they were written with.
template <int L>
class CouplingRun {
  using Lanes = typename LanesOf<L>::type;
  static constexpr int kVectors = (9 + L - 1) / L;  // per pair; the last holds entry 8 only
  // Pair k: nodes kA[k] <= kB[k].
  static constexpr int kA[10] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3}, kB[10] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};

 public:
  CouplingRun() = default;
  CouplingRun(const CouplingRun&) = delete;
  CouplingRun& operator=(const CouplingRun&) = delete;
  ~CouplingRun() { Flush(); }

  // wl: the weights in the element's node order; M the response matrix;
  // stayed: the particle did not leave its element in the move.
  [[gnu::always_inline]] void Add(double* block, bool stayed, const double wl[4], double G, const double M[9]) {
    // Lanes past entry 8 only ever take 0 * g: never written out.
    double padded[L * kVectors] = {};
#pragma GCC unroll 9
    for (int e = 0; e < 9; ++e) padded[e] = M[e];
    Lanes m[kVectors];
    __builtin_memcpy(m, padded, sizeof m);
    double g[10];
#pragma GCC unroll 10
    for (int k = 0; k < 10; ++k) g[k] = wl[kA[k]] * wl[kB[k]] * G;
    if (block != block_ && !stayed) {
#pragma GCC unroll 10
      for (int k = 0; k < 10; ++k) {
        Lanes p[kVectors];
#pragma GCC unroll 5
        for (int i = 0; i < kVectors; ++i) p[i] = m[i] * g[k];
        AddNine(block + 9 * (4 * kA[k] + kB[k]), p);
        if (kA[k] != kB[k]) AddNine(block + 9 * (4 * kB[k] + kA[k]), p);
      }
      return;
    }
    if (block != block_) Open(block);
#pragma GCC unroll 10
    for (int k = 0; k < 10; ++k)
#pragma GCC unroll 5
      for (int i = 0; i < kVectors; ++i) sum_[k][i] += m[i] * g[k];
  }

  // The sums into both entries of each pair; nothing held after it.
  [[gnu::always_inline]] void Flush() {
    if (!block_) return;
#pragma GCC unroll 10
    for (int k = 0; k < 10; ++k) {
      PutNine(block_ + 9 * (4 * kA[k] + kB[k]), sum_[k]);
      if (kA[k] != kB[k]) PutNine(block_ + 9 * (4 * kB[k] + kA[k]), sum_[k]);
    }
    block_ = nullptr;
  }

 private:
  [[gnu::always_inline]] static void AddNine(double* at, const Lanes* p) {
#pragma GCC unroll 4
    for (int i = 0; i + 1 < kVectors; ++i) {
      Lanes x;
      __builtin_memcpy(&x, at + L * i, sizeof x);
      x += p[i];
      __builtin_memcpy(at + L * i, &x, sizeof x);
    }
    at[8] += p[kVectors - 1][0];
  }
  [[gnu::always_inline]] static void PutNine(double* at, const Lanes* sum) {
#pragma GCC unroll 4
    for (int i = 0; i + 1 < kVectors; ++i) __builtin_memcpy(at + L * i, &sum[i], sizeof(Lanes));
    at[8] = sum[kVectors - 1][0];
  }
  [[gnu::always_inline]] void Open(double* block) {
    Flush();
    block_ = block;
#pragma GCC unroll 10
    for (int k = 0; k < 10; ++k) {
      const double* at = block + 9 * (4 * kA[k] + kB[k]);
#pragma GCC unroll 4
      for (int i = 0; i + 1 < kVectors; ++i) __builtin_memcpy(&sum_[k][i], at + L * i, sizeof(Lanes));
      Lanes last{};
      last[0] = at[8];
      sum_[k][kVectors - 1] = last;
    }
  }

  Lanes sum_[10][kVectors] = {};  // pair k: M_rc w_a w_b G in lanes rc = 0..8
  double* block_ = nullptr;
};

// The implicit deposit of slot j (see ScatterImplicit); a tetrahedron's
// couplings go through `run`.
template <int L>
[[gnu::always_inline]] inline bool ImplicitDeposit(ParticleStore& s, std::size_t j,
                                                   std::span<const TE4SubStruct> subs, int pos, int nodeCount,
                                                   double dt, const Vec3& backgroundB, const NodalMagnetic& field,
                                                   const NodeDeposit& out, std::span<double> couplings,
                                                   std::size_t stride, CouplingRun<L>& run) {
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
  const double alpha = dt * q / (2.0 * s.mass[j] * s.weight[j]);
  double M[9];
  ResponseMatrix(alpha, B, M);
  // The velocity read before the matrix is stored: the compiler cannot tell
  // the store's arrays apart.
  const double v[3] = {s.vx[j], s.vy[j], s.vz[j]};
  double u[3];
#pragma GCC unroll 3
  for (std::size_t c = 0; c < 3; ++c) u[c] = (M[3 * c] * v[0] + M[3 * c + 1] * v[1]) + M[3 * c + 2] * v[2];
#pragma GCC unroll 9
  for (std::size_t e = 0; e < 9; ++e) s.responseMatrix[e][j] = M[e];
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
  const double G = alpha * q;
  double* block = couplings.data() + stride * static_cast<std::size_t>(pos);
  // A tetrahedron (its four nodes each once) sums its pairs in the run.
  const auto l0 = static_cast<unsigned>(r.vertexLocalIndices[0]), l1 = static_cast<unsigned>(r.vertexLocalIndices[1]);
  const auto l2 = static_cast<unsigned>(r.vertexLocalIndices[2]), l3 = static_cast<unsigned>(r.vertexLocalIndices[3]);
  if (nodeCount == 4 && (l0 | l1 | l2 | l3) < 4u && ((1u << l0) | (1u << l1) | (1u << l2) | (1u << l3)) == 0xFu) {
    double wl[4];
    wl[l0] = w[0], wl[l1] = w[1], wl[l2] = w[2], wl[l3] = w[3];
    run.Add(block, s.element[j] == s.previousElement[j], wl, G, M);
    return true;
  }
  // The run may hold this block (the same element weighed otherwise).
  run.Flush();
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

// Barycentric weights of p in one sub-tetrahedron, with no range test.
[[gnu::always_inline]] inline void SubTetWeights(const TE4SubStruct& r, const double* p, double w[4]) {
  double sum = 0.0;
#pragma GCC unroll 3
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& n = r.faceNormals[k];
    const double dot = ((p[0] - r.centroid[0]) * n[0] + (p[1] - r.centroid[1]) * n[1]) + (p[2] - r.centroid[2]) * n[2];
    w[k] = 0.25 - dot * r.faceAreas[k] / r.volumeTimes3;
    sum += w[k];
  }
  w[3] = 1.0 - sum;
}

// The charge-conserving deposit of slot j (see ScatterLeapfrog).
[[gnu::always_inline]] inline bool LeapfrogScatter(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs,
                                                   double dt, const LeapfrogDeposit& out) {
  const double p[3] = {s.x[j], s.y[j], s.z[j]};
  const double p0[3] = {s.oldX[j], s.oldY[j], s.oldZ[j]};
  double w[4], w0[4];
  const int t = LocateInSubTets(subs, p, w);
  if (t < 0) return false;
  const TE4SubStruct& r = subs[static_cast<std::size_t>(t)];
  SubTetWeights(r, p0, w0);
  // The move advances by v speedFactor dt: that velocity carries the charge,
  // so that a slowed particle conserves it too.
  const double v[3] = {s.vx[j] * s.speedFactor[j], s.vy[j] * s.speedFactor[j], s.vz[j] * s.speedFactor[j]};
  double miss = 0.0;
#pragma GCC unroll 3
  for (std::size_t c = 0; c < 3; ++c) {
    const double d = p[c] - (p0[c] + v[c] * dt);
    miss += d * d;
  }
  const double f = std::sqrt(miss) <= 1e-12 ? 1.0 : 0.5;
  const double q = s.durava[j];
  const bool entered = p[0] == p0[0] && p[1] == p0[1] && p[2] == p0[2] && (v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0);
  if (entered) {
    for (std::size_t k = 0; k < 4; ++k) {
      const int n = r.vertexNodes[k];
      s.nodeIndex[k][0][j] = s.nodeIndex[k][1][j] = n;
      s.nodeWeight[k][0][j] = s.nodeWeight[k][1][j] = w[k];
      const auto i = static_cast<std::size_t>(out.nodeSlot[static_cast<std::size_t>(n)]);
      out.charge[i] += w[k] * q;
      if (!out.injected.empty()) out.injected[i] += w[k] * q;
    }
    return true;
  }
  double* __restrict charge = out.charge.data();
  double* __restrict chargeOld = out.chargeOld.data();
  double* __restrict flux = out.fluxDivergence.data();
  double* __restrict current[3] = {out.current[0].data(), out.current[1].data(), out.current[2].data()};
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    const int n = r.vertexNodes[k];
    s.nodeIndex[k][0][j] = n;
    s.nodeWeight[k][0][j] = w[k];
    s.nodeIndex[k][1][j] = n;
    s.nodeWeight[k][1][j] = w0[k];
    const auto i = static_cast<std::size_t>(out.nodeSlot[static_cast<std::size_t>(n)]);
    charge[i] += w[k] * q;
    chargeOld[i] += w0[k] * q;
#pragma GCC unroll 3
    for (std::size_t c = 0; c < 3; ++c) current[c][i] += (f * v[c] * w[k] * q * 0.5) + (f * v[c] * w0[k] * q * 0.5);
    const auto& n3 = r.faceNormals[k];
    const double g = r.faceAreas[k] / r.volumeTimes3;
    const double gv = ((n3[0] * g) * v[0] + (n3[1] * g) * v[1]) + (n3[2] * g) * v[2];
    flux[i] += 2.0 * (gv * f * q * 0.5);
  }
  return true;
}

}  // namespace tarrow
