#include "plasma/FieldPush.h"

#include <cmath>
#include <cstdint>

#include "core/Globals.h"
#include "plasma/ElementLocate.h"
#include "plasma/ImplicitDeposit.h"
#include "plasma/PicConstants.h"

namespace tarrow {

namespace {

using implicit_detail::ImplicitBody;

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
