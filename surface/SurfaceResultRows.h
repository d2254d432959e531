// The rows of the surface results, one per element in mesh order, as the
// writers take them from the whole-surface solver.
#pragma once

#include <vector>

#include "surface/SurfacePotentials.h"
#include "surface/SurfaceTextResults.h"

namespace tarrow {

// On the control rank, where the solver's tallies are joined; a tally that
// the step did not make (past the step table) is 0.
std::vector<SurfaceResultRow> SurfaceResultRows(const SurfacePotentials& s);

}  // namespace tarrow
