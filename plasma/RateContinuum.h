// Continuum collision sources: every process of an incident species gives an
// event rate density R at an element or a node, booked into the source
// containers. The particle-species kernel is one routine with two
// placements (element, node); the fluid-species kernel works per node.
#pragma once

#include <utility>
#include <vector>

#include "plasma/RateCollisions.h"

namespace tarrow {

// An element around a node: its owner, its slot in the owner's part of the
// element layout, and its node count.
struct NodeElement {
  int owner = 0, slot = 0;
  double nodeCount = 1.0;
};

// What the continuum kernels read besides the collision view.
struct ContinuumView {
  const CollisionView& base;
  SpeciesMoments node;  // the particle moments on the node layout
  // [component 0..4][fluid species] on the node layout: temperature (K),
  // mass density, velocity x, y, z.
  const std::vector<std::vector<parvector<double>>>* solutions = nullptr;
  // Per owned node position, the elements around it.
  const std::vector<std::vector<NodeElement>>* nodeElements = nullptr;
  // Per element position, its nodes with fluidElementCount as their divisor.
  const std::vector<std::vector<ElementNode>>* elementFluidNodes = nullptr;
  double fieldTimeStep = 0.0;  // s, the fluid kernel's rate limit
};

enum class Placement { kElement, kNode };

// Where the contributions of a place go, as (owner rank, slot, divisor):
// particle containers at the element, or spread over the node's elements by
// their node counts; fluid containers at the node, or spread over the
// element's nodes by their fluid element counts.
struct PlaceTargets {
  const ContinuumView& v;
  Placement where;
  int at;
  template <class Add>
  void Particles(Add&& add) const {
    if (where == Placement::kElement) return add(v.base.rank, at, 1.0);
    for (const NodeElement& e : (*v.nodeElements)[static_cast<std::size_t>(at)]) add(e.owner, e.slot, e.nodeCount);
  }
  template <class Add>
  void Fluids(Add&& add) const {
    if (where == Placement::kNode) return add(v.base.rank, at, 1.0);
    for (const ElementNode& n : (*v.elementFluidNodes)[static_cast<std::size_t>(at)]) add(n.owner, n.slot, n.elementCount);
  }
};

// The particle species' processes at owned element (kElement) or owned node
// (kNode) position `at`; P particle species.
void ContinuumParticles(const ContinuumView& v, Placement where, int at, std::size_t P, Rates& out);
// The fluid species' processes at owned node position j.
void ContinuumBasedF(const ContinuumView& v, int j, Rates& out);

// elementFluidSolutions afresh: per component, fluid species and element
// position, the plain mean of the node solutions over the element's nodes.
void ElementFluidMeans(const std::vector<std::vector<parvector<double>>>& solutions,
                       const std::vector<std::vector<ElementNode>>& elementNodes, Rates& r);

// (Z1 e Z2 e)^2 / (E^2 1.5762580079361074e-20) for an energy in J, twice.
std::pair<double, double> RutherFord(double energyJ, double z1, double z2);

}  // namespace tarrow

namespace tarrow {

// The ionisation file's analytic rates at owned node (kNode) or element
// (kElement) position `at`. Particle slot 1 of the nodal form books into the
// electron species (its own species when the run has none).
void AnalyticRates(const ContinuumView& v, Placement where, int at, int electronSpecies, Rates& out);
// Every owned position in order; nothing while the fluid jumps a cycle.
void ScatterAnalytic(const ContinuumView& v, Placement where, int positions, int electronSpecies, bool cycleJump,
                     Rates& out);

}  // namespace tarrow
