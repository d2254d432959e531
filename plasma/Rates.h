// Collision and reaction rates member of the root object (ReadNew::Rates):
// the tables of the three rate files, the tables derived from them, the
// switches, and the eight per-species source containers that every collision
// phase fills. Tables are filled at set-up and only read afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/RunStatus.h"
#include "linalg/ParVector.h"

class FemMatrix;

namespace tarrow {

struct RatePlaceTables;  // the binding's per-mesh tables (plasma/RatesBinding.cpp)

// One rate's products: 11 (species, count) pairs; pairs 0, 2, ..., 10 name
// particle species, 1, 3, ..., 9 fluid species; species 1-based, <= 0 empty.
using FinalStates = std::vector<std::pair<int, int>>;
inline constexpr std::size_t kFinalStatePairs = 11;

class Rates {
 public:
  // Partner and reactant codes: < 0 none, < backgroundBase a particle species,
  // < fluidBase a background species (code - backgroundBase), else a fluid
  // species (code - fluidBase).
  int fluidBase = 5000;
  int backgroundBase = 1000;
  // ---- read by the field solver's conductivity update ----
  bool scatteringOn = false;           // "durava.scattering.rates" is in use
  bool fluidScattering = false;        // some scattering rate has a fluid reactant
  bool analyticFluidReactant = false;  // some ionisation rate has a fluid reactant
  std::vector<double> backgroundDensity;          // scattering file, m^-3
  std::vector<double> analyticBackgroundDensity;  // ionisation file, m^-3
  // [component 0..4][fluid species][owned element]: element means of the fluid
  // node solutions, taken at the start of every collision phase.
  std::vector<std::vector<std::vector<double>>> elementFluidSolutions;
  // Per particle species, per process: cross-section column (m^2; one negative
  // value marks a Coulomb process), pre-processed coefficients, energies (J).
  std::vector<std::vector<std::vector<double>>> picRateValues, picRateTables, picRateEnergies;
  std::vector<double> picTableGrid;  // eV
  // Per particle species, per process: a bound no interpolated cross-section
  // of the process exceeds (m^2), set with the tables by BoundCrossSections.
  // The Monte-Carlo skips the interpolation of a process whose bounded
  // probability is below its draw; a process without a bound is interpolated.
  std::vector<std::vector<double>> picRateBounds;
  std::vector<std::vector<FinalStates>> picFinalStates;
  std::vector<std::vector<int>> picPartner;
  std::vector<std::vector<double>> picInelasticEnergy;  // eV; negative: the process is off
  std::vector<std::vector<bool>> picElastic;
  // Per particle species: process -> one {a, b} per point of coulombGrid.
  std::vector<std::unordered_map<int, std::vector<std::vector<double>>>> coulombTables;
  std::vector<double> coulombGrid;  // eV
  std::vector<std::unordered_map<int, std::vector<std::vector<double>>>> coulombPreTables;
  std::vector<std::vector<bool>> picMomentumTransfer;
  // The same per fluid species.
  std::vector<std::vector<std::vector<double>>> fluidRateValues, fluidRateTables, fluidRateEnergies;
  std::vector<double> fluidTableGrid;
  std::vector<std::vector<FinalStates>> fluidFinalStates;
  std::vector<std::vector<int>> fluidPartner;
  std::vector<std::vector<double>> fluidInelasticEnergy;
  std::vector<std::vector<bool>> fluidElastic;
  std::vector<std::vector<bool>> fluidMomentumTransfer;
  // One entry per ionisation-file rate.
  std::vector<std::vector<double>> analyticParameters;
  std::vector<FinalStates> analyticFinalStates;
  std::vector<int> analyticPartner;
  std::vector<int> analyticReactant;
  std::vector<double> analyticEnergy;  // eV; negative: the rate is skipped by the checks
  std::vector<bool> analyticElastic;
  // Source containers: fluid species on the node layout, particle species on
  // the element layout; the collision operations add into owned and ghost
  // entries alike, MergeContainers completes the sums.
  std::vector<parvector<double>> fluidSpeciesSource, fluidEnergySource;
  std::vector<std::vector<parvector<double>>> fluidMomentumSource;  // [species][x, y, z]
  std::vector<parvector<double>> fluidCollisionFrequency;           // 1/s
  std::vector<parvector<double>> picSpeciesSource, picEnergySource;
  std::vector<std::vector<parvector<double>>> picMomentumSource;
  std::vector<parvector<double>> picCollisionFrequency;  // 1/s
  // Per species: charged, with an elastic rate on a neutral partner.
  std::vector<bool> picNeutralElastic, fluidNeutralElastic;
  std::vector<std::vector<double>> depositionRates;
  std::vector<int> depositionComponents;
  std::vector<std::vector<double>> depositionValues;
  bool analyticRatesOn = false;  // "durava.ionization.rates" is in use

  // A rate file the set-up could not use, for the driver's collective stop.
  RunStatus status;
  // The collision phase's owner and slot tables, kept while the mesh stays.
  std::shared_ptr<RatePlaceTables> placeTables;

  void RatesFirst() {}

  // Discards the eight containers and re-creates them zero-filled for F fluid
  // species on `nodeLayout` and P particle species on `elementLayout`.
  void CleanContainers(const init_parvector& nodeLayout, const init_parvector& elementLayout, std::size_t F,
                       std::size_t P);
  // Adds every ghost contribution to its owner, over the group of `group`, in
  // one fixed order on every rank. Nothing is exchanged in a group of one or
  // when there are no containers.
  void MergeContainers(const FemMatrix& group);
};

}  // namespace tarrow
