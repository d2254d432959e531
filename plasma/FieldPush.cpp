#include "plasma/FieldPush.h"

#include <cmath>
#include <cstdint>

#include "core/Globals.h"
#include "plasma/ElementLocate.h"
#include "plasma/PicConstants.h"

namespace tarrow {

namespace {

using Pair = double __attribute__((vector_size(16)));

Pair Load(const double* p) {
  Pair v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

void Store(double* p, Pair v) { __builtin_memcpy(p, &v, sizeof v); }

// A tetrahedron's 16 pairs fill its whole block: with the weights put in
// the element's node order, entry 9 (4 a + b) + rc is the plain sequence of
// the 144 doubles, added two at a time (two pairs of entries are 9 vectors),
// or four at a time in the AVX2 build (`four`).
// Each product and sum is the scalar one: the couplings do not change. The
// block starts on 16 bytes (the caller checks): the adds then read memory
// directly, without a separate unaligned load.
template <bool four>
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
      e[0] += m0 * a;
      e[1] += m1 * a;
      e[2] += m2 * ab;
      e[3] += m3 * b;
      e[4] += m4 * bc;
      e[5] += m5 * c;
      e[6] += m6 * cd;
      e[7] += m7 * d;
      e[8] += m8 * d;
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
    Store(e, Load(e) + m01 * a);
    Store(e + 2, Load(e + 2) + m23 * a);
    Store(e + 4, Load(e + 4) + m45 * a);
    Store(e + 6, Load(e + 6) + m67 * a);
    Store(e + 8, Load(e + 8) + m80 * ab);
    Store(e + 10, Load(e + 10) + m12 * b);
    Store(e + 12, Load(e + 12) + m34 * b);
    Store(e + 14, Load(e + 14) + m56 * b);
    Store(e + 16, Load(e + 16) + m78 * b);
  }
}

// `four`: the AVX2 build's four-lane form of the grouped deposit and the
// couplings; each lane's product and sum is the two-lane form's.
template <bool four>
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
  const double alpha = dt * q / (2.0 * s.mass[j] * s.weight[j]);
  double M[9];
  ResponseMatrix(alpha, B, M);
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
    AddTetCouplings<four>(r, w, G, M, block);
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

bool ImplicitTwo(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, int pos, int nodeCount,
                 double dt, const Vec3& backgroundB, const NodalMagnetic& field, const NodeDeposit& out,
                 std::span<double> couplings, std::size_t stride, NodeGroup* __restrict grouped) {
  return ImplicitBody<false>(s, j, subs, pos, nodeCount, dt, backgroundB, field, out, couplings, stride, grouped);
}

#if defined(__x86_64__) || defined(__i386__)
#define TD_WIDE_IMPLICIT 1
// No FMA in the target: a fused product would round differently from the
// two-lane build.
[[gnu::target("avx2")]] bool ImplicitFour(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, int pos,
                                          int nodeCount, double dt, const Vec3& backgroundB,
                                          const NodalMagnetic& field, const NodeDeposit& out,
                                          std::span<double> couplings, std::size_t stride,
                                          NodeGroup* __restrict grouped) {
  return ImplicitBody<true>(s, j, subs, pos, nodeCount, dt, backgroundB, field, out, couplings, stride, grouped);
}
#endif

}  // namespace

bool ScatterImplicit(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, int pos, int nodeCount,
                     double dt, const Vec3& backgroundB, const NodalMagnetic& field, const NodeDeposit& out,
                     std::span<double> couplings, std::size_t stride, NodeGroup* __restrict grouped, bool wide) {
#ifdef TD_WIDE_IMPLICIT
  if (wide) return ImplicitFour(s, j, subs, pos, nodeCount, dt, backgroundB, field, out, couplings, stride, grouped);
#endif
  (void)wide;
  return ImplicitTwo(s, j, subs, pos, nodeCount, dt, backgroundB, field, out, couplings, stride, grouped);
}

namespace {

// The largest double whose correctly rounded root is at most 1e-12.
double StraightLimit() {
  double x = 1e-24;
  while (std::sqrt(x) > 1e-12) x = std::nextafter(x, 0.0);
  while (std::sqrt(std::nextafter(x, 1.0)) <= 1e-12) x = std::nextafter(x, 1.0);
  return x;
}

const double kStraightLimit = StraightLimit();

// Barycentric weights of p in one sub-tetrahedron, with no range test.
void Weights(const TE4SubStruct& r, const double* p, double w[4]) {
  double sum = 0.0;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& n = r.faceNormals[k];
    const double dot = ((p[0] - r.centroid[0]) * n[0] + (p[1] - r.centroid[1]) * n[1]) + (p[2] - r.centroid[2]) * n[2];
    w[k] = 0.25 - dot * r.faceAreas[k] / r.volumeTimes3;
    sum += w[k];
  }
  w[3] = 1.0 - sum;
}

}  // namespace

bool StraightMove(double miss2) { return miss2 <= kStraightLimit; }

bool ScatterLeapfrog(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, double dt,
                     const LeapfrogDeposit& out) {
  const double p[3] = {s.x[j], s.y[j], s.z[j]};
  const double p0[3] = {s.oldX[j], s.oldY[j], s.oldZ[j]};
  double w[4], w0[4];
  const int t = LocateInSubTets(subs, p, w);
  if (t < 0) return false;
  const TE4SubStruct& r = subs[static_cast<std::size_t>(t)];
  Weights(r, p0, w0);
  // The move advances by v speedFactor dt: that velocity carries the charge,
  // so that a slowed particle conserves it too.
  const double v[3] = {s.vx[j] * s.speedFactor[j], s.vy[j] * s.speedFactor[j], s.vz[j] * s.speedFactor[j]};
  double miss = 0.0;
  for (std::size_t c = 0; c < 3; ++c) {
    const double d = p[c] - (p0[c] + v[c] * dt);
    miss += d * d;
  }
  const double f = StraightMove(miss) ? 1.0 : 0.5;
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

void FaradayUpdate(std::size_t n, double dt, const std::array<std::span<const double>, 3>& curl,
                   const std::array<std::span<double>, 3>& B) {
  for (std::size_t m = 0; m < n; ++m)
    for (std::size_t c = 0; c < 3; ++c) B[c][m] -= dt * curl[c][m];
}

void AmpereUpdate(std::size_t n, double dt, const AmpereInputs& in, const std::array<std::span<double>, 3>& E,
                  std::span<double> divE) {
  for (std::size_t i = 0; i < n; ++i) {
    const double w = -dt * 4.0 / (in.meanVolume[i] * in.count[i]);
    for (std::size_t c = 0; c < 3; ++c) E[c][i] += in.current[c][i] * w / kVacPerm + in.curlB[c][i] * clightSq * dt;
    divE[i] += w * in.flux[i] / kVacPerm;
  }
}

}  // namespace tarrow
