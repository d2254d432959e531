// What the sheath's continuum collisions read from the rates model: filled by
// the rates binding, by hand in tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/RunStatus.h"

namespace tarrow {

class Rates;

struct SheathRateProcess {
  double threshold = 0.0;  // eV; a species' processes ascend in it
  int target = -1;         // target species: < 0 none, then particle species, then background
  // Process flag, electron change, first product species (1-based, 0 none)
  // and its count, second product species and its count.
  std::array<int, 6> record{};
};

struct SheathRates {
  std::vector<std::vector<SheathRateProcess>> processes;  // per particle species
  // Cross-section (m^2) of species s's process j at energy E (eV).
  std::function<double(std::uint32_t s, std::uint32_t j, double E)> crossSection;
  std::uint32_t particleSpecies = 0, allSpecies = 0;
  std::vector<double> backgroundDensity;  // m^-3, per species beyond the particle species
  std::uint32_t electronSpecies = 0;      // the particle species whose tallies take the electrons
  double scatterShape = 0.0;              // shapes the new direction; 0 turns by the lost fraction
};

// The sheath's collision data from the scattering tables of P particle
// species: each species' active processes (inelastic energy >= 0) in
// ascending threshold, file order among equal ones; a background partner b
// becomes target P + b. The record: flag 1 for a process that is not
// elastic, the electrons it makes (its electron products' count), and the
// first two non-electron particle products as the file lists them. The
// cross-sections interpolate `rates`, which must outlive `out`. A fluid
// partner is refused, naming `where`: the sheath holds no fluid density.
RunStatus FillSheathRates(const Rates& rates, std::uint32_t particleSpecies, std::uint32_t electronSpecies,
                          const std::string& where, SheathRates& out);

}  // namespace tarrow
