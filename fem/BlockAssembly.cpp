#include "fem/BlockAssembly.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tarrow {

ColumnSlotRow SameComponentRows(const ColumnSlotRows& rows, std::size_t t, std::size_t n, std::size_t components,
                                int node, std::size_t layout, const char* what) {
  const ColumnSlotRow row = rows[t];
  for (std::size_t k = 1; k < components; ++k) {
    const ColumnSlotRow other = rows[k * n + t];
    if (!std::equal(row.begin(), row.end(), other.begin(), other.end()))
      throw std::logic_error(std::string(what) + ": the component rows of node " + std::to_string(node) +
                             " on layout " + std::to_string(layout) + " differ");
  }
  return row;
}

// Binary searches once per pattern, none in the assemblies.
void TakeBlockSlots(AssemblySlots& slots, int layout, int components, const FieldDomain& fm) {
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const auto mc = static_cast<std::size_t>(components);
  const std::size_t entries = m.rowGradGradTerms.size();
  const auto L = static_cast<std::size_t>(layout);
  const std::uint64_t build = L < m.patternBuilds.size() ? m.patternBuilds[L] : 0;
  if (slots.Valid(build, entries * mc)) return;
  const std::vector<int>& owned = OwnedNodes(fm);
  const std::size_t n = owned.size();
  const auto N = static_cast<int>(m.meshNodeCoords.size());
  const ColumnSlotRows& rows = fm.part.columnSlots.at(L);
  if (ix.Rows() != n || rows.size() < n * mc)
    throw std::logic_error("block assembly: " + std::to_string(n) + " owned nodes, " + std::to_string(ix.Rows()) +
                           " element rows, " + std::to_string(rows.size()) + " pattern rows on layout " +
                           std::to_string(L) + " for " + std::to_string(mc) + " values per node");
  slots.entrySlot.assign(entries * mc, 0);
  slots.diagonalSlot.assign(n * mc, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const ColumnSlotRow row = SameComponentRows(rows, i, n, mc, owned[i], L, "block assembly");
    for (std::size_t k = 0; k < mc; ++k)
      slots.diagonalSlot[i * mc + k] = static_cast<std::uint32_t>(row.at(owned[i] + static_cast<int>(k) * N));
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const std::vector<int>& nodes = m.volumeElements[static_cast<std::size_t>(m.nodeElements[i][j])];
      for (std::size_t q = 0; q < ix.Nodes(pair); ++q) {
        const std::size_t e = ix.Entry(pair, q);
        for (std::size_t k = 0; k < mc; ++k)
          slots.entrySlot[e * mc + k] = static_cast<std::uint32_t>(row.at(nodes[q] + static_cast<int>(k) * N));
      }
    }
  }
  slots.patternBuild = build;
  slots.entries = entries * mc;
}

void StartBlockBuild(MatrixConfig& rec, const FieldDomain& fm) {
  if (rec.components < 1)
    throw std::logic_error("block assembly: " + std::to_string(rec.components) + " values per node");
  CSRFormat& A = rec.matrix;
  if (!A.patternMode || A.layoutIndex != rec.layout || A.unknownsPerNode != rec.components) {
    A.layoutIndex = rec.layout;
    A.unknownsPerNode = rec.components;
    A.patternMode = false;
    A.Initialize(0, false);
  }
  A.RST();
  A.rowScale.assign(A.rowValues.size(), 1.0);
  A.colScale.assign(static_cast<std::size_t>(A.rowCount) + 1, 1.0);
  const auto mc = static_cast<std::size_t>(rec.components);
  const std::size_t n = OwnedNodes(fm).size();
  const std::size_t N = fm.mesh.meshNodeCoords.size();
  rec.workA.assign(mc, std::vector<double>(n, 0.0));
  rec.workB.assign(mc, std::vector<double>(n, 0.0));
  rec.workC.assign(mc, std::vector<double>(N, 0.0));
  TakeBlockSlots(rec.blockSlots, rec.layout, rec.components, fm);
}

void FixBlockRow(MatrixConfig& rec, std::size_t t, int k) {
  const std::size_t n = rec.blockSlots.diagonalSlot.size() / static_cast<std::size_t>(rec.components);
  if (t >= n || k < 0 || k >= rec.components)
    throw std::logic_error("block assembly: fixed row of node position " + std::to_string(t) + ", component " +
                           std::to_string(k) + ", which this rank does not own");
  std::vector<double>& row = rec.matrix.rowValues[static_cast<std::size_t>(k) * n + t];
  std::fill(row.begin(), row.end(), 0.0);
  row[BlockDiagonalSlot(rec, t, k)] = 1.0;
}

DiagonalFault ScaleBlockDiagonal(MatrixConfig& rec, const FieldDomain& fm) {
  const std::vector<int>& owned = OwnedNodes(fm);
  const std::size_t n = owned.size();
  const std::size_t N = fm.mesh.meshNodeCoords.size();
  double badNode = std::numeric_limits<double>::infinity();
  double badKind = 0.0;  // 1: not finite
  for (int k = 0; k < rec.components; ++k) {
    const auto uk = static_cast<std::size_t>(k);
    std::vector<double>& A = rec.workA[uk];
    std::vector<double>& B = rec.workB[uk];
    std::vector<double>& C = rec.workC[uk];
    for (std::size_t t = 0; t < n; ++t)
      if (SplitDiagonal(rec.matrix.rowValues[uk * n + t][BlockDiagonalSlot(rec, t, k)], owned[t], badNode, badKind,
                        A[t], B[t], C[static_cast<std::size_t>(owned[t])]))
        rec.matrix.rowScale[uk * n + t] = B[t];
  }
  if (DiagonalFault fault = AgreeOnFault(fm, badNode, badKind != 0.0)) return fault;
  for (int k = 0; k < rec.components; ++k) {
    std::vector<double>& C = rec.workC[static_cast<std::size_t>(k)];
    fm.part.MinimalMerge(C);
    std::copy(C.begin(), C.end(), rec.matrix.colScale.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(k) * N));
  }
  fm.part.GetParallelStructure(rec.matrix);
  return {};
}

}  // namespace tarrow
