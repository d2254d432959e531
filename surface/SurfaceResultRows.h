// The rows of the surface results, one per element in mesh order, as the
// writers take them from the whole-surface solver.
#pragma once

#include <array>
#include <vector>

#include "surface/SurfacePotentials.h"
#include "surface/SurfaceTextResults.h"

namespace tarrow {

// On the control rank, where the solver's tallies are joined; a tally that
// the step did not make (past the step table) is 0.
std::vector<SurfaceResultRow> SurfaceResultRows(const SurfacePotentials& s);

// The real values of a row, in the order of the result series.
inline constexpr std::array<double SurfaceResultRow::*, 14> kRowReals{
    &SurfaceResultRow::potential, &SurfaceResultRow::field,     &SurfaceResultRow::env,
    &SurfaceResultRow::tribo,     &SurfaceResultRow::plume,     &SurfaceResultRow::transport,
    &SurfaceResultRow::bulk,      &SurfaceResultRow::photo,     &SurfaceResultRow::chassisPotential,
    &SurfaceResultRow::sey,       &SurfaceResultRow::plasma,    &SurfaceResultRow::pey,
    &SurfaceResultRow::backs,     &SurfaceResultRow::barrier};

// The rows of this rank's elements (its list of the solver's work division,
// ascending mesh positions) with the control rank's values: the tallies and
// fields are joined there only, so every rank's rows are those the control
// rank holds. Collective over the solver's group.
std::vector<SurfaceResultRow> RankResultRows(const SurfacePotentials& s);

}  // namespace tarrow
