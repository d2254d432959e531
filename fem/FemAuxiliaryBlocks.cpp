// The A-J operator and its sub-structure blocks: the stiffness weighted by
// conductivity and permittivity, the extended numbering of this rank, blocks
// of about 50 owned rows from a nodal partition of the rank's own cells, and
// each block's dense matrix with its inverse. Everything but the stiffness's
// input vectors is local to the rank: ranks that need blocks and ranks that
// do not never wait for each other.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "fem/FemAuxiliary.h"
#include "mesh/GeometryRecord.h"
#include "platform/partition/MeshPartition.h"

namespace tarrow {

namespace {

// The block count is the owned row count divided by this and rounded up: 50 rows give one block,
// 51 give two and 120 give three. It is a target for the partition, not a limit on how many rows
// one block may receive.
constexpr int kBlockRows = 50;

// The slot of `column` in owned row p of the layout's pattern.
std::size_t SlotOf(const ColumnSlotRows& rows, std::size_t p, int column, int rowNode) {
  const ColumnSlotRow row = rows.at(p);
  const ColumnSlot* it = row.find(column);
  if (it == row.end())
    throw std::logic_error("A-J operator: node " + std::to_string(column) + " has no slot in the row of node " +
                           std::to_string(rowNode));
  return static_cast<std::size_t>(it->second);
}

// Accepts A only if it is in pattern mode with one unknown per node and its layout index is valid
// in both the layouts and the column slots. The callers then index columnSlots with that number
// unchecked, so this call has to come first. AddAJTerms makes it for the checks alone and drops
// the result.
const init_parvector& LayoutOf(const FemMatrix& part, const CSRFormat& A) {
  if (!A.patternMode || A.unknownsPerNode != 1 || A.layoutIndex < 0 ||
      static_cast<std::size_t>(A.layoutIndex) >= part.layouts.size() ||
      static_cast<std::size_t>(A.layoutIndex) >= part.columnSlots.size())
    throw std::logic_error("A-J operator: the matrix is not shaped on a one-value layout of the pattern (layout " +
                           std::to_string(A.layoutIndex) + ")");
  return part.layouts[static_cast<std::size_t>(A.layoutIndex)];
}

}  // namespace

// Adds the weighted stiffness to whatever A already holds, since nothing here clears the values
// first. Rows are written by owned position and columns through the slot table of A's layout. The
// fixed nodes come last and end with a one on their diagonal.
void AddAJTerms(CSRFormat& A, const FieldDomain& fm, const PotentialMaterial& mat, const FixedNodes& fixed) {
  LayoutOf(fm.part, A);
  const FieldTables& m = fm.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const std::vector<int>& owned = OwnedNodes(fm);
  const std::size_t n = owned.size();
  const ColumnSlotRows& rows = fm.part.columnSlots[static_cast<std::size_t>(A.layoutIndex)];
  // One owned position i indexes the element rows, the matrix rows and nodeElements alike, so the
  // first two must match the owned count exactly, while nodeElements may be longer.
  if (ix.Rows() != n || A.rowValues.size() != n || m.nodeElements.size() < n)
    throw std::logic_error("A-J operator: " + std::to_string(n) + " owned nodes, " + std::to_string(ix.Rows()) +
                           " element rows and " + std::to_string(A.rowValues.size()) + " matrix rows");
  const double* w = OwnedValues(mat.sigmaAux, fm, n, "the conductivity weight");
  const double* sn = OwnedValues(mat.sigma, fm, n, "the nodal conductivity");
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double>& row = A.rowValues[i];
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      // Element values are looked up by owner rank and slot within that rank's part of the vector,
      // so the vectors must hold current values for elements of other ranks before this runs.
      const auto owner = static_cast<std::size_t>(m.rowElementOwners[pair]);
      const auto at = static_cast<std::size_t>(m.rowElementSlots[pair]);
      // The weight blends the element's conductivity with the node's: 0 takes the element value
      // and 1 the nodal one. With w = 0.25, an element value of 4 and a nodal value of 8, c is
      // 0.75 * 4 + 0.25 * 8 = 5.
      double c = (1.0 - w[i]) * mat.elementSigma.slots[owner][at] + w[i] * sn[i];
      // Scaling touches only conductivities below 1, and the cap then bounds the scaled value. A c
      // of 1 or more passes through unchanged.
      if (mat.conductiveScaling && c < 1.0) c = std::min(kScaledSigmaCap, c * mat.subStepRatio);
      const double coefficient = c * mat.dt + mat.elementPermittivity.slots[owner][at];
      const std::vector<int>& nodes = m.volumeElements.at(static_cast<std::size_t>(m.nodeElements[i][j]));
      const PairGradGrad G = gradGrad.Pair(pair);
      // Position q selects both the element node and its gradient trace, so the two must keep the
      // same order. The sum accumulates because neighbouring elements share node pairs.
      for (std::size_t q = 0; q < ix.Nodes(pair); ++q)
        row.at(SlotOf(rows, i, nodes[q], owned[i])) += coefficient * G.Trace(q);
    }
  }
  if (fixed.count > fixed.nodes.size() || fixed.count > fixed.rows.size())
    throw std::logic_error("A-J operator: " + std::to_string(fixed.count) + " fixed nodes, but the lists hold " +
                           std::to_string(fixed.nodes.size()) + " nodes and " + std::to_string(fixed.rows.size()) +
                           " rows");
  // The fixed rows must follow the assembly, or element terms would be added on top of the one on
  // the diagonal. Only the first count entries of the lists are used.
  for (std::size_t b = 0; b < fixed.count; ++b) {
    const int node = fixed.nodes[b], p = fixed.rows[b];
    if (p < 0 || static_cast<std::size_t>(p) >= n || owned[static_cast<std::size_t>(p)] != node)
      throw std::logic_error("A-J operator: fixed node " + std::to_string(node) + " is not owned at position " +
                             std::to_string(p));
    // RST takes the global node number, while rowValues takes the owned position p. The check
    // above ties the two together, so both statements touch the same row.
    A.RST(node);
    A.rowValues[static_cast<std::size_t>(p)][SlotOf(rows, static_cast<std::size_t>(p), node, node)] = 1.0;
  }
}

// Numbers the owned nodes 0 to n - 1 in owned order and the other nodes of their elements from n
// on, in the order first met. With owned nodes 7 and 9 and elements that bring in 12 and then 4,
// the indices are 7 to 0, 9 to 1, 12 to 2 and 4 to 3. An extended index below n is therefore also
// an owned position.
void ExtendedNumbering(const FieldDomain& fm, IndexTable& extendedIndex, IndexTable& extendedNode) {
  // Entries of an earlier partition would alias this one's owned positions.
  extendedIndex.clear();
  extendedNode.clear();
  const FieldTables& m = fm.mesh;
  const std::vector<int>& owned = OwnedNodes(fm);
  std::uint64_t next = owned.size();
  for (std::size_t k = 0; k < owned.size(); ++k) {
    const auto g = static_cast<std::uint64_t>(owned[k]);
    extendedIndex[g] = k;
    extendedNode[k] = g;
  }
  for (std::size_t k = 0; k < owned.size() && k < m.nodeElements.size(); ++k)
    for (int e : m.nodeElements[k]) {
      const std::vector<int>& row = m.volumeElements.at(static_cast<std::size_t>(e));
      // The last entry of an element record is not taken as a node, so a record of five entries
      // yields four nodes.
      for (std::size_t q = 0; q + 1 < row.size(); ++q) {
        const int x = row[q];
        if (TableOwner(fm.part.ownerRank, x) == fm.rank) continue;
        // The counter moves only when the node is new, which keeps the indices free of gaps.
        // SubStructureBlocks relies on this when it looks up every index from 0 to the table size.
        if (extendedIndex.emplace(static_cast<std::uint64_t>(x), next).second) extendedNode[next++] = static_cast<std::uint64_t>(x);
      }
    }
}

// Translates the cells to extended indices, partitions all extended nodes into B parts and keeps
// only the nodes this rank owns. With the tables of ExtendedNumbering, the indices stored are the
// owned positions BuildAJBlocks expects. Rows are appended, so the lists must arrive empty.
void SubStructureBlocks(const std::vector<std::array<int, 4>>& cells, const IndexTable& extendedIndex,
                        const IndexTable& extendedNode, const FemMatrix& part, int rank, int B,
                        std::vector<std::vector<int>>& blockRows) {
  // A single block needs no partition; BuildAJBlocks fills it directly and asks for a partition
  // only from two blocks up.
  if (B < 2 || blockRows.size() != static_cast<std::size_t>(B))
    throw std::logic_error("sub-structure blocks: " + std::to_string(B) + " blocks asked for " +
                           std::to_string(blockRows.size()) + " block lists");
  std::vector<int> cellNodes;
  cellNodes.reserve(cells.size() * 4);
  for (std::size_t t = 0; t < cells.size(); ++t)
    for (int x : cells[t]) {
      const auto it = extendedIndex.find(static_cast<std::uint64_t>(x));
      if (it == extendedIndex.end())
        throw std::logic_error("sub-structure blocks: node " + std::to_string(x) + " of owned cell " +
                               std::to_string(t) + " has no extended index");
      cellNodes.push_back(static_cast<int>(it->second));
    }
  const auto nodes = static_cast<int>(extendedNode.size());
  const platform::MeshPartition parts = platform::PartitionMeshNodal(cellNodes, 4, nodes, B);
  if (!parts.ok) throw std::runtime_error("sub-structure blocks: the partition failed: " + parts.error);
  // Going up through the indices leaves each block's rows in ascending order. Nodes of other ranks
  // influence the partition but enter no block.
  for (int i = 0; i < nodes; ++i) {
    const auto node = extendedNode.find(static_cast<std::uint64_t>(i));
    if (node == extendedNode.end())
      throw std::logic_error("sub-structure blocks: extended index " + std::to_string(i) + " names no node");
    if (TableOwner(part.ownerRank, static_cast<std::int64_t>(node->second)) == rank)
      blockRows[static_cast<std::size_t>(parts.nodeParts[static_cast<std::size_t>(i)])].push_back(i);
  }
}

// Splits the owned rows into blocks, gives each block local columns and copies its part of A into
// a dense matrix. Columns 0 to nb - 1 are the block's own rows, and the outside nodes follow in
// the order first met. A must already be assembled, because its values are copied here.
void BuildAJBlocks(FemMatrix& part, const FieldTables& mesh, int rank, const CSRFormat& A,
                   const std::function<void(int B, std::vector<std::vector<int>>& blockRows)>& partition,
                   std::vector<DenseMatrix>& blockMatrices, std::vector<DenseMatrix>& blockInverses) {
  const init_parvector& layout = LayoutOf(part, A);
  const auto me = static_cast<std::size_t>(rank);
  const std::vector<int>& owned = part.rankNodes.at(me);
  const ColumnSlotRows& slots = part.columnSlots[static_cast<std::size_t>(A.layoutIndex)];
  const std::size_t n = owned.size(), N = mesh.meshNodeCoords.size();
  if (A.rowValues.size() != n || mesh.nodeElements.size() < n)
    throw std::logic_error("A-J blocks: " + std::to_string(n) + " owned nodes, " + std::to_string(A.rowValues.size()) +
                           " matrix rows, " + std::to_string(mesh.nodeElements.size()) + " element rows");
  const int B = static_cast<int>(std::ceil(static_cast<double>(n) / kBlockRows));

  // A rank without owned nodes gets B = 0 but still keeps one empty block, and the partition
  // callback is not called.
  part.blockRows.assign(static_cast<std::size_t>(std::max(B, 1)), {});
  part.blockRowPatterns.assign(part.blockRows.size(), {});
  // Entries of an earlier call would take other nodes for block nodes.
  part.nodeBlock.assign(N, -1);
  if (B == 1) {
    for (std::size_t p = 0; p < n; ++p) part.blockRows[0].push_back(static_cast<int>(p));
  } else if (B >= 2) {
    partition(B, part.blockRows);
  }
  const std::size_t count = part.blockRows.size();

  // Per block: each block row's position, and each outside node's column.
  std::vector<std::unordered_map<int, std::size_t>> index(count), outside(count);
  for (std::size_t b = 0; b < count; ++b)
    for (std::size_t p = 0; p < part.blockRows[b].size(); ++p) {
      // The positions may come from the caller's callback, so they are checked before they index
      // the owned list.
      const int q = part.blockRows[b][p];
      if (q < 0 || static_cast<std::size_t>(q) >= n)
        throw std::logic_error("A-J blocks: block " + std::to_string(b) + " holds owned position " + std::to_string(q) +
                               " of " + std::to_string(n));
      const int g = owned[static_cast<std::size_t>(q)];
      index[b][g] = p;
      part.nodeBlock.at(static_cast<std::size_t>(g)) = static_cast<int>(b);
    }
  // The element nodes around block row q, in nodeElements and record order.
  auto forEachNode = [&](int q, auto&& f) {
    // A node shared by several elements is passed to f once per element, so f must cope with
    // repeats.
    for (int e : mesh.nodeElements[static_cast<std::size_t>(q)]) {
      const std::vector<int>& row = mesh.volumeElements.at(static_cast<std::size_t>(e));
      for (std::size_t k = 0; k + 1 < row.size(); ++k) f(row[k]);
    }
  };

  part.blockWidths.assign(count, 0);
  part.blockRemoteColumns.assign(count, {});
  for (std::size_t b = 0; b < count; ++b) {
    std::uint64_t width = part.blockRows[b].size();
    for (int q : part.blockRows[b])
      forEachNode(q, [&](int x) {
        // Outside means outside this block: a node that belongs to another block of the same rank
        // also gets a column here.
        if (part.nodeBlock.at(static_cast<std::size_t>(x)) == static_cast<int>(b) || outside[b].count(x)) return;
        const int o = TableOwner(part.ownerRank, x);
        const IndexMap* map =
            o >= 0 && static_cast<std::size_t>(o) < layout.slotMaps.size() ? &layout.slotMaps[static_cast<std::size_t>(o)] : nullptr;
        const auto slot = map ? map->find(static_cast<std::uint64_t>(x)) : IndexMap::const_iterator{};
        if (!map || slot == map->end())
          throw std::logic_error("A-J blocks: node " + std::to_string(x) + " next to block " + std::to_string(b) +
                                 " has no value on this rank");
        // The column number and the remote entry are made together, so local column c reads its
        // value from entry c - nb. With 50 block rows, the third outside node gets column 52 and
        // entry 2.
        outside[b][x] = width++;
        part.blockRemoteColumns[b].push_back({o, static_cast<int>(slot->second)});
      });
    part.blockWidths[b] = width;
  }

  blockMatrices.assign(count, {});
  blockInverses.assign(count, {});
  for (std::size_t b = 0; b < count; ++b) {
    const std::size_t nb = part.blockRows[b].size(), width = part.blockWidths[b];
    DenseMatrix D(width, std::vector<double>(width, 0.0));
    part.blockRowPatterns[b].assign(nb, {});
    for (std::size_t p = 0; p < nb; ++p) {
      const int q = part.blockRows[b][p];
      const std::vector<double>& values = A.rowValues[static_cast<std::size_t>(q)];
      forEachNode(q, [&](int x) {
        const std::size_t c = part.nodeBlock[static_cast<std::size_t>(x)] == static_cast<int>(b) ? index[b].at(x)
                                                                                                   : outside[b].at(x);
        // This assigns rather than adds because A already holds the sum over the elements. A node
        // reached through three elements would otherwise be counted three times.
        D[p][c] = values.at(SlotOf(slots, static_cast<std::size_t>(q), x, owned[static_cast<std::size_t>(q)]));
        part.blockRowPatterns[b][p].insert(c);
      });
    }
    // Unit rows for the outside nodes make the matrix square and pass their values through
    // unchanged, so the top rows of the inverse also carry the coupling to them. A row with
    // diagonal 4 and outside coefficient 2 gives the inverse rows (0.25, -0.5) and (0, 1).
    for (std::size_t c = nb; c < width; ++c) D[c][c] = 1.0;
    // An empty block skips the inversion, and D is moved away only after its inverse has been
    // taken.
    blockInverses[b] = width == 0 ? DenseMatrix{} : GeometryRecord::invert(D);
    blockMatrices[b] = std::move(D);
  }
}

}  // namespace tarrow
