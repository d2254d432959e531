// Row distribution of the finite-element matrices over the field-solver ranks.
#pragma once

#include <vector>

class FemMatrix;

namespace tarrow::mesh {

// Builds layout c - 1 of `m` for c values per mesh node: the owned numbering
// (value j of node v has global index j * nodeCount + v, owned position
// j * n + k for the k-th node of rankNodes[myRank]), the pattern of every
// owned row (slots in the order the row's columns are first met walking the
// elements that hold its node in table order), the exchange maps and, for
// c = 1, the neighbour ranks. No communication: every rank derives the same
// lists from the same tables. Needs m.ownerRank for every node of an element,
// m.rankNodes and m.layouts (five). Throws std::runtime_error, naming the
// node, when these are inconsistent, and when c * nodeCount reaches 2^31.
void BuildMatrixStructure(FemMatrix& m, const std::vector<std::vector<int>>& elements, int nodeCount,
                          int c, int myRank);

}  // namespace tarrow::mesh
