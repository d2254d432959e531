// Cross-sections and Maxwellian rate coefficients of the scattering
// processes: by integration over a process's table, or interpolated in the
// tables RatePreProcess builds once on a uniform temperature grid. Every
// coefficient is <sigma v> times the square root of the reduced mass (kg);
// callers divide by it. Temperatures are temperatures (kT), never the mean
// energy of the population (1.5 kT for a Maxwellian).
#pragma once

#include <array>
#include <iosfwd>

#include "plasma/Rates.h"

namespace tarrow {

// Cross-section (m^2) of particle process (s, k) at `energyEV`, held at the
// table's ends; a Coulomb process returns its negative marker.
double ScatterInterp(const Rates& r, int s, int k, double energyEV);
// Sets picRateBounds from picRateValues: each table's largest value with a
// margin far above the interpolation's rounding.
void BoundCrossSections(Rates& r);
// By integration, at a temperature in kelvin.
double ScatterInterpNewP(const Rates& r, int s, int k, double temperatureK);
double ScatterInterpNewF(const Rates& r, int s, int k, double temperatureK);
// From the pre-processed tables, at a temperature in eV.
double ScatterInterpPreProcessP(const Rates& r, int s, int k, double temperatureEV);
double ScatterInterpPreProcessF(const Rates& r, int s, int k, double temperatureEV);
// The two Coulomb terms of particle process (s, k) at a temperature in eV;
// (0, 0) for a process without a Coulomb table.
std::array<double, 2> RutherfordInterpP(const Rates& r, int s, int k, double temperatureEV);
std::array<double, 2> RutherfordInterpPreProcessP(const Rates& r, int s, int k, double temperatureEV);

// Tabulates every process on `points` grid temperatures from 0.01 to 100 eV
// (points checked by CheckRatePointCount); F fluid species.
void RatePreProcess(Rates& r, std::size_t F, int points, std::ostream& log);

}  // namespace tarrow
