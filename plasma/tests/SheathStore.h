// A sheath object's particle store filled by hand, for the tests of the
// drivers that work on a given store.
#pragma once

#include <vector>

#include "plasma/Sheath.h"

namespace tarrow::test {

struct StoredParticle {
  double x, vx, q, m, w, f;
  std::uint32_t s;
};

inline StoredParticle Electron(double x, double vx, double w = 1.0, double f = 1.0) {
  return {x, vx, -keDurava, keMass, w, f, 0};
}
inline StoredParticle Proton(double x, double vx, double w = 1.0, double f = 1.0) {
  return {x, vx, keDurava, kpMass, w, f, 1};
}

// The store holds exactly these particles (its eleven arrays as long as the list).
inline void SetStore(ONEDPIC& o, const std::vector<StoredParticle>& rows) {
  const std::size_t n = rows.size();
  for (auto* v : {&o.ParticlePosition, &o.OldPosition, &o.OldVelocityX, &o.ParticleVelocityX, &o.ParticleVelocityY,
                  &o.ParticleVelocityZ, &o.ParticleDurava, &o.ParticleMass, &o.ParticleWeight,
                  &o.ParticleStepFraction})
    v->assign(n, 0.0);
  o.ParticleSpecies.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const StoredParticle& p = rows[k];
    o.ParticlePosition[k] = o.OldPosition[k] = p.x;
    o.ParticleVelocityX[k] = o.OldVelocityX[k] = p.vx;
    o.ParticleDurava[k] = p.q;
    o.ParticleMass[k] = p.m;
    o.ParticleWeight[k] = p.w;
    o.ParticleStepFraction[k] = p.f;
    o.ParticleSpecies[k] = p.s;
  }
  o.ParticleCount = static_cast<std::uint32_t>(n);
}

// Appends one particle, growing the store as the object does.
inline void Append(ONEDPIC& o, const StoredParticle& p) {
  const std::uint32_t k = o.ParticleCount;
  if (o.ParticlePosition.size() <= k) o.SizeVectorsAgain(k + 1);
  o.ParticlePosition[k] = o.OldPosition[k] = p.x;
  o.ParticleVelocityX[k] = o.OldVelocityX[k] = p.vx;
  o.ParticleVelocityY[k] = o.ParticleVelocityZ[k] = 0.0;
  o.ParticleDurava[k] = p.q;
  o.ParticleMass[k] = p.m;
  o.ParticleWeight[k] = p.w;
  o.ParticleStepFraction[k] = p.f;
  o.ParticleSpecies[k] = p.s;
  o.ParticleCount = k + 1;
}

}  // namespace tarrow::test
