// The energy distribution of the particles at the end of a particle step:
// weighted counts per energy bin, and the text block each listed step appends.
#pragma once

#include <ostream>
#include <span>

namespace tarrow {

struct EedfRange {
  double low = 0.0;   // eV
  double high = 0.0;  // eV
  int bins = 0;
  bool sound() const { return bins > 0 && high > low; }
};

// The bin of a kinetic energy in eV, -1 outside [low, high]; an energy equal
// to `high` falls in the last bin.
int EedfBin(double energyEv, const EedfRange& r);

// Kinetic energy in eV from the speed squared, in a form that keeps its
// digits at speeds far below light's.
double KineticEnergyEv(double mass, double speedSq);

struct EedfParticles {
  std::span<const int> alive, element;
  std::span<const double> vx, vy, vz, mass, weight, speedFactor;
  int first = 0, count = 0;  // slots [first, count)
};

// Adds weight x speed factor of every live particle inside the mesh to its
// bin in `h` (r.bins values); every environment counts.
void TallyEedf(const EedfParticles& p, const EedfRange& r, std::span<double> h);

// The block of one step: a banner, the time, then per bin its lower edge and
// its count, and an empty line.
void WriteEedfBlock(std::ostream& out, double time, const EedfRange& r, std::span<const double> h);

}  // namespace tarrow
