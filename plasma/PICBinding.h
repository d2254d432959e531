// The particle model's binding: the one plasma file that reads the root
// object. It fills the PicDomain view and the model from the root's records
// and calls the kernels.
#pragma once

class ReadNew;

namespace tarrow {

// The set-up (before any result file): the Maxwellian mean, the species of
// "environmentsP.dat", the per-body checks, the store and "pic_initial.dat".
// Problems go to the particle model's status.
void PicSetUp(ReadNew& rn);

// The domain and face tables of the current mesh and particle partition,
// with the boundary lists; the moment plans and node links are built again
// on their next use.
void PicBuildDomain(ReadNew& rn);

// The initial population: the domain and face tables, the targets, the
// initial element state, the first refresh and moments, the replacement lists.
void PicInitialDensity(ReadNew& rn);

// Empties the plot files the steps append to; on the control rank, once every
// set-up check has passed.
void PicEmptyPlotFiles(const ReadNew& rn);

// The angle tables, once before the first step.
void PicThetaCDF(ReadNew& rn);
void PicCosineCDF(ReadNew& rn);

}  // namespace tarrow
