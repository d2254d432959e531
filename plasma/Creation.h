// Creation of macro-particles: the pair momenta shared by the refresh and
// the re-population, the emission-angle tables and MacroAdd, the one
// creation routine of the sources and the collision products.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "plasma/Directions.h"
#include "plasma/ElementLocate.h"
#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

// Mass (kg) and charge (C) of one physical particle of a species: code 1 is
// an electron, any other code proton-based.
struct SpeciesParticle {
  double mass = 0.0, charge = 0.0;
};
SpeciesParticle ParticleOf(const SMAX& s);

// Two momenta per physical particle that add up to u, each of magnitude |p|
// where |u| <= 2 |p|, turned into velocities of mass m.
void PairVelocities(const std::array<double, 3>& u, const std::array<double, 3>& p, double mass,
                    std::array<double, 3>& va, std::array<double, 3>& vb);

// A cumulative angle table: `cdf` non-decreasing, paired with `angles`.
struct AngleTable {
  std::vector<double> angles, cdf;
  // The angle at which the cumulative value is u: clamped at both ends,
  // linear between the bracketing entries.
  double Sample(double u) const;
};
// Polar angles of surface emission (density cos^2 on [0, pi/2]); entry j of
// the cumulative table holds the integral up to the previous angle.
AngleTable ThetaCDF();
// Angles of diffuse reflection (cosine law on [-pi/2, pi/2]).
AngleTable CosineCDF();

// How a fixed-energy emission chooses its velocity: along `direction`,
// isotropic in the half space of `direction`, or the polar angle of the
// emission-angle table about it.
enum class EmissionDirection { Along, HalfSpace, AngleTable };

struct MacroRequest {
  int localElement = 0;  // owned position of the element
  double durava = 0.0;   // charge of one physical particle, C
  double mass = 0.0;     // kg
  double weight = 0.0;   // physical particles per macro-particle
  double energy = 0.0;   // fixedEnergy: kinetic energy (J); else kT (J)
  int env = 0;
  int count = 0;  // below 1: the injection number
  bool fixedEnergy = false;
  std::array<double, 3> direction{};
  EmissionDirection mode = EmissionDirection::AngleTable;
  double normalField = 0.0, fieldLength = 0.0, correctionEnergy = 0.0;  // the exit correction's barrier
  std::int64_t keySerial = 0;  // first pair number of the call, for the creation keys
};

// What MacroAdd reads besides its request.
struct CreationContext {
  const PicDomain& domain;
  ParticleStore& store;
  DrawSource& draws;
  int injectionNumber = -1;
  double temperatureWidth = 0.1;
  const AngleTable* theta = nullptr;  // the emission-angle table (AngleTable mode)
  // Per species, owned position -> prescribed velocity; read once `prescribedReady`.
  const std::vector<std::unordered_map<int, std::array<double, 3>>>* prescribed = nullptr;
  bool prescribedReady = false;
  std::int64_t step = 0;
};

// The exit correction of a particle leaving a surface against the barrier
// e E L: along n = direction / |direction| the normal speed becomes
// v_n sqrt(1 - g), with g from the relativistic energy of the particle
// (E0 = m c^2), so that v_n'^2 = v_n^2 - 2 e E L / m in the slow limit;
// g >= 1 removes the normal component; a velocity without one is kept.
std::array<double, 3> ExitCorrection(const std::array<double, 3>& vel, const std::array<double, 3>& direction,
                                     double mass, double normalField, double fieldLength, double correctionEnergy);

// Appends count / 2 pairs (count below 1: the injection number) of the
// request's species in its element; returns the number of particles made.
int MacroAdd(CreationContext& c, const MacroRequest& r);

// Slot j takes the values of a new slot in every array.
void ResetSlot(ParticleStore& s, std::size_t j);
// LocateParticle: plasma/ElementLocate.h.

}  // namespace tarrow
