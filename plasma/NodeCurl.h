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

}  // namespace tarrow
