// The collision rates' sources acting on the macro-particles of one species
// in a sub-step: the density source adds macro-particles or thins the
// element's weights, the energy and momentum sources change the speeds, and
// an open face first takes its one-sided thermal flux out of the density
// source. Tables are per owned element position of the particle domain.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "plasma/Creation.h"
#include "plasma/ElementMoments.h"

namespace tarrow {

// The sources of one species at each owned element: density (m^-3 s^-1),
// energy (eV m^-3 s^-1) and momentum (m s^-2), one value per position.
// `openArea`: per position, the summed area (m^2) times open fraction of
// its faces open to the species (empty: none).
struct RateSourceTables {
  std::vector<double> density, energy;
  std::array<std::vector<double>, 3> momentum;
  std::vector<double> openArea;
};

// One species' pass. `volumes`: per global element (m^3); `excluded`: per
// owned position, the species is barred there (empty: nowhere).
struct RateSourceSpecies {
  int env = 0;
  SpeciesParticle particle;
  double kT = 0.0;  // J, of the particles the source makes
  bool particleScatter = false;  // collisions act per particle: no energy source here
  double isotropy = -1.0;        // "PIC_Isotropy"; not above 0: off
  std::uint64_t pass = 0;        // keys this sub-step's draws and creations
};

// What a pass added (kg, J); the open faces' loss is part of the mass.
struct RateSourceTotals {
  double mass = 0.0, energy = 0.0;
};

// Takes the open faces' thermal loss n sqrt(kT / (2 pi m)) A a / V, from the
// element's moments, out of the density source.
void OpenSurfaceSinks(const PicDomain& d, const ElementMoments& m, std::span<const double> volumes, int env,
                      double mass, RateSourceTables& t);

// The sources applied over dt: velocities first (the existing particles),
// then weights of a sink (never more than 99 % in one call), then the new
// macro-particles of a positive source, max(2, c r) of them, even, at most
// 10 where the element holds fewer.
RateSourceTotals ApplyRateSources(CreationContext& c, const ElementMoments& m, std::span<const double> volumes,
                                  std::span<const char> excluded, const RateSourceSpecies& sp,
                                  const RateSourceTables& t, double dt);

}  // namespace tarrow
