// Gathering a node-layout vector into its full-length array on the control
// rank, in global node order, for the result writers and the plots.
#pragma once

#include <vector>

#include "linalg/FemMatrix.h"

namespace tarrow {

// Every rank places its owned values at their global node numbers in a zero
// buffer of `nodes` doubles and the buffers are summed into v.fullValues on
// the control rank, which is first emptied and refilled with zeros; the
// other ranks' fullValues are not touched. `buffer` is reused between calls.
// Collective over part.comm.
void GatherToControl(const FemMatrix& part, parvector<double>& v, std::size_t nodes, std::vector<double>& buffer);

}  // namespace tarrow
