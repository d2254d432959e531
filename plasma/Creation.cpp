#include "plasma/Creation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "linalg/VectorOps.h"
#include "plasma/PicConstants.h"
#include "plasma/Samplers.h"

namespace tarrow {

namespace {

using V3 = std::array<double, 3>;

double Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const V3& a) { return std::sqrt(Dot(a, a)); }

V3 MomentumVelocity(const V3& p, double mass) {
  const double f = clight / std::sqrt(Dot(p, p) + mass * mass * clightSq);
  return {f * p[0], f * p[1], f * p[2]};
}

}  // namespace

SpeciesParticle ParticleOf(const SMAX& s) {
  if (s.species == 1) return {s.massMult * keMass, -s.duravaMult * keDurava};
  return {s.massMult * kpMass, s.duravaMult * keDurava};
}

void PairVelocities(const V3& u, const V3& p, double mass, V3& va, V3& vb) {
  const double nu = Norm(u), np = Norm(p);
  double o = 1.0, h = 0.5;
  if (nu > 0.0) {
    const double c = np > 0.0 ? Dot(u, p) / (nu * np) : 0.0;
    const double r = np > 0.0 ? nu / np : 3.0;
    const double sine = std::sqrt(std::max(0.0, 1.0 - c * c));
    // A draw parallel to u has no plane to open the pair in: halve both.
    o = (r > 2.0 || sine < 1e-12) ? 0.5 : std::sqrt(4.0 - r * r) / (2.0 * sine);
    h = (nu > 2.0 * np || sine < 1e-12) ? 0.5 : (2.0 * c * np * o + nu) / (2.0 * nu);
  }
  V3 pa, pb;
  for (std::size_t k = 0; k < 3; ++k) {
    pa[k] = (1.0 - h) * u[k] + o * p[k];
    pb[k] = h * u[k] - o * p[k];
  }
  va = MomentumVelocity(pa, mass);
  vb = MomentumVelocity(pb, mass);
}

double AngleTable::Sample(double u) const {
  if (angles.empty()) return 0.0;
  if (angles.size() == 1 || u <= cdf.front()) return angles.front();
  if (u >= cdf.back()) return angles.back();
  const auto it = std::upper_bound(cdf.begin(), cdf.end(), u);
  const std::size_t j = static_cast<std::size_t>(it - cdf.begin()) - 1;
  const double span = cdf[j + 1] - cdf[j];
  return span > 0.0 ? angles[j] + (u - cdf[j]) / span * (angles[j + 1] - angles[j]) : angles[j];
}

AngleTable ThetaCDF() {
  AngleTable t;
  constexpr int n = 5000;
  const double step = (std::numbers::pi / 2) / (n - 1);
  std::vector<double> f(n);
  for (int j = 0; j < n; ++j) {
    t.angles.push_back(j * step);
    f[static_cast<std::size_t>(j)] = std::cos(j * step) * std::cos(j * step);
  }
  double W = 0.0;
  for (std::size_t k = 0; k + 1 < f.size(); ++k) W += (f[k] + f[k + 1]) / 2 * step;
  for (double& x : f) x /= W;
  // Kept as made: entry j >= 1 holds the integral up to angle j - 1.
  t.cdf.push_back(0.0);
  double I = 0.0;
  for (std::size_t k = 0; k + 1 < f.size(); ++k) {
    t.cdf.push_back(I);
    I += (f[k] + f[k + 1]) / 2 * step;
  }
  return t;
}

AngleTable CosineCDF() {
  AngleTable t;
  constexpr int n = 5000;
  const double step = std::numbers::pi / (n - 1);
  for (int j = 0; j < n; ++j) {
    const double a = j * step - std::numbers::pi / 2;
    t.angles.push_back(a);
    t.cdf.push_back((std::sin(a) + 1.0) / 2.0);
  }
  return t;
}

V3 ExitCorrection(const V3& vel, const V3& direction, double mass, double normalField, double fieldLength,
                  double correctionEnergy) {
  const double nd = Norm(direction), nv = Norm(vel);
  if (nd == 0.0 || nv == 0.0) return vel;
  const V3 n{direction[0] / nd, direction[1] / nd, direction[2] / nd};
  const double vn = Dot(vel, n);
  const double d = vn / nv;
  const double barrier = keDurava * normalField * fieldLength;
  if (d == 0.0 || barrier == 0.0 || correctionEnergy <= 0.0) return vel;
  const double E0 = mass * clightSq, C = correctionEnergy;
  const double g = 2.0 * barrier * (C + E0) * (C + E0) / ((2.0 * E0 + C) * (E0 * C) * d * d);
  const double delta = g >= 1.0 ? vn : (1.0 - std::sqrt(1.0 - g)) * vn;
  return {vel[0] - delta * n[0], vel[1] - delta * n[1], vel[2] - delta * n[2]};
}

void ResetSlot(ParticleStore& s, std::size_t j) {
  s.ForEachArray([j](auto& a, auto fill) { a[j] = static_cast<typename std::decay_t<decltype(a)>::value_type>(fill); });
}

int MacroAdd(CreationContext& c, const MacroRequest& r) {
  const int n = r.count >= 1 ? r.count : c.injectionNumber;
  const int pairs = n / 2;
  if (pairs <= 0) return 0;
  const PicDomain& d = c.domain;
  ParticleStore& s = c.store;
  const int g = d.ownedElements[static_cast<std::size_t>(r.localElement)];
  const double q = r.durava * r.weight;
  const double fixedSpeed = r.fixedEnergy ? EnergySpeed(r.mass, r.energy) : 0.0;
  const std::unordered_map<int, V3>* prescribed =
      c.prescribedReady && c.prescribed && static_cast<std::size_t>(r.env) < c.prescribed->size()
          ? &(*c.prescribed)[static_cast<std::size_t>(r.env)]
          : nullptr;
  const auto at = prescribed ? prescribed->find(r.localElement) : std::unordered_map<int, V3>::const_iterator{};
  const bool hasPrescribed = prescribed && at != prescribed->end();
  for (int pair = 0; pair < pairs; ++pair) {
    const std::int64_t serial = r.keySerial + pair;
    c.draws.Begin(CreationKey(g, r.env, c.step, serial));
    s.SizeAgain(static_cast<std::size_t>(s.particleCount) + 2);
    V3 v1{}, v2{};
    if (hasPrescribed) {
      v1 = v2 = at->second;
    } else if (r.fixedEnergy) {
      const V3& dir = r.direction;
      if (r.mode == EmissionDirection::Along) {
        v1 = {fixedSpeed * dir[0], fixedSpeed * dir[1], fixedSpeed * dir[2]};
        v1 = ExitCorrection(v1, dir, r.mass, r.normalField, r.fieldLength, r.correctionEnergy);
      } else if (r.mode == EmissionDirection::HalfSpace) {
        const V3 u = IsotropicDirection(c.draws);
        v1 = {fixedSpeed * u[0], fixedSpeed * u[1], fixedSpeed * u[2]};
        if (Dot(v1, dir) < 0.0) v1 = {-v1[0], -v1[1], -v1[2]};
        v1 = ExitCorrection(v1, dir, r.mass, r.normalField, r.fieldLength, r.correctionEnergy);
      } else {
        const double phi = 2.0 * std::numbers::pi * c.draws.Uniform();
        const double theta = c.theta ? c.theta->Sample(c.draws.Uniform()) : 0.0;
        const std::vector<double> w{fixedSpeed * std::sin(theta) * std::cos(phi),
                                    fixedSpeed * std::sin(theta) * std::sin(phi), fixedSpeed * std::cos(theta)};
        std::vector<double> axis{dir[1] * -1.0 - dir[2] * 0.0, dir[2] * 0.0 - dir[0] * -1.0, 0.0};
        const double a2 = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
        if (a2 != 0.0) {
          const double la = std::sqrt(a2);
          for (double& x : axis) x /= la;
          const std::vector<double> rot = Rodrigues(w, axis, std::acos(dir[2] / Norm(dir)));
          v1 = {rot[0], rot[1], rot[2]};
        } else {
          v1 = {w[0], w[1], dir[2] < 0.0 ? -w[2] : w[2]};
        }
      }
      v2 = v1;
    } else {
      const double E = RandomMaxwell(c.temperatureWidth, c.draws) * r.energy;
      const V3 u = IsotropicDirection(c.draws);
      const double sp = EnergySpeed(r.mass, E);
      v1 = {sp * u[0], sp * u[1], sp * u[2]};
      v2 = {-v1[0], -v1[1], -v1[2]};
    }
    for (int half = 0; half < 2; ++half) {
      const auto j = static_cast<std::size_t>(s.particleCount);
      ResetSlot(s, j);
      const V3 pos = ElementRandom(d, g, c.draws);
      const V3& v = half == 0 ? v1 : v2;
      s.environment[j] = r.env;
      s.x[j] = pos[0], s.y[j] = pos[1], s.z[j] = pos[2];
      s.vx[j] = v[0], s.vy[j] = v[1], s.vz[j] = v[2];
      s.element[j] = g;
      s.mass[j] = r.mass;
      s.durava[j] = q;
      s.weight[j] = r.weight;
      s.key[j] = CreationKey(g, r.env, c.step, 2 * serial + half);
      LocateParticle(d, s, j);
      ++s.particleCount;
    }
  }
  return 2 * pairs;
}

}  // namespace tarrow
