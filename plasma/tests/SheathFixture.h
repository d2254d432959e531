// Sheath objects for the tests: a two-species plasma handed in as the
// particle set-up would, and a driver that sets the step's inputs.
#pragma once

#include <cmath>
#include <memory>

#include "plasma/PicConstants.h"
#include "plasma/Sheath.h"

namespace tarrow::test {

// Every draw the same number.
class FixedDraw final : public DrawSource {
 public:
  explicit FixedDraw(double u) : u_(u) {}
  double Uniform() override { return u_; }

 private:
  double u_;
};

struct SheathPlasma {
  double Te = 2.0, Ti = 2.0;     // eV
  double density = 1e12;         // m^-3, both species
  double ionMassMult = 1.0;      // proton masses
  std::uint32_t budget = 2000;
  std::uint32_t interior = 19;   // cells - 1
  double wall = 0.0;             // V, surface potential
};

inline SMAX Species(double n, double TeV, int code, double massMult) {
  SMAX s(n, TeV, code);
  s.massMult = massMult;
  s.duravaMult = 1.0;
  return s;
}

// The Debye length and plasma frequency of the electrons.
inline double DebyeOf(const SheathPlasma& p) { return std::sqrt(kVacPerm * p.Te / (p.density * keDurava)); }
inline double PlasmaFrequency(const SheathPlasma& p) {
  return std::sqrt(p.density * keDurava * keDurava / (kVacPerm * keMass));
}

// A loaded kinetic object drawing from `draws`.
inline ONEDPIC KineticSheath(const SheathPlasma& p, DrawSource& draws, double dt) {
  ONEDPIC o;
  o.Draws = &draws;
  o.Species = {Species(p.density, p.Te, 1, 1.0), Species(p.density, p.Ti, 2, p.ionMassMult)};
  o.SurfaceNormal = {1.0, 0.0, 0.0};
  o.SurfaceArea = 1.0;
  o.BulkDistance = 1.0;
  o.ParticleCount = p.budget;
  o.InteriorNodeCount = p.interior;
  o.FieldSpacing = o.BulkDistance / (p.interior + 1);
  o.Kinetic = true;
  o.FirstStepLength = dt;
  o.SurfacePotential = p.wall;
  (void)o.FirstPIC();
  return o;
}

// The inputs of one particle-in-cell step.
inline void SetStep(ONEDPIC& o, const SheathPlasma& p, double dt) {
  o.StepInterval = dt;
  o.SurfacePotential = p.wall;
  o.PlasmaPotential = 0.0;
  o.IonMass = p.ionMassMult * kpMass;
  o.ElectronDensity = o.IonDensity = p.density;
  o.ElectronTemperature = p.Te / kEVPerJoule;
  o.IonTemperature = p.Ti / kEVPerJoule;
}

}  // namespace tarrow::test
