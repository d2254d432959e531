// The nodal curl of a vector field given at the nodes: on every
// sub-tetrahedron of this rank's elements the constant curl of the linear
// interpolant, spread over its vertices. A node's value is the mean over the
// sub-tetrahedra that have it as a vertex (on tetrahedra: the mean of the
// element curls), once the ranks' parts are summed into the node's owner.
#pragma once

#include <array>
#include <span>

#include "mesh/SubTetrahedra.h"

namespace tarrow {

// Adds 1 per sub-tetrahedron of `table` to each of its vertices' slots
// (nodeSlot[global node]); summed over the ranks, the curl's divisor.
void CountSubTetVertices(const SubTetTable& table, std::span<const int> nodeSlot, std::span<double> count);

// Adds each sub-tetrahedron's curl of F to its vertices' slots of `curl`
// (not divided): this rank's part, to be summed into the owners and divided
// by the summed vertex count.
void AddSubTetCurls(const SubTetTable& table, std::span<const int> nodeSlot,
                    const std::array<std::span<const double>, 3>& F, const std::array<std::span<double>, 3>& curl);

// The leapfrog's pair of curls. A node's value is the sum below over the
// sub-tetrahedra around it (this rank's part; summed into the owners) over
// the node's lumped volume M = sum V / 4 (`AddSubTetVolumes`). The strong
// curl adds V / 4 times the sub-tetrahedron's curl of F; the weak curl adds
// V mean(F) x grad(lambda_n), the integral of lambda_n curl F by parts
// without its boundary term. The two are adjoint in the lumped inner product,
// so a leapfrog that takes one for Ampere and the other for Faraday keeps
// eps0 |E|^2 + |B|^2 / mu0 bounded on any mesh; the plain mean of element
// curls is not, and lets rough modes grow at about c / h.
void AddSubTetVolumes(const SubTetTable& table, std::span<const int> nodeSlot, std::span<double> volume);
void AddStrongCurls(const SubTetTable& table, std::span<const int> nodeSlot,
                    const std::array<std::span<const double>, 3>& F, const std::array<std::span<double>, 3>& curl);
void AddWeakCurls(const SubTetTable& table, std::span<const int> nodeSlot,
                  const std::array<std::span<const double>, 3>& F, const std::array<std::span<double>, 3>& curl);

}  // namespace tarrow
