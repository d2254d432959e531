// Conductivity that the particle and fluid species add to the materials'
// (the plasma pass of the conductivity update): per species a mobility
// mu = q / (nu m), capped at 1000 m^2/(V s) for positive values, and a
// conductivity mu q n shared between elements and nodes.
#pragma once

#include <cstdint>
#include <vector>

#include "fem/FieldAssembly.h"

namespace tarrow {

struct ParticleSpecies {
  double chargeMultiplier = 0.0;  // charge / e
  double massMultiplier = 0.0;    // mass / (electron or proton mass)
  std::uint32_t code = 0;         // 1 = electron
  bool scatters = false;          // it has scattering rates
};

struct FluidSpecies {
  double charge = 0.0;  // charge number
  double mass = 0.0;    // kg
  bool scatters = false;
};

// Signed mobility: 0 without collisions, at most 1000.
double PlasmaMobility(double q, double nu, double m);

struct PlasmaInputs {
  // Per volume element, the conductivity of its material (not the override):
  // the nodal conductivity compares against it.
  const std::vector<double>& materialSigma;
  bool particleRates = false;  // the scattering rates were read
  const std::vector<ParticleSpecies>& particles;
  const std::vector<parvector<double>>& particleDensities;   // entry s + 1: species s, element layout
  const std::vector<parvector<double>>& particleCollisions;  // per species, element layout
  bool fluidRates = false;  // the rates hold fluid species
  const std::vector<FluidSpecies>& fluids;
  const std::vector<parvector<double>>& fluidDensities;   // per species, node layout
  const std::vector<parvector<double>>& fluidCollisions;  // per species, node layout
  // Elements counted at each node: the fluid model's count when it is set up,
  // else the mesh's.
  const parvector<double>& nodeElementCount;
};

struct PlasmaOutputs {
  parvector<double>& elementSigma;  // owned entries hold the base values; ghosts 0
  parvector<double>& sigma;         // zero
  std::vector<parvector<double>>& particleMobility;  // per particle species, element layout
  std::vector<parvector<double>>& fluidMobility;     // per fluid species, node layout
};

// Adds the species' conductivity: every element by its own particle
// conductivity and, per node, by the node's fluid conductivity over its
// element count (raises written into ghost entries are summed into their
// owners); the node offers each element's material conductivity plus the
// node's plasma conductivity and keeps the largest. Ghosts of elementSigma
// end current; those of sigma are left to the caller's refresh. Collective.
void AddPlasmaConductivity(const FieldDomain& fm, const PlasmaInputs& in, PlasmaOutputs& out);

}  // namespace tarrow
