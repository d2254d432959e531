#include "plasma/Push.h"

#include <cmath>

namespace tarrow {

void SpeedStats::Reset(std::size_t n) {
  pushCount.assign(n, 0.0);
  maxSpeed.assign(n, 0.0);
  minSpeed.assign(n, 1e12);
  sumSpeed.assign(n, 0.0);
}

void MeasureSpeeds(const ParticleStore& s, std::size_t species, SpeedStats& stats) {
  stats.Reset(species);
  for (int j = s.firstIndex; j < s.particleCount; ++j) {
    const auto k = static_cast<std::size_t>(j);
    if (!s.alive[k]) continue;
    const double v = std::sqrt((s.vx[k] * s.vx[k] + s.vy[k] * s.vy[k]) + s.vz[k] * s.vz[k]);
    stats.Record(s.environment[k], v);
  }
}

Drift::Drift(const Vec3& v) : u(v) {
  u2 = (u[0] * u[0] + u[1] * u[1]) + u[2] * u[2];
  invGamma = std::sqrt(1.0 - u2 / clightSq);
}

Vec3 Drift::Add(const Vec3& t) const {
  // Below the drift threshold the pass turns the drift off; the sum would divide 0 by 0.
  if (u2 < kDriftMinSpeed2) return t;
  const double s = (u[0] * t[0] + u[1] * t[1]) + u[2] * t[2];
  const double D = 1.0 + s / clightSq;
  const double A = 1.0 + (1.0 - invGamma) * s / u2;
  return {(invGamma * t[0] + A * u[0]) / D, (invGamma * t[1] + A * u[1]) / D, (invGamma * t[2] + A * u[2]) / D};
}

}  // namespace tarrow
