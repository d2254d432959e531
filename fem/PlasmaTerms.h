// Plasma terms of the potential equation: the screening charge of the
// nonlinear model and of Boltzmann (barometric) electrons with their slopes
// dq/dphi, and the deposited charge of the implicit particle models.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "fem/FieldAssembly.h"

namespace tarrow {

// What the screening terms read of an environment species.
struct EnvironmentSpecies {
  double density = 0.0;      // m^-3
  double temperature = 0.0;  // eV
  std::uint32_t code = 0;    // 1 = electron
  double gaussCurrent = 0.0;     // specified current of its "Zeta Gauss" spectrum
  double powerLawCurrent = 0.0;  // of its "Zeta Power Law" spectrum
};

// Debye length in metres for T in eV and n in m^-3 (7.43 m at 1 eV, 1e6 m^-3),
// with the small offsets that keep an empty species finite.
double DebyeLength(double temperature, double density);

// Shared inputs: the potential and field at the owned nodes, the species and
// per species the wake-reduced density factor at every node (node layout).
struct ScreeningInputs {
  const parvector<double>& potential;
  const std::vector<parvector<double>>& eField;  // x, y, z
  const std::vector<EnvironmentSpecies>& species;
  const std::vector<parvector<double>>& wake;  // per species
};

// terms[0] = the charge density, [1], [2] its two previous values, [3] the
// slope (C/(V m^3), positive), at every owned node; ghosts refreshed. The
// terms must be shaped on the node layout. Collective.
// Nonlinear model: the species without a specified current screen with
// their Debye length, limited by the sheath-field terms.
void BuildNonlinearTerms(const FieldDomain& fm, const ScreeningInputs& in, std::array<parvector<double>, 4>& terms);

// Barometric model: Boltzmann electrons against the ion density
// I = sum of (wake factor x density) over the other species, plus the
// particle node densities `hybrid` entries 1 .. count - 1 (PIC_Hybrid).
// An electron species whose wake factor at a node is 0 adds nothing there.
void BuildBarometricTerms(const FieldDomain& fm, const ScreeningInputs& in,
                          const std::vector<parvector<double>>* hybrid, std::size_t hybridCount,
                          std::array<parvector<double>, 4>& terms);

// Deposited charge of the implicit particle models into rhs[0] (already
// sized by the caller): the first call of a run adds nothing; then the
// second accumulator on odd calls, the first on even ones, times the
// element's reduction factor, the row scale and the basis integral (CCLF
// also divides by the control volume); the fluid charge when given. `calls`
// is the call counter. Returns the particle and the fluid charge added on
// this rank (scaled).
struct ImplicitSources {
  bool ecsim = false;
  const parvector<double>& firstCharge;   // node layout
  const parvector<double>& secondCharge;  // node layout
  const parvector<double>& reduction;     // element layout
  const parvector<double>& nodeVolumes;   // mean element volume per node
  const parvector<double>& nodeFactors;   // element count per node
  const parvector<double>* fluidCharge = nullptr;  // node layout; null: no charged fluid
};
std::pair<double, double> SourceImplicit(MatrixConfig& rec, const FieldDomain& fm, int& calls, const ImplicitSources& in);

}  // namespace tarrow
