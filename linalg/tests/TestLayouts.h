// Test-only layouts: every rank derives the whole partition from an owner map
// and element connectivity, as the mesh set-up would, and keeps its own view.
// Not a partitioner: the owner map is given.
#pragma once

#include <functional>
#include <vector>

#include "linalg/FemMatrix.h"

namespace testlayout {

struct Mesh {
  int nodeCount = 0;
  std::vector<std::vector<int>> elements;  // node lists
  std::vector<int> owner;                  // owning rank per node
};

// nx × ny nodes, bilinear quadrilaterals (9-point pattern).
Mesh QuadGrid(int nx, int ny);
// n × n × n nodes joined by axis-parallel edges (7-point pattern).
Mesh EdgeGrid3D(int n);

// Owner maps over `ranks` ranks.
void OwnSlabs(Mesh& mesh, int ranks);       // contiguous node ranges
void OwnRoundRobin(Mesh& mesh, int ranks);  // node mod ranks: many ghosts
void OwnAllButLast(Mesh& mesh, int ranks);  // the last rank owns nothing (ranks > 1)

// The whole world as the field solver's group: the rank globals set and a
// matrix over the world's communicator.
struct WorldGroup {
  FemMatrix m;
  WorldGroup();
};

// Group of the whole world: comm, rankCount, nodeCount, ownerRank, rankNodes,
// five (unbuilt) layouts and empty patterns.
void SetupGroup(FemMatrix& m, const Mesh& mesh, int ranks);
// Builds layout `index` with `components` values per node, and its pattern:
// row (k, n) holds every component of every node sharing an element with n.
void BuildLayout(FemMatrix& m, const Mesh& mesh, int components, int index);

// Neighbours of every node (itself included), ascending.
std::vector<std::vector<int>> Adjacency(const Mesh& mesh);

}  // namespace testlayout
