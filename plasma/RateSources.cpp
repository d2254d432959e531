#include "plasma/RateSources.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "plasma/PicConstants.h"
#include "plasma/Sources.h"

namespace tarrow {

namespace {

// Creation serials of the rate sources: apart from the refresh's pairs and
// the surface sources' kinds, one block per sub-step.
std::int64_t RateSerial(std::uint64_t pass) {
  return (std::int64_t{9} << 52) + (static_cast<std::int64_t>(pass & 0xFFFFFFFFu) << 20);
}

double At(const std::vector<double>& v, std::size_t k) { return k < v.size() ? v[k] : 0.0; }

}  // namespace

void OpenSurfaceSinks(const PicDomain& d, const ElementMoments& m, std::span<const double> volumes, int env,
                      double mass, RateSourceTables& t) {
  const auto e = static_cast<std::size_t>(env) + 1;
  const std::size_t owned = std::min(t.openArea.size(), t.density.size());
  for (std::size_t k = 0; k < owned; ++k) {
    if (!(t.openArea[k] > 0.0)) continue;
    const double V = volumes[static_cast<std::size_t>(d.ownedElements[k])];
    t.density[k] -= OpenSurfaceLoss(t.openArea[k], 1.0, m.density[e][k], m.temperature[e][k], mass, V);
  }
}

RateSourceTotals ApplyRateSources(CreationContext& c, const ElementMoments& m, std::span<const double> volumes,
                                  std::span<const char> excluded, const RateSourceSpecies& sp,
                                  const RateSourceTables& t, double dt) {
  const PicDomain& d = c.domain;
  ParticleStore& s = c.store;
  const std::size_t owned = d.ownedElements.size();
  const auto e = static_cast<std::size_t>(sp.env) + 1;
  const auto barred = [&](std::size_t k) { return k < excluded.size() && excluded[k]; };
  RateSourceTotals out;

  // Per element: the speed factor sqrt(1 + w) of the energy source (w <= -1
  // stops the particles), the velocity kick and the sink's weight factor.
  std::vector<double> speed(owned, 1.0), weight(owned, 1.0);
  std::vector<char> stop(owned, 0);
  std::array<std::vector<double>, 3> kick;
  for (auto& v : kick) v.assign(owned, 0.0);
  bool any = false;
  for (std::size_t k = 0; k < owned; ++k) {
    if (barred(k)) continue;
    const double V = volumes[static_cast<std::size_t>(d.ownedElements[k])];
    if (!sp.particleScatter) {
      const double A = At(t.energy, k) * dt / kEVPerJoule * V;
      const double sum = m.energy[e][k];
      const double w = sum > 0.0 ? A / sum : 0.0;
      for (std::size_t a = 0; a < 3; ++a) kick[a][k] = At(t.momentum[a], k) * dt;
      if (w <= -1.0) {
        stop[k] = 1;
        out.energy -= sum;
      } else if (std::abs(w) >= 1e-12) {
        speed[k] = std::sqrt(1.0 + w);
        out.energy += A;
      }
      any = any || stop[k] || speed[k] != 1.0 || kick[0][k] != 0.0 || kick[1][k] != 0.0 || kick[2][k] != 0.0;
    }
    const double D = At(t.density, k) * dt;
    const double n = m.density[e][k];
    const double r = D / n;
    if (D < 0.0 && !(r > 1e-6)) {
      weight[k] = SinkWeightFactor(r);
      out.mass += (weight[k] - 1.0) * m.count[e][k] * sp.particle.mass;
      any = true;
    }
  }

  // The existing particles of the species: one pass, and the macro counts
  // that size the new particles.
  std::vector<std::size_t> count(owned, 0);
  for (int j = s.firstIndex; j < s.particleCount; ++j) {
    const auto i = static_cast<std::size_t>(j);
    if (!s.alive[i] || s.environment[i] != sp.env) continue;
    const int k = d.ownedPosition[static_cast<std::size_t>(s.element[i])];
    if (k < 0) continue;
    const auto kk = static_cast<std::size_t>(k);
    ++count[kk];
    if (!any) continue;
    double vx = s.vx[i], vy = s.vy[i], vz = s.vz[i];
    if (stop[kk]) {
      const double v = std::sqrt(vx * vx + vy * vy + vz * vz);
      const double f = v > 0.0 ? 1e-6 / v : 0.0;
      vx *= f, vy *= f, vz *= f;
    } else {
      vx *= speed[kk], vy *= speed[kk], vz *= speed[kk];
    }
    s.vx[i] = vx + kick[0][kk];
    s.vy[i] = vy + kick[1][kk];
    s.vz[i] = vz + kick[2][kk];
    s.weight[i] *= weight[kk];
  }

  // New macro-particles where the source exceeds 1e-6 of the density.
  std::int64_t serial = RateSerial(sp.pass);
  for (std::size_t k = 0; k < owned; ++k) {
    if (barred(k)) continue;
    const double D = At(t.density, k) * dt;
    const double r = D / m.density[e][k];
    if (!(D > 0.0) || !(r > 1e-6)) continue;
    const double V = volumes[static_cast<std::size_t>(d.ownedElements[k])];
    const int H = SourceParticleCount(count[k], r);
    MacroRequest q;
    q.localElement = static_cast<int>(k);
    q.durava = sp.particle.charge;
    q.mass = sp.particle.mass;
    q.weight = D * V / H;
    q.energy = sp.kT;
    q.env = sp.env;
    q.count = H;
    q.keySerial = serial;
    serial += H / 2;
    MacroAdd(c, q);
    out.mass += D * V * sp.particle.mass;
  }
  return out;
}

}  // namespace tarrow
