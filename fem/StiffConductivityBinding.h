// The advice of a potential solve that missed its tolerance because a
// conductivity makes its matrix too stiff.
#pragma once

#include <string>

#include "fem/FieldAssembly.h"
#include "fem/FieldDomain.h"

class ReadNew;

namespace tarrow {

// Above this sigma dt over the smallest permittivity of the mesh the
// potential matrix is too stiff for the iterative solve in double precision
// (found with BiCGStab(2) and GMRES on a 1 mm coating: 4e2 needs some
// thousand iterations, 1e4 and up stagnate at relative residuals 1e-5 to 1e-3).
inline constexpr double kStiffConductivity = 1e3;
// The advised sigma dt over that permittivity: solves with the default
// iteration limit, and the charge still relaxes within a fortieth of the step.
inline constexpr double kRelaxedConductivity = 40.0;

// Empty, or the cause and what to change: the conductivity, its material and
// line (a coating of "materials_defined.dat" or a "Material" line of
// durava.call), its relaxation time against the step and the conductivity
// that solves. The same text on every field rank. Collective over them.
std::string StiffConductivity(const ReadNew& rn, const FieldDomain& fm, const PotentialMaterial& mat);

}  // namespace tarrow
