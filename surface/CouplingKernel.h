// The potential and field coefficients of one element pair in one pass: the
// integrals of FemMatrix::ElemCij and FemMatrix::ElemFij (the inner integral
// of each line in closed form, Simpson's rule on 11 lines), sharing the line
// set-up and the square roots that both need, with one logarithm of the
// quotient and one division a line where those take two logarithms and
// three divisions. The values agree with theirs to rounding.
#pragma once

#include "linalg/FemMatrix.h"

namespace tarrow {

// Both coefficients of the triangle argument [P, V1, V2, V3, n].
void PairCoefficients(const FemMatrix::TriangleArg& a, double& C, double& F);

}  // namespace tarrow
