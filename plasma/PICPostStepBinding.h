// The particle step's end on the root object: the surface hits of every rank
// joined for the surface-charging model, and the energy distribution output.
#pragma once

class ReadNew;

namespace tarrow {

// The hits of this step on every surface element, every rank's in rank
// order (one count exchange and one packed sum), into the model's rows
// (charges in C, kinetic energies in J) that the surface solvers read with
// the step length dt as the factor from charge to current; this rank's
// records emptied. Collective over the field-solver group when surface
// charging is on.
void PicJoinSurfaceHits(ReadNew& rn, double dt);

// On a step listed on the "EEDF_Plot" line, the weighted counts of every
// rank summed on the control rank, which appends the step's block to
// "simple_plot_eedf.dat" in the result folder. A file that cannot be written
// fails the model's status on every rank. Collective over the field-solver
// group.
void PicEedfStep(ReadNew& rn);

// One row per step in "simple_plot_pic_temp.dat" and "simple_plot_pic_dens.dat"
// (result folder): the field time, then per environment the lowest, highest
// and mean (over all mesh elements) element temperature in eV and density.
// Collective over the field-solver group.
void PicSummaryRows(ReadNew& rn);

}  // namespace tarrow
