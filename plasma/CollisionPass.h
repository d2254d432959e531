// The particle model's side of a collision phase: every live macro-particle
// (or every owned element or node, with continuum collisions) handed to the
// rates' kernels. Kernels only: the binding fills the view and the tables.
#pragma once

#include <cstdint>
#include <vector>

#include "core/RunStatus.h"
#include "plasma/RateCollisions.h"

namespace tarrow {

// Relativistic kinetic energy (eV) of a particle of mass m (kg) at v^2 (m^2/s^2).
double CollisionEnergyEV(double v2, double mass);

// A product sink told whose collision the next requests come from, so that
// the products can be keyed by their incident (the same on any rank count).
class IncidentProducts : public ProductSink {
 public:
  virtual void ForIncident(std::uint64_t incidentKey) = 0;
};

// The Monte-Carlo pass over [firstIndex, particleCount): the count is read
// again after every particle, so products appended by a collision are
// offered one in the same pass. `ratePosition` maps a global element to its
// position in the rates' element layout on this rank (-1: not held here); a
// live particle in an element not held here stops the pass with a message,
// as its collisions would otherwise be lost. Draws are keyed by the
// particle's key and `stage`, and `products` is told each incident's key.
RunStatus ParticleCollisionPass(const CollisionView& v, ParticleStore& store, const std::vector<int>& ratePosition,
                                std::uint64_t stage, DrawSource& draws, IncidentProducts& products, Rates& out);

}  // namespace tarrow
