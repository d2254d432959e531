// Nodal partition of a mesh of simplices (tetrahedra or triangles) into P
// parts, computed in this process by the METIS library: no file, no shell.
// The options are fixed (library defaults, fixed seed), so the result depends
// only on the cells, the node count and P; every rank of a group that calls it
// on the same input gets the same parts.
#pragma once

#include <string>
#include <vector>

namespace tarrow::platform {

struct MeshPartition {
  bool ok = false;
  std::string error;            // why not ok: names the numbers that are wrong
  std::vector<int> nodeParts;   // one part in 0 .. P-1 per node
  std::vector<int> cellParts;   // one part per cell
};

// cellNodes holds nodesPerCell (3 or 4) node numbers in 0 .. nodeCount-1 per
// cell, back to back. With P = 1 or no cell every part is 0 and METIS is not
// called (it fails on a single part). Input that METIS cannot take (a node
// out of range, P < 1, counts beyond its 32-bit indices) and any part it
// returns outside 0 .. P-1 give ok = false and empty tables.
MeshPartition PartitionMeshNodal(const std::vector<int>& cellNodes, int nodesPerCell, int nodeCount, int parts);

}  // namespace tarrow::platform
