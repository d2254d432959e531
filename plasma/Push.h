// The per-particle arithmetic of the explicit mover: the move, the global
// drift added once to each new particle, the kick by the gathered field, the
// speed cap and the per-species speed statistics.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "plasma/PicConstants.h"
#include "plasma/ParticleStore.h"

namespace tarrow {

using Vec3 = std::array<double, 3>;

inline constexpr double kSpeedCap2 = kSpeedCap * kSpeedCap;
inline constexpr double kDriftMinSpeed2 = 1e-12;  // m^2/s^2: a smaller global drift is off

// Per species: particles moved this pass (less those absorbed), and the
// largest, smallest and summed speeds the kernels saw.
struct SpeedStats {
  std::vector<double> pushCount, maxSpeed, minSpeed, sumSpeed;
  // n species at 0, 0, 1e12, 0.
  void Reset(std::size_t n);
  void Record(int e, double s) {
    const auto k = static_cast<std::size_t>(e);
    if (s > maxSpeed[k]) maxSpeed[k] = s;
    if (s < minSpeed[k]) minSpeed[k] = s;
  }
};

// The speeds of the live particles in the store, so that the first step's
// sub-step count follows the loaded population (no pass has measured yet).
void MeasureSpeeds(const ParticleStore& s, std::size_t species, SpeedStats& stats);

// Scales v to the cap speed when |v| reaches it; returns |v| before the cap.
[[gnu::always_inline]] inline double CapSpeed(double& vx, double& vy, double& vz) {
  const double q2 = (vx * vx + vy * vy) + vz * vz;
  const double s = std::sqrt(q2);
  if (q2 >= kSpeedCap2) {
    const double f = kSpeedCap / s;
    vx *= f;
    vy *= f;
    vz *= f;
  }
  return s;
}

// The global drift u for one pass: u and sqrt(1 - |u|^2 / c^2).
struct Drift {
  Vec3 u{};
  double invGamma = 1.0, u2 = 0.0;
  explicit Drift(const Vec3& v);
  // The relativistic sum of u and t (t seen in the frame moving with u).
  Vec3 Add(const Vec3& t) const;
};

// The move of slot j over dt: old position and velocity saved, the drift
// added once when `drift` is set and the particle still owes it (with its
// cap and statistics), the position advanced by v speedFactor dt, and the
// element before the move kept in previousElement. Tracking follows.
// Inline: the passes call it per particle.
[[gnu::always_inline]]
inline void MoveParticle(ParticleStore& s, std::size_t j, double dt, const Drift* drift, SpeedStats& stats) {
  const int e = s.environment[j];
  stats.pushCount[static_cast<std::size_t>(e)] += 1.0;
  // Read once: the stores below may alias the store's arrays for the compiler.
  double vx = s.vx[j], vy = s.vy[j], vz = s.vz[j];
  const double x = s.x[j], y = s.y[j], z = s.z[j];
  s.oldVx[j] = vx;
  s.oldVy[j] = vy;
  s.oldVz[j] = vz;
  s.oldX[j] = x;
  s.oldY[j] = y;
  s.oldZ[j] = z;
  if (drift && s.driftPending[j] == 1) {
    Vec3 w = drift->Add({vx, vy, vz});
    stats.Record(e, CapSpeed(w[0], w[1], w[2]));
    vx = s.vx[j] = w[0];
    vy = s.vy[j] = w[1];
    vz = s.vz[j] = w[2];
    s.driftPending[j] = 0;
  }
  const double f = s.speedFactor[j];
  s.x[j] = vx * f * dt + x;
  s.y[j] = vy * f * dt + y;
  s.z[j] = vz * f * dt + z;
  s.previousElement[j] = s.element[j];
}

// Before a kick: the velocity kept as the old one, partField takes E.
[[gnu::always_inline]] inline void SaveKickStart(ParticleStore& s, std::size_t j, const Vec3& E) {
  s.oldVx[j] = s.vx[j];
  s.oldVy[j] = s.vy[j];
  s.oldVz[j] = s.vz[j];
  s.particleField[0][j] = E[0];
  s.particleField[1][j] = E[1];
  s.particleField[2][j] = E[2];
}

// After a kick: the new velocity capped and stored, its speed before the
// cap in the species' statistics.
[[gnu::always_inline]]
inline void StoreCapped(ParticleStore& s, std::size_t j, double nx, double ny, double nz, SpeedStats& stats) {
  const double sp = CapSpeed(nx, ny, nz);
  s.vx[j] = nx;
  s.vy[j] = ny;
  s.vz[j] = nz;
  const int e = s.environment[j];
  stats.Record(e, sp);
  stats.sumSpeed[static_cast<std::size_t>(e)] += sp;
}

// dt q / (weight m) of slot j: the velocity change per unit field, one
// division per particle.
[[gnu::always_inline]] inline double KickFactor(const ParticleStore& s, std::size_t j, double dt) {
  return (s.durava[j] * dt) / (s.weight[j] * s.mass[j]);
}

// The explicit kick of slot j by E (and with `magnetic` the explicit
// first-order Lorentz term v x B with the velocity before the kick), the cap
// and the statistics; partField takes E.
template <bool magnetic>
[[gnu::always_inline]]
inline void KickParticle(ParticleStore& s, std::size_t j, const Vec3& E, const Vec3& B, double dt, SpeedStats& stats) {
  // Read before the saves, whose stores the compiler cannot tell apart from
  // these arrays.
  const double vx = s.vx[j], vy = s.vy[j], vz = s.vz[j];
  const double k = KickFactor(s, j, dt);
  const double Ex = E[0], Ey = E[1], Ez = E[2];
  SaveKickStart(s, j, E);
  double nx, ny, nz;
  if constexpr (magnetic) {
    nx = k * (Ex + vy * B[2] - vz * B[1]) + vx;
    ny = k * (Ey + vz * B[0] - vx * B[2]) + vy;
    nz = k * (Ez + vx * B[1] - vy * B[0]) + vz;
  } else {
    nx = Ex * k + vx;
    ny = Ey * k + vy;
    nz = Ez * k + vz;
  }
  StoreCapped(s, j, nx, ny, nz, stats);
}

}  // namespace tarrow
