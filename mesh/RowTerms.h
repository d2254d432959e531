// Addressing of the per-owned-node element integrals: row i (owned node i,
// in rankNodes order), element j around it (nodeElements[i][j]), local node
// k of that element. The tables are flat in [i][j][k] order: a pair (i, j)
// holds one value per element, an entry (i, j, k) one per element node.
#pragma once

#include <cstdint>
#include <vector>

struct RowTermIndex {
  std::vector<std::uint64_t> rowStart;   // per row its first pair, and the pair count last
  std::vector<std::uint64_t> pairStart;  // per pair its first entry, and the entry count last

  std::size_t Rows() const { return rowStart.empty() ? 0 : rowStart.size() - 1; }
  std::size_t Elements(std::size_t i) const { return rowStart[i + 1] - rowStart[i]; }
  std::size_t Pair(std::size_t i, std::size_t j) const { return rowStart[i] + j; }
  std::size_t Nodes(std::size_t pair) const { return pairStart[pair + 1] - pairStart[pair]; }
  std::size_t Entry(std::size_t pair, std::size_t k) const { return pairStart[pair] + k; }
  std::size_t Entry(std::size_t i, std::size_t j, std::size_t k) const { return pairStart[Pair(i, j)] + k; }
};
