#include "plasma/Walls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "linalg/VectorOps.h"
#include "plasma/ElementWalk.h"

namespace tarrow {

namespace {

double Dot(const Vec3& a, const Vec3& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

Vec3 Rotate(const Vec3& v, const Vec3& k, double theta) {
  const std::vector<double> r = ::Rodrigues({v[0], v[1], v[2]}, {k[0], k[1], k[2]}, theta);
  return {r[0], r[1], r[2]};
}

}  // namespace

double LossProbability(const WallRules& w, int body, int species, int boundary) {
  double p = w.bodyLoss[static_cast<std::size_t>(body)][static_cast<std::size_t>(species)];
  if (boundary >= 0 && static_cast<std::size_t>(species) < w.surfaceLoss.size()) {
    const auto& row = w.surfaceLoss[static_cast<std::size_t>(species)];
    if (static_cast<std::size_t>(boundary) < row.size() && row[static_cast<std::size_t>(boundary)] > -1.0)
      p = row[static_cast<std::size_t>(boundary)];
  }
  return p;
}

Vec3 SpecularReflect(const Vec3& v, const Vec3& n) {
  const double vn = Dot(v, n);
  return {v[0] - 2.0 * vn * n[0], v[1] - 2.0 * vn * n[1], v[2] - 2.0 * vn * n[2]};
}

Vec3 DiffuseReflect(const Vec3& v, const Vec3& n, bool azimuthal, const AngleTable& cosine, DrawSource& draws) {
  const double speed = std::sqrt(Dot(v, v));
  if (speed == 0.0) return v;
  const double alpha = std::acos(std::clamp(Dot(n, v) / speed, -1.0, 1.0));
  Vec3 k = {v[1] * n[2] - v[2] * n[1], v[2] * n[0] - v[0] * n[2], v[0] * n[1] - v[1] * n[0]};
  const double kk = Dot(k, k);
  bool spin = azimuthal;
  // Near normal incidence v x n is rounding noise, not normal to n: that
  // tilts the wrong way, so it counts as normal incidence.
  if (kk > 1e-20 * Dot(v, v) * Dot(n, n)) {
    const double f = std::sqrt(1.0 / kk);
    for (double& c : k) c *= f;
  } else {
    // Normal incidence: any axis normal to n tilts; the axis of n's
    // smallest component is never parallel to it.
    std::size_t m = 0;
    for (std::size_t c = 1; c < 3; ++c)
      if (std::fabs(n[c]) < std::fabs(n[m])) m = c;
    Vec3 a{};
    a[m] = 1.0;
    const double an = Dot(a, n) / Dot(n, n);
    for (std::size_t c = 0; c < 3; ++c) k[c] = a[c] - an * n[c];
    const double f = std::sqrt(1.0 / Dot(k, k));
    for (double& c : k) c *= f;
    spin = true;
  }
  const double theta = cosine.Sample(draws.Uniform());
  Vec3 out = Rotate(v, k, alpha + theta);
  if (spin) out = Rotate(out, n, 2.0 * std::numbers::pi * draws.Uniform());
  return out;
}

WallFate WallEvent(const PicDomain& d, ParticleStore& s, std::size_t j, double dt, const WallRules& rules,
                   const AngleTable& cosine, DrawSource& draws, std::span<double> collected) {
  const int e = s.environment[j];
  const int h = s.hitElement[j];
  const FaceRecord& face = d.faces.FacesOf(h)[static_cast<std::size_t>(s.hitFace[j])];
  const int boundary = face.boundaryElement < 0
                           ? -1
                           : d.mesh.boundaryElements[static_cast<std::size_t>(face.boundaryElement)].back();
  const int body = d.BodyOf(h);
  const double p = LossProbability(rules, body, e, boundary);
  if (draws.Uniform() >= p) {
    if (static_cast<std::size_t>(body) < rules.bodyReplace.size() && rules.bodyReplace[static_cast<std::size_t>(body)])
      return WallFate::kReplace;
    // Reflection about the unit normal of the face record that was hit (a
    // quadrilateral face has two records and one plane), turned back into
    // the plasma.
    const auto& xyz = d.mesh.meshNodeCoords;
    const auto& a = xyz[static_cast<std::size_t>(face.nodes[0])];
    const auto& b = xyz[static_cast<std::size_t>(face.nodes[1])];
    const auto& c = xyz[static_cast<std::size_t>(face.nodes[2])];
    const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    Vec3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double len = std::sqrt(Dot(n, n));
    for (double& x : n) x /= len;
    const Vec3 v = {s.vx[j], s.vy[j], s.vz[j]};
    if (Dot(n, v) > 0.0)
      for (double& c : n) c = -c;
    const bool diffuse = rules.diffuseOn && draws.Uniform() <= rules.diffuseProbability;
    const Vec3 r = diffuse ? DiffuseReflect(v, n, rules.diffuseAzimuthal, cosine, draws) : SpecularReflect(v, n);
    s.vx[j] = r[0];
    s.vy[j] = r[1];
    s.vz[j] = r[2];
    const double start[3] = {s.oldX[j], s.oldY[j], s.oldZ[j]};
    const double hit[3] = {s.hitPointX[j], s.hitPointY[j], s.hitPointZ[j]};
    const double to[3] = {hit[0] + r[0] * dt * 0.5, hit[1] + r[1] * dt * 0.5, hit[2] + r[2] * dt * 0.5};
    s.x[j] = to[0];
    s.y[j] = to[1];
    s.z[j] = to[2];
    s.oldX[j] = hit[0];
    s.oldY[j] = hit[1];
    s.oldZ[j] = hit[2];
    const int now = ElemTracking(d, hit, to, h);
    const bool barred = now >= 0 && !rules.bodyBarrier.empty() &&
                        rules.bodyBarrier[static_cast<std::size_t>(d.BodyOf(now))][static_cast<std::size_t>(e)];
    if (now < 0 || barred) {
      s.element[j] = s.previousElement[j];
      s.x[j] = start[0];
      s.y[j] = start[1];
      s.z[j] = start[2];
    } else {
      s.element[j] = now;
    }
    return WallFate::kReflected;
  }
  const int behind = s.hitBoundary[j];
  const auto record = static_cast<std::size_t>(d.faces.faceStart[static_cast<std::size_t>(h)] + s.hitFace[j]);
  const bool taken = record < rules.surfaceTaken.size() && rules.surfaceTaken[record];
  if (rules.particlePIC && behind >= 0 && !taken)
    collected[static_cast<std::size_t>(behind)] += s.durava[j] / d.mesh.elementVolumes[static_cast<std::size_t>(behind)];
  s.element[j] = -1;
  s.alive[j] = 0;
  return WallFate::kLost;
}

}  // namespace tarrow
