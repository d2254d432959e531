// Step totals of the plasma: energy, momentum, number and charge from the
// element moments and from the particles (this rank's share; the caller sums
// over the ranks), the model's energy balance and the lines of
// "energy_tracking.dat".
#pragma once

#include <array>
#include <ostream>
#include <span>
#include <string>

#include "plasma/ElementMoments.h"
#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"

namespace tarrow {

struct PlasmaTotals {
  double energy = 0.0, momentumX = 0.0, momentumY = 0.0, momentumZ = 0.0, number = 0.0, charge = 0.0;
  std::array<double, 6> Values() const { return {energy, momentumX, momentumY, momentumZ, number, charge}; }
};

// From the species tables (s + 1) times the element volumes; the charge once
// per element.
PlasmaTotals TotalsByElements(const PicDomain& d, const ElementMoments& m);

// From the live particles in an element: a particle that migration sent
// away is dead here but still names its element, and would count twice.
PlasmaTotals TotalsByParticles(const ParticleStore& s);

// The log block of both totals (summed over the ranks) and the source tallies.
std::string ConservationLog(const PlasmaTotals& elements, const PlasmaTotals& particles);

// The energy balance of the electrostatic models.
struct EnergyBalance {
  double charge = 0.0, mass = 0.0, kinetic = 0.0, field = 0.0;
};
// This rank's live particles: charge, mass and (1/2) f M v^2.
EnergyBalance ParticleEnergy(const ParticleStore& s);
// (eps0 / 2) |E|^2 V_n over this rank's owned node values.
double FieldEnergy(const std::array<std::span<const double>, 3>& E, std::span<const double> controlVolume);

// "energy_tracking.dat": the reference is the first call's total; a line of
// time, total, field and kinetic energy in eV and the change in per cent.
struct EnergyTracking {
  bool first = true;
  double reference = 0.0;
  static std::string Header() { return "Time Total Field Kinetic %-Change\n"; }
  // The line for this step (fixes the reference on the first call).
  std::string Line(double time, const EnergyBalance& b);
};

// The charge check of the leapfrog model over this rank's owned nodes, from
// the sub-step's node charges Q and Q_old (charges, no volume factor), the
// flux divergence F of the deposited current and the field's divergence
// term before and after its Ampere half (D, D_old, per volume V), and the
// charge S the walls injected in the sub-step (may be empty: none). With
// dQ = Q - Q_old - S, the charge that moved:
// grid = sum Q; continuity = sum (dQ / dt + F)^2;
// gauss = sum d^2 with d = dQ / eps0 - (D - D_old) V. The caller sums
// over the ranks and takes the roots of the means over every owned node.
// A particle the walls collect leaves before the deposit: it is in neither
// Q nor Q_old.
struct ChargeSums {
  double grid = 0.0, continuity = 0.0, gauss = 0.0, nodes = 0.0;
};
struct ChargeInputs {
  std::span<const double> charge, chargeOld, flux, divergence, divergenceOld, volume;
  std::span<const double> injected = {};
};
// `bad` gets "bad check a b" for every node whose |d| exceeds 1e-6.
ChargeSums LeapfrogChargeSums(const ChargeInputs& in, double dt, std::ostream& bad);

// "energy_tracking.dat" of the leapfrog model: the reference is the first
// call's particle charge; a line of time, the reference, the grid charge,
// the continuity and Gauss residuals (root mean squares over the nodes), the
// particle charge and its change in per cent.
struct ChargeTracking {
  bool first = true;
  double reference = 0.0;
  static std::string Header() { return "Time Total Grid Continuity Gauss Particles %-Change\n"; }
  std::string Line(double time, double particles, double grid, double continuity, double gauss);
};

}  // namespace tarrow
