// The tallies of a particle absorbed at a wall: secondary-emission impacts,
// the charge flux onto the nodes of the boundary element it crossed (on
// output steps), and the surface-charging hit that sends it back into the
// plasma.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"

namespace tarrow {

// What the tallies read, fixed at set-up. Per-boundary-element tables are
// dense (indexed by boundary element) so that a wall hit costs no hash look-up.
struct WallTallyModel {
  bool seyOn = false;             // secondary emission
  bool fluxOn = false;            // flux tracking ("PIC_Flux = True")
  bool surfaceChargingOn = false;
  std::int64_t fluxDragEvery = 1;       // output interval in steps; below 1 no flux is tallied
  std::span<const double> boundaryAreas;  // per boundary element, m^2
  std::span<const char> seyElement;       // per boundary element: it keeps emission impacts
  std::span<const char> chargingBoundary; // per 0-based boundary: it carries "Surf_I_Durava"
  std::span<const int> surfaceSlot;       // per boundary element, its surface element, -1 none
  // Per face record, the boundary element on a face between a body and a
  // barred one (whose record names the far element instead), -1 none.
  std::span<const int> barredFaceBoundary;
};

struct WallTallies {
  std::vector<std::vector<double>> fluxTally;  // entry 0 all species, s + 1 species s; per mesh node, A/m^2
  std::vector<std::vector<double>> seyImpactEnergy, seyImpactWeight;  // per boundary element (eV signed by charge; weight)
  // Per surface element, the charge (C, charge times weight) and kinetic
  // energy (J) of each hit as it happened: a slot is renumbered by the
  // refresh and may be reused, so the values are kept, not the slot.
  std::vector<std::vector<double>> surfaceHitCharge, surfaceHitEnergy;

  // Empty tallies for `species` species over `nodes` mesh nodes, `boundaryElements`
  // boundary elements and `surfaceElements` surface elements.
  void Size(std::size_t species, std::size_t nodes, std::size_t boundaryElements, std::size_t surfaceElements);
};

enum class WallOutcome { kNone, kSurfaceHit };

// The boundary element of face `face` of element `element` (the barred-face
// table where the record names the far element), -1 none.
int WallBoundaryElement(const PicDomain& d, int element, int face, const WallTallyModel& model);

// The surface element that takes a hit on boundary element k, -1 none: a
// "Surf_I_Durava" boundary with surface charging on and a slot below `slots`.
int WallSurfaceSlot(const PicDomain& d, int k, const WallTallyModel& model, std::size_t slots);

// Per face record: a particle absorbed there goes to a surface element's hits,
// whose charge the surface model carries; the field's "ParticlePIC" charge
// must then not take it as well.
std::vector<char> SurfaceTakenFaces(const PicDomain& d, const WallTallyModel& model, std::size_t slots);

// Tallies of slot j, absorbed at the face `hitFace` of `hitElement`, in a
// sub-step of dt seconds at step `picStep`. kSurfaceHit: its charge and
// energy were added to its surface element's hits (the slot stays removed).
WallOutcome FluxEval(const PicDomain& d, const ParticleStore& s, std::size_t j, double dt, std::int64_t picStep,
                     const WallTallyModel& model, WallTallies& t);

}  // namespace tarrow
