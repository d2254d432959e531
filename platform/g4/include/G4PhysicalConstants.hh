// Physical constants with the values of the toolkit's 11.0 release, in its
// internal units; global names as in the toolkit.
#pragma once

#include "G4SystemOfUnits.hh"

namespace g4units {
static constexpr double Avogadro = 6.02214076e+23 / mole;
static constexpr double c_light = 2.99792458e+8 * m / s;
static constexpr double c_squared = c_light * c_light;
static constexpr double h_Planck = 6.62607015e-34 * joule * s;
static constexpr double hbar_Planck = h_Planck / twopi;
static constexpr double hbarc = hbar_Planck * c_light;
static constexpr double hbarc_squared = hbarc * hbarc;
static constexpr double electron_charge = -eplus;
static constexpr double e_squared = eplus * eplus;
static constexpr double electron_mass_c2 = 0.510998910 * MeV;
static constexpr double proton_mass_c2 = 938.272013 * MeV;
static constexpr double neutron_mass_c2 = 939.56536 * MeV;
static constexpr double amu_c2 = 931.494028 * MeV;
static constexpr double amu = amu_c2 / c_squared;
static constexpr double mu0 = 4 * pi * 1.e-7 * henry / m;
static constexpr double epsilon0 = 1. / (c_squared * mu0);
static constexpr double elm_coupling = e_squared / (4 * pi * epsilon0);
static constexpr double fine_structure_const = elm_coupling / hbarc;
static constexpr double classic_electr_radius = elm_coupling / electron_mass_c2;
static constexpr double electron_Compton_length = hbarc / electron_mass_c2;
static constexpr double Bohr_radius = electron_Compton_length / fine_structure_const;
static constexpr double alpha_rcl2 = fine_structure_const * classic_electr_radius * classic_electr_radius;
static constexpr double twopi_mc2_rcl2 = twopi * electron_mass_c2 * classic_electr_radius * classic_electr_radius;
static constexpr double Bohr_magneton = (eplus * hbarc * c_light) / (2 * electron_mass_c2);
static constexpr double nuclear_magneton = (eplus * hbarc * c_light) / (2 * proton_mass_c2);
static constexpr double k_Boltzmann = 8.617333e-11 * MeV / kelvin;
static constexpr double STP_Temperature = 273.15 * kelvin;
static constexpr double STP_Pressure = 1. * atmosphere;
static constexpr double kGasThreshold = 10. * mg / cm3;
static constexpr double universe_mean_density = 1.e-25 * g / cm3;
}  // namespace g4units

