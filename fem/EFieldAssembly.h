// The implicit electric-field system of the ECSim particle model: the new
// nodal field couples to itself through the mover's mass matrices M, and the
// right-hand side holds the old field, the deposited current J and the
// old-field part of that response,
//   (I + dt/(2 eps0) V^-1 M) E_new = E_old - dt/(eps0 V) J - dt/(2 eps0) V^-1 M E_old,
// V the control volume a*b/4 of a node (mean element volume a, element count b).
// Assembled at every solve, since J, M and E_old change with every step.
#pragma once

#include <array>
#include <vector>

#include "fem/BlockAssembly.h"
#include "fem/TensorMoments.h"

namespace tarrow {

struct EFieldInputs {
  double dt = 0.0;
  const parvector<double>& nodeVolumes;             // mean element volume a of each node
  const parvector<double>& nodeFactors;             // element count b of each node
  const std::vector<parvector<double>>& current;    // J: x, y, z per owned node
  const std::vector<parvector<double>>& eFieldOld;  // x, y, z; ghosts current
  // Scalar mass coupling of an element's node pair (row position x nodes
  // per element + column position), element layout.
  const std::vector<parvector<double>>& moments;
  bool diagnostic = false;  // "Diagnostic": no fixed rows
};

// Plain form: one scalar matrix for the three components (m = 1, node layout),
// fixed rows of boundaryNodes/boundaryIndex unless diagnostic, diagonal
// scaling. rhs becomes three vectors of n entries. Collective.
DiagonalFault BuildEFieldPlain(MatrixConfig& rec, const FieldDomain& fm, const EFieldInputs& in);

// Smoothing forms: rhsMatrix = S, the smoothing matrix, matrix = dt/(2 eps0) M
// without identity, fixed rows or scaling (the two-matrix solve adds them);
// previous[k] = the unsmoothed source, rhs[k] = (4/(a b)) S previous[k] + E_mover_old[k].
struct SmoothingInputs {
  const parvector<double>& spacing;      // nodal smoothing length h
  const parvector<double>& debyeLength;  // nodal plasma length mu
  const std::vector<parvector<double>>& eFieldMoverOld;
  double factorA = 1.0;
  double factorB = 1.0;
  double meanRowLength = 1.0;  // L of kernel 2
};

// Kernel 1: S(t,t) = o_t, S(t,g) = sum over shared elements of
// (2 - o_t - o_g) D(t,g) / 2, with o = exp(-h / max(B h, A mu)) and
// D = exp(-d / max(B (h_t + h_g) / 2, A (mu_t + mu_g) / 2)), d the node
// distance; then S / (largest row sum over all ranks).
// Kernel 2: S(t,t) = (2 + elements of t) / L, S(t,g) = shared elements / L.
// `kernel` is 1 or 2. Collective.
void BuildEFieldSmoothing(MatrixConfig& rec, const FieldDomain& fm, const EFieldInputs& in, const SmoothingInputs& sm,
                          int kernel);

// Tensor form (E-field background): three values per node on the record's
// layout, the 3 x 3 couplings of `moments`; every fixed node gets identity
// rows in all three components (unless diagnostic). Unscaled. Collective.
void BuildEFieldTensor(MatrixConfig& rec, const FieldDomain& fm, const EFieldInputs& in, const TensorMoments& moments);

}  // namespace tarrow
