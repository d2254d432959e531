// Energy and position samplers of the particle model.
#pragma once

#include <array>

#include "plasma/Directions.h"
#include "plasma/PicDomain.h"

namespace tarrow {

// A reduced energy E / kT of a Maxwellian, along x e^-x restricted to the
// band where that density is at least width / e (bounded rejection: a level,
// then at most 101 trials; the 101st candidate when all fail). `width` is
// the case's temperature width, within [0.1, 0.99].
double RandomMaxwell(double width, DrawSource& draws);

// A Gaussian beam energy (eV): candidates uniform on [E0 - w, E0 + w),
// test E exp(-((E0 - E) / w)^2), bounded rejection as above.
double RandomGauss(double width, double centre, DrawSource& draws);
// A power-law energy (eV) on [lower, upper): test E^alpha, bounded rejection.
double RandomPowerLaw(double lower, double upper, double alpha, DrawSource& draws);

// A reduced energy E / kT of an isotropic kappa distribution,
// f(v) ~ (1 + v^2 / (kappa theta^2))^-(kappa + 1) with theta^2 = (2 kappa - 3)
// kT / (kappa m), so that the mean energy is 3/2 kT at every kappa: E / kT =
// (kappa - 3/2) X / Y with X ~ Gamma(3/2), Y ~ Gamma(kappa - 1/2). Needs
// kappa > 3/2 (below it the temperature is not defined); NaN otherwise. The
// replacement and the loading sample kappa species as Maxwellian and do not
// call it.
double RandomKappa(double kappa, DrawSource& draws);

// The relativistic speed of kinetic energy E (J) for mass m (kg), capped at
// 0.995 c; 1e-6 m/s for E <= 0.
double EnergySpeed(double mass, double energy);

// A random point in volume element e: uniform in a tetrahedron (three
// draws), the trilinear map of three symmetric draws in a hexahedron, the
// wedge's point of a central and a symmetric draw; a point on or beyond a
// face plane is replaced by the element centre, as is any other element kind
// (which draws nothing).
std::array<double, 3> ElementRandom(const PicDomain& d, int e, DrawSource& draws);

// The centre of element e: the mean of its nodes.
std::array<double, 3> ElementCentre(const PicDomain& d, int e);

}  // namespace tarrow
