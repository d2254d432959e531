// The store refresh, once per sub-step: the live particles rewritten
// contiguously from slot 0, element by element and species by species,
// merging three into two where a group holds more than twice its target and
// splitting the heaviest where it holds fewer than its target; and the
// re-population that replaces the whole store from the element moments.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "plasma/Creation.h"
#include "plasma/ElementMoments.h"
#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

// What the refresh and the re-population read, fixed at set-up.
struct PopulationModel {
  std::vector<SMAX> species;
  std::vector<SpeciesParticle> particles;        // per species
  std::vector<std::vector<char>> admits;         // [body][species]: the body holds the species
  std::vector<int> targets;                      // macro-particles per element and species
  int electronEnvironment = -1;
  double maxwellMean = 1.0;                      // mean reduced Maxwellian energy
  double temperatureWidth = 0.1;
  bool renormalise = true;                       // merges and splits on
  bool momentumPairMerge = true;                 // off: the linear merge, no splits
  double particleTarget = 200000.0;
  int worldSize = 1;

  bool Admits(int body, std::size_t species) const {
    return body >= 0 && static_cast<std::size_t>(body) < admits.size() &&
           species < admits[static_cast<std::size_t>(body)].size() && admits[static_cast<std::size_t>(body)][species];
  }
};

// State the refresh keeps between calls (its storage too).
struct RefreshState {
  bool firstRefresh = true;
  // The density-surface pass builds its tables while set; the first refresh
  // clears it together with `firstRefresh`.
  bool densityPassOn = true;
  int injectionNumber = -1;
  ParticleStore scratch;                       // the store before the rewrite
  std::vector<int> groupStart;                 // per (owned element, species) its first entry of `keyed`
  std::vector<int> slotGroup;                  // each slot's group, -1 for none
  std::vector<std::pair<std::uint64_t, int>> keyed;  // (key, slot), group by group in key order
  // The rewrite's old slot of each new one, the new slots placed again in
  // their element, and where each group's new slots end: the store is copied
  // array by array after the groups.
  std::vector<std::size_t> source, relocated, groupEnd;
  // A split particle's halves: their new slots, ascending, and what each
  // takes instead of its parent's.
  struct SplitHalf {
    std::size_t slot;
    std::array<double, 3> velocity;
    double weight;
    std::uint64_t key;
  };
  std::vector<SplitHalf> splitHalves;
  std::vector<double> pushCount, maxSpeed, minSpeed, sumSpeed;  // per species
};

// What a refresh did that the caller reports.
struct RefreshReport {
  bool repopulated = false;
  bool forcedRenormalisation = false;  // the count passed 10 x target / ranks with merging off
  bool sizingError = false;            // a group of target 0 kept more than two members
  bool injectionRaised = false;        // an odd injection number raised to the next even one
  int injectionNumber = -1;
};

// Throws away every particle and samples the targets of every owned element
// from the moments (a species with a density table from its table at `time`):
// weights N / J, Maxwellian speeds of the element's kT, pair momenta adding
// up to twice the mean momentum.
RefreshReport RenormalizeBasic(const PicDomain& d, ParticleStore& s, DrawSource& draws, const PopulationModel& model,
                               const ElementMoments& m, double time, std::int64_t step, RefreshState& state);

RefreshReport SimpleReFresh(const PicDomain& d, ParticleStore& s, DrawSource& draws, const PopulationModel& model,
                            const ElementMoments& m, double time, std::int64_t step, RefreshState& state);

}  // namespace tarrow
