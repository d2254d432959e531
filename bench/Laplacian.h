// The benchmarks' system: the 3-D 7-point Laplacian (6 on the diagonal, -1 to
// each neighbour, zero walls) on an n^3 grid dealt out in slabs of node
// indices, with the layout, ghosts and pattern the mesh set-up makes for a
// field-solver group of the whole world. Built straight from the grid, each
// rank holding only its slab and the planes next to it, so that 10^7
// unknowns fit beside the peer's copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"

namespace tarrow::bench {

struct Grid {
  int edge = 0;
  std::int64_t nodes = 0;
  std::vector<std::int64_t> first;  // first node of each rank's slab, and nodes at the end

  explicit Grid(int n, int ranks) : edge(n), nodes(std::int64_t{n} * n * n), first(static_cast<std::size_t>(ranks) + 1) {
    // Rank r owns the nodes g with floor(g ranks / nodes) = r.
    for (int r = 0; r <= ranks; ++r) first[static_cast<std::size_t>(r)] = (r * nodes + ranks - 1) / ranks;
  }
  int Owner(std::int64_t g) const { return static_cast<int>(g * (static_cast<std::int64_t>(first.size()) - 1) / nodes); }
  // Node g and its grid neighbours, ascending.
  int Neighbours(std::int64_t g, std::int64_t* out) const {
    const std::int64_t n = edge, i = g % n, j = (g / n) % n, k = g / (n * n);
    int c = 0;
    if (k > 0) out[c++] = g - n * n;
    if (j > 0) out[c++] = g - n;
    if (i > 0) out[c++] = g - 1;
    out[c++] = g;
    if (i + 1 < n) out[c++] = g + 1;
    if (j + 1 < n) out[c++] = g + n;
    if (k + 1 < n) out[c++] = g + n * n;
    return c;
  }
};

// A 1 on this rank's owned rows. Where the matrix's form trial is on, its
// products run here until it ends, on one operand and result throughout, as
// the timed products and a solver's iterations have: vectors made afresh for
// each product put the cost of their new pages into the times the forms are
// rated by. Every form gives the same bits, so the result is the same.
inline std::vector<double> ProductOfOnes(FemMatrix& m, const CSRFormat& A) {
  const init_parvector& L = m.layouts[static_cast<std::size_t>(A.layoutIndex)];
  parvector<double> one(L);
  one.resize(L, 1.0);
  std::vector<double> b(L.ownedPos.size(), 0.0);
  do m.MatVecMPI(A, b, one);
  while (A.productRows.trial.forms != 0);
  return b;
}

// Builds the group and layout 0 of m and fills A (unit scales) on it.
inline Grid BuildLaplacian(int edge, FemMatrix& m, CSRFormat& A) {
  const int ranks = kWorldSize;
  const auto me = static_cast<std::size_t>(kMyRank);
  const Grid grid(edge, ranks);
  const std::int64_t lo = grid.first[me], hi = grid.first[me + 1];

  {
    // The group's tables from the owner map alone: no element list is needed.
    testlayout::Mesh owners;
    owners.nodeCount = static_cast<int>(grid.nodes);
    owners.owner.resize(static_cast<std::size_t>(grid.nodes));
    for (std::int64_t g = 0; g < grid.nodes; ++g) owners.owner[static_cast<std::size_t>(g)] = grid.Owner(g);
    testlayout::SetupGroup(m, owners, ranks);
  }
  m.solverComm = m.comm;

  init_parvector& L = m.layouts[0];
  L.slotMaps.assign(static_cast<std::size_t>(ranks), {});
  L.addRecvMaps.assign(static_cast<std::size_t>(ranks), {});
  L.sendMaps.assign(static_cast<std::size_t>(ranks), {});
  L.addSendMaps.assign(static_cast<std::size_t>(ranks), {});
  L.ownedPos.reserve(static_cast<std::size_t>(hi - lo));
  L.ownedGlobal.reserve(static_cast<std::size_t>(hi - lo));
  for (std::int64_t g = lo; g < hi; ++g) {
    L.ownedPos[static_cast<std::uint64_t>(g)] = static_cast<std::uint64_t>(g - lo);
    L.ownedGlobal[static_cast<std::uint64_t>(g - lo)] = static_cast<std::uint64_t>(g);
  }
  L.slotMaps[me] = L.ownedPos;

  // Exchange maps in increasing global index on both sides: an owned node
  // goes to every other rank owning one of its neighbours, and a node of
  // another rank is kept here when it neighbours an owned one.
  std::int64_t nb[7];
  const std::int64_t reach = std::int64_t{edge} * edge;
  for (std::int64_t g = std::max<std::int64_t>(0, lo - reach); g < std::min(grid.nodes, hi + reach); ++g) {
    const int o = grid.Owner(g);
    const int count = grid.Neighbours(g, nb);
    if (o == kMyRank) {
      int last = -1;  // neighbours ascend, so do their owners
      for (int c = 0; c < count; ++c) {
        const int h = grid.Owner(nb[c]);
        if (h == kMyRank || h == last) continue;
        last = h;
        auto& send = L.sendMaps[static_cast<std::size_t>(h)];
        auto& addRecv = L.addRecvMaps[static_cast<std::size_t>(h)];
        addRecv[static_cast<std::uint64_t>(g)] = addRecv.size();
        send[static_cast<std::uint64_t>(g - lo)] = send.size();
      }
    } else if (std::any_of(nb, nb + count, [&](std::int64_t b) { return b >= lo && b < hi; })) {
      auto& slot = L.slotMaps[static_cast<std::size_t>(o)];
      const std::uint64_t p = slot.size();
      slot[static_cast<std::uint64_t>(g)] = p;
      L.addSendMaps[static_cast<std::size_t>(o)][p] = p;
    }
  }

  L.rowLengths.resize(static_cast<std::size_t>(grid.nodes));
  for (std::int64_t g = 0; g < grid.nodes; ++g) L.rowLengths[static_cast<std::size_t>(g)] = grid.Neighbours(g, nb);
  auto& cols = m.columnSlots[0];
  auto& slots = m.slotColumns[0];
  int row[7];
  for (std::int64_t g = lo; g < hi; ++g) {
    const int count = grid.Neighbours(g, nb);
    for (int c = 0; c < count; ++c) row[c] = static_cast<int>(nb[c]);
    cols.AddRow(row, static_cast<std::size_t>(count));
    slots.AddRow(row, static_cast<std::size_t>(count));
  }

  SetPatternOwner(&m);
  A.Initialize(0, false);
  for (std::int64_t g = lo; g < hi; ++g) {
    const int count = grid.Neighbours(g, nb);
    for (int c = 0; c < count; ++c) A.INS(static_cast<int>(g), static_cast<int>(nb[c]), nb[c] == g ? 6.0 : -1.0);
  }
  m.GetParallelStructure(A);
  // The matrix's first products time the forms of its local runs; they are
  // run here, so that the figures are of the form it then keeps.
  ProductOfOnes(m, A);
  return grid;
}

}  // namespace tarrow::bench
