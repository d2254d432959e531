// Discharge-path search: which owned nodes break down after a field solve.
// A node breaks down with probability 1 - exp(-(M - L) / L) for a field
// strength M above its breakdown level L, and more easily next to a node
// already on a path (the level times the enhancement factor u, any M).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "linalg/FemMatrix.h"

namespace tarrow {

// Per owned node what the search reads, resolved once per mesh set-up so
// that the search itself does no look-up: where each neighbour's flag lies
// (rank slot and position), whether the node may break down, and its
// roughness factors (1 where it has none).
struct DischargeTable {
  std::uint64_t meshBuild = ~std::uint64_t{0};
  std::size_t nodes = 0;
  std::vector<std::uint32_t> start;  // per owned node, + 1: its run of neighbours
  std::vector<std::int32_t> flagRank;
  std::vector<std::uint32_t> flagSlot;
  std::vector<std::uint8_t> eligible;
  std::vector<double> rough1, rough2;
};

struct DischargeInputs {
  const FemMatrix& part;  // node layout, owned nodes, group
  int rank;               // own rank in the group
  const std::vector<std::vector<int>>& neighbours;  // per owned node, global numbers
  const std::vector<double>& breakdownLevel;        // per owned node, V/m
  const std::unordered_set<int>& boundaryNodes;
  const std::unordered_map<int, double>& roughFactor;
  const std::unordered_map<int, double>& roughFactor2;
  bool roughOn = false;
  bool roughSecondOn = false;
  double enhancement = 0.1;
  const std::vector<parvector<double>>& eField;  // x, y, z, node layout
  std::uint64_t meshBuild = 0;
};

// The state the search keeps within one discharge check, and the key of its
// draws over the run: node g's number in search e is CounterDraw(seed, g, e),
// so the paths do not depend on how the nodes are spread over the ranks.
struct DischargePaths {
  std::unordered_set<int> pathNodes;  // owned positions
  parvector<int> arcFlags;            // node layout: 1 on a path
  int arcCount = 0;                   // path nodes of all ranks
  DischargeTable table;
  std::uint64_t seed = 5489;  // the same on every rank
  std::uint64_t searches = 0;  // searches made so far: the event of the next
};

// Uniform draw in [0, 1) from one 64-bit output: x 2^-64, and the largest
// double below 1 where that rounds to 1.
double UnitDraw(std::mt19937_64& engine);

// (Re)builds the table when the mesh set-up changed. Throws std::logic_error
// for a neighbour the node layout holds no copy of.
void PrepareDischargeTable(DischargeTable& table, const DischargeInputs& in);

// One search: one draw per owned node keyed by its global number and the
// search, adds the nodes that break down to pathNodes and arcFlags,
// refreshes the flags' ghosts and sets arcCount to the number of path nodes
// over the group. Collective.
void FindDischargePaths(DischargePaths& paths, const DischargeInputs& in);

// Roughness factors per node from the rough boundaries: the nodes of the
// parent element of every rough boundary element, the boundary's own nodes
// taking the second factor (0 for a boundary without one) when second
// factors exist, the others the first.
struct RoughBoundaries {
  const std::vector<int>& boundaries;    // 0-based boundary numbers, one per case line
  const std::vector<double>& factors;    // first factor per line
  const std::vector<int>& secondBoundaries;  // lines that gave a second factor
  const std::vector<double>& secondFactors;
  bool secondOn = false;
};
void CollectRoughNodes(const RoughBoundaries& rough, const std::vector<std::vector<int>>& boundaryElements,
                       const std::vector<int>& boundaryParents, const std::vector<std::vector<int>>& volumeElements,
                       const std::unordered_set<int>& boundaryNodes, std::unordered_map<int, double>& factor,
                       std::unordered_map<int, double>& factor2);

// Key of `weights` chosen with probability weight / total by a draw of the
// control rank, shared over the group; the first key when the draw falls on
// a bound. `weights` must not be empty. Collective.
int WeightedChoice(const std::map<int, double>& weights, const FemMatrix& part, std::mt19937_64& engine);

}  // namespace tarrow
