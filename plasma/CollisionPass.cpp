#include "plasma/CollisionPass.h"

#include <cmath>
#include <string>

#include "plasma/PicConstants.h"

namespace tarrow {

// gamma - 1 as x / (r (1 + r)), r = sqrt(1 - x): the same value without the
// cancellation of 1 / r - 1 at the thermal speeds of ions.
double CollisionEnergyEV(double v2, double mass) {
  const double x = v2 / clightSq, r = std::sqrt(1.0 - x);
  return x / (r * (1.0 + r)) * clightSq * mass * kEVPerJoule;
}

RunStatus ParticleCollisionPass(const CollisionView& v, ParticleStore& store, const std::vector<int>& ratePosition,
                                std::uint64_t stage, DrawSource& draws, IncidentProducts& products, Rates& out) {
  // A salt of its own: the wall events of a pass key on the same particle.
  const std::uint64_t salt = (stage + 1) * 0xD1B54A32D192ED03ull;
  for (int j = store.firstIndex; j < store.particleCount; ++j) {
    const auto k = static_cast<std::size_t>(j);
    if (store.alive[k] == 0) continue;
    const int e = store.element[k];
    const int p = e >= 0 && static_cast<std::size_t>(e) < ratePosition.size() ? ratePosition[static_cast<std::size_t>(e)] : -1;
    if (p < 0)
      return RunStatus::Failed("collision pass: particle " + std::to_string(j) + " lies in element " +
                               std::to_string(e) + ", which the rates' element layout does not hold on rank " +
                               std::to_string(v.rank));
    const double v2 = store.vx[k] * store.vx[k] + store.vy[k] * store.vy[k] + store.vz[k] * store.vz[k];
    draws.Begin(SplitKey(store.key[k] ^ salt, 3));
    products.ForIncident(SplitKey(store.key[k] ^ salt, 4));
    ParticleBased(v, store, k, store.environment[k], p, CollisionEnergyEV(v2, store.mass[k]), std::sqrt(v2), draws,
                  products, out);
  }
  return {};
}

}  // namespace tarrow
