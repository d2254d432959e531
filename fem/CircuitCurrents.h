// What the circuit model receives before every field solve: per circuit
// boundary the mean potential of its node entries and the conduction
// current through it, sigma E.n A shared equally by the element's nodes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "linalg/FemMatrix.h"

namespace tarrow {

struct CircuitCurrentInputs {
  const FemMatrix& part;  // node layout, group
  int rank;
  const std::vector<int>& ownBoundaryElements;  // the boundary elements this rank handles
  const std::vector<std::vector<int>>& boundaryElements;  // nodes, boundary number last
  const std::vector<std::array<double, 3>>& normals;
  const std::vector<double>& areas;
  const std::vector<std::map<std::string, double>>& kinds;  // per boundary number
  const std::unordered_map<int, int>& circuitIndex;         // boundary number -> definition
  const std::vector<std::array<std::string, 7>>& definitions;
  int boundaryCount;  // entries of the result vectors
  const parvector<double>& potential;
  const std::vector<parvector<double>>& eField;
  const parvector<double>& sigma;
  std::uint64_t meshBuild = 0;
};

// Per owned circuit boundary element, resolved once per mesh set-up: where
// its nodes' values lie and which of the two sums it feeds.
struct CircuitCurrentTable {
  std::uint64_t meshBuild = ~std::uint64_t{0};
  std::size_t elementsSeen = 0;
  struct Element {
    int boundary;
    bool potential, current;
    std::array<double, 3> normal;
    double area;
    std::uint32_t first, last;  // its run of node positions
  };
  std::vector<Element> elements;
  std::vector<std::int32_t> nodeRank;
  std::vector<std::uint32_t> nodeSlot;
};

// Fills `current` (A, the boundary's total) and `meanPotential` (V, the sum
// over node entries divided by their count; 0 without one), both of
// boundaryCount entries, equal on every rank. Collective. Throws
// std::logic_error for a node the node layout holds no copy of.
void UpdateBoundaryCurrents(CircuitCurrentTable& table, const CircuitCurrentInputs& in,
                            std::vector<double>& current, std::vector<double>& meanPotential);

}  // namespace tarrow
