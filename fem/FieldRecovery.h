// Nodal minus-gradient of the potential (the electrostatic field) and the
// lumped Laplacian, from the weak gradient of each owned row.
#pragma once

#include <array>
#include <vector>

#include "fem/FieldAssembly.h"

namespace tarrow {

// Per owned node the integral of its basis function over the mesh (the row
// sums of the element mass integrals).
std::vector<double> NodalVolumes(const FieldDomain& fm);

// grad[0..2] = -grad(phi), grad[3] the lumped Laplacian, owned entries only
// (ghosts are not refreshed). `potential` needs current ghosts. `grad` is
// re-shaped on the node layout.
void LumpedRecovery(const FieldDomain& fm, const parvector<double>& potential, const std::vector<double>& nodalVolume,
                    std::vector<parvector<double>>& grad);

// The same with components 0-2 from the consistent mass system of `recovery`
// (built by AddMassTerms and scaled). The recovery has no fixed rows, so
// electrodes keep their field. Each solve starts from the lumped field. Logs "Starting Grad Solver 1", 2, 3. Returns
// the outcome of the worst of the three solves. Collective.
SolveOutcome ConsistentRecovery(MatrixConfig& recovery, FemMatrix& part, const FieldDomain& fm,
                                const parvector<double>& potential, const std::vector<double>& nodalVolume,
                                std::vector<parvector<double>>& grad);

}  // namespace tarrow
