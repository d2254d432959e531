// Systems with m values per node (the coupled electric-field and the A-V
// records): local row k*n + t holds value k of owned node t, global column
// g + k*N value k of mesh node g. Every component row of one node lists the
// same columns in the same slots, so one slot per (entry, component) serves
// all m rows of the node.
#pragma once

#include <cstddef>

#include "fem/FieldAssembly.h"

namespace tarrow {

// Shapes `matrix` on the record's layout with `components` values per node,
// zero values and unit scales; workA/workB become m vectors of n zeros and
// workC m vectors of N zeros; (re)takes blockSlots when the pattern changed.
void StartBlockBuild(MatrixConfig& rec, const FieldDomain& fm);

// Takes `slots` for `components` values per node on layout `layout`: per
// element-node entry and component the slot of its column, and per row node
// those of its own columns; nothing when the pattern has not changed since.
void TakeBlockSlots(AssemblySlots& slots, int layout, int components, const FieldDomain& fm);

// Row t of `rows` (owned position t of n, mesh node `node`), checked to list
// the same columns in the same slots as its rows k n + t of the other
// components; `what` names the caller in the std::logic_error otherwise.
ColumnSlotRow SameComponentRows(const ColumnSlotRows& rows, std::size_t t, std::size_t n, std::size_t components,
                                int node, std::size_t layout, const char* what);

// The slot of column (node of `entry`, component k) in each row of the
// entry's row node, and of (row node, k) itself.
inline std::uint32_t BlockSlot(const MatrixConfig& rec, std::size_t entry, int k) {
  return rec.blockSlots.entrySlot[entry * static_cast<std::size_t>(rec.components) + static_cast<std::size_t>(k)];
}
inline std::uint32_t BlockDiagonalSlot(const MatrixConfig& rec, std::size_t t, int k) {
  return rec.blockSlots.diagonalSlot[t * static_cast<std::size_t>(rec.components) + static_cast<std::size_t>(k)];
}

// Row k*n + t becomes an identity row: all values 0, 1 at (own node, k).
void FixBlockRow(MatrixConfig& rec, std::size_t t, int k);

// Symmetric diagonal scaling of every component block: workA[k], workB[k],
// workC[k] and the matrix's row and column scales, so that every scaled
// diagonal is 1; then the product lists. Collective. On a fault nothing is
// refreshed.
DiagonalFault ScaleBlockDiagonal(MatrixConfig& rec, const FieldDomain& fm);

}  // namespace tarrow
