// The secondary-emission impacts of every rank joined on every rank: per
// boundary element, the impacts of rank 0, then rank 1, ..., each in its
// arrival order.
#pragma once

#include <span>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"

namespace tarrow {

// lists[k]: this rank's impact values of key k (energies, or weights, or
// both interleaved: any list whose entries travel together). Every rank
// passes the same keys in the same order. Collective over `comm`: one
// gather of the counts and one sum of a buffer holding each rank's values at
// its offset (adding zeros leaves every value exact; a -0.0 arrives as 0.0).
void MergeImpactLists(std::span<std::vector<double>* const> lists, WMPI_Handle comm);

}  // namespace tarrow
