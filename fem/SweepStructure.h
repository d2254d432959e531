// The structure step of the verification sweeps: a reduced mesh set-up for
// the triangle meshes, on layout 0 only.
#pragma once

#include <string>

#include "platform/mpi_wrapper/wmpi.h"

class ReadNew;

namespace tarrow::sweeps {

// Partitions the triangles just read over the group of `rn` (rn.comm,
// rn.rankCount; parts are world ranks 0 to rankCount - 1, `me` this one) in
// this process, without files, then rebuilds from scratch: node and element
// ownership, layout 0 complete (owned numbering, the pattern rows in the
// order the mesh set-up gives them, exchange maps and ghosts), the elements
// and neighbours around each owned node, meanRowLength, ownedCells, and the
// constraint lists of the case's boundaries. Collective over rn.comm; every
// rank must call it on the same mesh. Returns "" or the problem; on a problem
// the tables are not to be used.
std::string BuildSweepStructure(ReadNew& rn, int me);

}  // namespace tarrow::sweeps
