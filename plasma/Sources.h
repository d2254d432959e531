// The rules the particle sources share: how many macro-particles a source
// of relative size t makes in an element of c particles, how far a sink may
// thin an element, the open-surface wall loss, and the secondary electrons
// of a face's impacts.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "surface/SurfacePotentials.h"

namespace tarrow {

// Particles made for a source t times the element's density in an element
// of c particles: max(2, floor(c t)), made even, and 10 when c is below it
// and it exceeds 10.
int SourceParticleCount(std::size_t c, double t);

// The weight factor of a sink of relative size r < 0: never more than 99 %
// removed in one call.
double SinkWeightFactor(double r);

// The density loss rate (m^-3 s^-1) of an element of volume V through an
// open face of `area` with probability a: the one-sided thermal flux
// n sqrt(kT / (2 pi m)) of its density n and energy kT (J).
double OpenSurfaceLoss(double area, double a, double n, double kT, double mass, double volume);

// The weight (physical particles) a density surface adds to an element of
// volume V at density n for the target d: d V where the target is fixed (the
// move takes out the particles there), the deficit (d - n) V where it
// exceeds 1e-6 d, else none.
double DensitySurfaceWeight(bool fixed, double d, double n, double V);

// What the density surfaces keep between calls, per species: the fixed
// targets (m^-3, by owned position; negative none), the velocity given on a
// surface's line for the particles made there (by owned position), and per
// element whether the move takes out the particles that reach it.
struct DensitySurfaceState {
  std::vector<std::vector<double>> target;
  std::vector<std::unordered_map<int, std::array<double, 3>>> velocity;
  std::vector<std::vector<char>> bound;
  bool velocityOn = true;  // the first completed call stores the lines' velocities
};

// The yield laws of a face's material: secondaries per impacting electron
// and per impacting ion at an energy in keV.
struct YieldLaws {
  YieldLaw electron = nullptr, ion = nullptr;
  PROPERTY* material = nullptr;
};

// Secondary electrons of one face in a sub-step: per impact j, the yield at
// |E_j| / 1000 keV (E_j in eV, negative for a negatively charged impactor:
// the electron law) times its weight w_j, each impact's yield held to 1000,
// times the potential barrier exp(-phi / 2) of a positive face potential phi
// (V). Below 1e-6 the face emits nothing.
double SecondaryElectrons(std::span<const double> energies, std::span<const double> weights, const YieldLaws& laws,
                          double phi);

}  // namespace tarrow
