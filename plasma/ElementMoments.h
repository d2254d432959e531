// Fluid moments of the particles per owned element: table 0 all species,
// table s + 1 species s; one value per owned position.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"

namespace tarrow {

struct ElementMoments {
  std::vector<double> duravaDensity;                     // C/m^3 (no speed factor)
  std::vector<std::vector<double>> density;              // m^-3
  std::vector<std::vector<double>> momentumX, momentumY, momentumZ;  // gamma m w f v / V
  std::vector<std::vector<double>> temperature;          // kT, J
  std::vector<std::vector<double>> energy;               // kinetic energy per element, J
  std::vector<std::vector<double>> count;                // physical particles (no speed factor)
  std::vector<double> invDebyeSq;                        // sum over species of 1 / lambda_D^2, m^-2

  // Shapes (and zeroes) every table for `species` species and `owned` elements.
  void Shape(std::size_t species, std::size_t owned);
  void Clear();
};

// What the moment pass does with the values the tables hold: adds to them,
// or replaces them (the bits of Clear() and adding, in one stream over the
// tables instead of two).
enum class MomentTables { kAdd, kReplace };

// Adds the live particles of owned elements to the tables, turns the
// energy sums into temperatures (energy / (max(1e-24, count) maxwellMean)),
// and with `debye` sums the species' inverse squared Debye lengths
// (lambda_D = 7.43 m sqrt(T[eV] / n[cm^-3]), floored at 1e-6 eV and 1e-6 m^-3).
void ElementUpdate(const PicDomain& d, const ParticleStore& s, double maxwellMean, bool debye, ElementMoments& m,
                   MomentTables start = MomentTables::kAdd);

// Per particle p of [first, first + n): g[p - first] = gamma w m f and
// e[p - first] = (gamma - 1) c^2 w m f, the moment pass's root and division.
// `wide` takes four lanes (AVX2; only where WideLanes()), else two: the
// root and the division round exactly, so both give the same bits.
void LorentzWeights(const ParticleStore& s, std::size_t first, std::size_t n, double* g, double* e, bool wide);
bool WideLanes();

// Per owned node the mean over its elements of their Debye lengths
// 1 / sqrt(invDebyeSq), 0 for a node without elements. `pairs` lists (owned
// node position, global element) in the partition's order; `invDebyeSq` is
// indexed by global element and must hold every element named there (the
// caller brings the values of other ranks' elements).
void NodeDebyeLengths(std::span<const std::pair<int, int>> pairs, std::span<const double> invDebyeSq,
                      std::span<double> nodeDebye);

}  // namespace tarrow
