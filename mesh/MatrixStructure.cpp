// Sparsity pattern, owned numbering and exchange maps of a node layout.
#include "mesh/MatrixStructure.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

[[noreturn]] void Refuse(const std::string& what) {
  throw std::runtime_error("matrix structure: " + what);
}

// The element table as one flat array (node lists back to back, bodies
// dropped): the row pass visits elements in mesh order, not table order, and
// reads each one from a single cache line.
struct FlatElements {
  std::vector<std::size_t> start;  // per element, + 1
  std::vector<int> nodes;
  const int* begin(std::size_t e) const { return nodes.data() + start[e]; }
  const int* end(std::size_t e) const { return nodes.data() + start[e + 1]; }
};

// Checks every node of every element (in range, with an owner of the group)
// while flattening; `owner` gets the owner of each node, -1 for nodes
// ownerRank does not reach.
FlatElements Flatten(const FemMatrix& m, const std::vector<std::vector<int>>& elements, int N,
                     std::vector<int>& owner) {
  owner.assign(static_cast<std::size_t>(N), -1);
  std::copy_n(m.ownerRank.begin(), std::min(m.ownerRank.size(), owner.size()), owner.begin());
  FlatElements flat;
  flat.start.reserve(elements.size() + 1);
  flat.start.push_back(0);
  std::size_t total = 0;
  for (const auto& row : elements) total += row.empty() ? 0 : row.size() - 1;
  flat.nodes.reserve(total);
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const auto& row = elements[e];
    for (std::size_t s = 0; s + 1 < row.size(); ++s) {
      const int v = row[s];
      if (v < 0 || v >= N)
        Refuse("element " + std::to_string(e) + " names node " + std::to_string(v) + " outside 0 to " +
               std::to_string(N - 1));
      const int r = owner[static_cast<std::size_t>(v)];
      if (r < 0 || r >= m.rankCount)
        Refuse("node " + std::to_string(v) + " of element " + std::to_string(e) +
               (r < 0 ? " has no owner" : " has owner " + std::to_string(r) + ", not a rank of the group"));
      flat.nodes.push_back(v);
    }
    flat.start.push_back(flat.nodes.size());
  }
  return flat;
}

}  // namespace

void tarrow::mesh::BuildMatrixStructure(FemMatrix& m, const std::vector<std::vector<int>>& elements,
                                        int nodeCount, int c, int myRank) {
  if (c < 1 || c > 4) Refuse(std::to_string(c) + " values per node (1 to 4 have a layout)");
  if (static_cast<std::int64_t>(c) * nodeCount >= (std::int64_t{1} << 31))
    Refuse(std::to_string(c) + " values per node on " + std::to_string(nodeCount) +
           " nodes exceed the 32-bit column numbering");
  const auto L = static_cast<std::size_t>(c - 1);
  if (m.layouts.size() < 5) Refuse("the five layouts have not been created");
  if (myRank < 0 || static_cast<std::size_t>(myRank) >= m.rankNodes.size() || myRank >= m.rankCount)
    Refuse("rank " + std::to_string(myRank) + " has no owned-node list");
  const int N = nodeCount;
  const auto uN = static_cast<std::uint64_t>(N);
  std::vector<int> owner;
  const FlatElements flat = Flatten(m, elements, N, owner);
  const std::size_t E = elements.size();
  const std::vector<int>& own = m.rankNodes[static_cast<std::size_t>(myRank)];
  const std::size_t n = own.size();

  // Owned-node position of each node, -1 elsewhere.
  std::vector<int> local(static_cast<std::size_t>(N), -1);
  for (std::size_t k = 0; k < n; ++k) {
    const int v = own[k];
    if (v < 0 || v >= N || owner[static_cast<std::size_t>(v)] != myRank)
      Refuse("node " + std::to_string(v) + " is listed as owned by rank " + std::to_string(myRank) +
             " but ownerRank disagrees");
    local[static_cast<std::size_t>(v)] = static_cast<int>(k);
  }

  init_parvector& layout = m.layouts[L];
  // The maps are rebuilt in place: an exchange plan compiled from the old ones must go.
  layout.exchange = ExchangePlan{};
  layout.ownedPos.clear();
  layout.ownedGlobal.clear();
  layout.ownedPos.reserve(n * static_cast<std::size_t>(c));
  layout.ownedGlobal.reserve(n * static_cast<std::size_t>(c));
  for (int j = 0; j < c; ++j)
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t g = static_cast<std::uint64_t>(j) * uN + static_cast<std::uint64_t>(own[k]);
      const std::uint64_t p = static_cast<std::uint64_t>(j) * n + k;
      layout.ownedPos[g] = p;
      layout.ownedGlobal[p] = g;
    }

  // Elements around each owned node, in table order (CSR).
  std::vector<std::size_t> start(n + 1, 0);
  for (std::size_t e = 0; e < E; ++e)
    for (const int* v = flat.begin(e); v != flat.end(e); ++v) {
      const int k = local[static_cast<std::size_t>(*v)];
      if (k >= 0) ++start[static_cast<std::size_t>(k) + 1];
    }
  for (std::size_t k = 0; k < n; ++k) start[k + 1] += start[k];
  std::vector<int> around(start[n]);
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t e = 0; e < E; ++e) {
      for (const int* v = flat.begin(e); v != flat.end(e); ++v) {
        const int k = local[static_cast<std::size_t>(*v)];
        if (k < 0) continue;
        auto& f = fill[static_cast<std::size_t>(k)];
        // A node listed twice in one element meets the element once.
        if (f > start[static_cast<std::size_t>(k)] && around[f - 1] == static_cast<int>(e)) continue;
        around[f++] = static_cast<int>(e);
      }
    }
    // Compact away the entries that the repeated nodes left unused.
    std::size_t w = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t b = start[k];
      start[k] = w;
      for (std::size_t i = b; i < fill[k]; ++i) around[w++] = around[i];
    }
    start[n] = w;
    around.resize(w);
  }

  // Row pass. Every component's row of a node has the same columns in the
  // same order: each neighbour node b, first met, gives its c columns in
  // component order. Foreign neighbours feed the exchange lists.
  std::vector<std::size_t> rowStart(n + 1, 0);
  std::vector<int> rowColumns;
  rowColumns.reserve(n * 16 * static_cast<std::size_t>(c));
  std::vector<int> stamp(static_cast<std::size_t>(N), -1);
  std::vector<int> ghostNodes;                  // foreign nodes next to an owned one
  std::vector<std::pair<int, int>> sendPairs;  // (owned node, rank holding it as a ghost)
  std::vector<int> ranksHere;
  for (std::size_t k = 0; k < n; ++k) {
    ranksHere.clear();
    for (std::size_t i = start[k]; i < start[k + 1]; ++i) {
      const auto e = static_cast<std::size_t>(around[i]);
      for (const int* t = flat.begin(e); t != flat.end(e); ++t) {
        const int b = *t;
        if (stamp[static_cast<std::size_t>(b)] == static_cast<int>(k)) continue;
        stamp[static_cast<std::size_t>(b)] = static_cast<int>(k);
        for (int j = 0; j < c; ++j) rowColumns.push_back(j * N + b);
        const int r = owner[static_cast<std::size_t>(b)];
        if (r != myRank) {
          ghostNodes.push_back(b);
          ranksHere.push_back(r);
        }
      }
    }
    std::sort(ranksHere.begin(), ranksHere.end());
    ranksHere.erase(std::unique(ranksHere.begin(), ranksHere.end()), ranksHere.end());
    for (int r : ranksHere) sendPairs.emplace_back(own[k], r);
    rowStart[k + 1] = rowColumns.size();
  }

  if (m.columnSlots.size() < 5) m.columnSlots.resize(5);
  if (m.slotColumns.size() < 5) m.slotColumns.resize(5);
  ColumnSlotRows& columnSlots = m.columnSlots[L];
  SlotColumnRows& slotColumns = m.slotColumns[L];
  columnSlots.clear();
  slotColumns.clear();
  columnSlots.reserve(n * static_cast<std::size_t>(c), rowColumns.size() * static_cast<std::size_t>(c));
  slotColumns.reserve(n * static_cast<std::size_t>(c), rowColumns.size() * static_cast<std::size_t>(c));
  layout.rowLengths.assign(static_cast<std::size_t>(N) * static_cast<std::size_t>(c), 0);
  for (int i = 0; i < c; ++i)
    for (std::size_t k = 0; k < n; ++k) {
      const int* cols = rowColumns.data() + rowStart[k];
      const std::size_t len = rowStart[k + 1] - rowStart[k];
      columnSlots.AddRow(cols, len);
      slotColumns.AddRow(cols, len);
      layout.rowLengths[static_cast<std::size_t>(i) * static_cast<std::size_t>(N) +
                        static_cast<std::size_t>(own[k])] = static_cast<std::int32_t>(len);
    }
  columnSlots.shrink_to_fit();
  slotColumns.shrink_to_fit();

  // Exchange maps. Both sides of an exchange list the same values in
  // ascending global index (component, then node), so the buffers agree.
  std::sort(ghostNodes.begin(), ghostNodes.end());
  ghostNodes.erase(std::unique(ghostNodes.begin(), ghostNodes.end()), ghostNodes.end());
  std::sort(sendPairs.begin(), sendPairs.end());
  const auto ranks = static_cast<std::size_t>(m.rankCount);
  layout.slotMaps.assign(ranks, {});
  layout.sendMaps.assign(ranks, {});
  layout.addRecvMaps.assign(ranks, {});
  layout.addSendMaps.assign(ranks, {});
  std::vector<std::uint64_t> slotCount(ranks, 0), sendCount(ranks, 0), addRecvCount(ranks, 0),
      addSendCount(ranks, 0);
  for (int j = 0; j < c; ++j) {
    const std::uint64_t base = static_cast<std::uint64_t>(j) * uN;
    for (int b : ghostNodes) {
      const auto r = static_cast<std::size_t>(owner[static_cast<std::size_t>(b)]);
      const std::uint64_t u = base + static_cast<std::uint64_t>(b);
      const std::uint64_t slot = slotCount[r]++;
      layout.slotMaps[r][u] = slot;
      if (c == 1) layout.addSendMaps[r][slot] = addSendCount[r]++;
    }
    for (const auto& [b, rank] : sendPairs) {
      const auto r = static_cast<std::size_t>(rank);
      const std::uint64_t u = base + static_cast<std::uint64_t>(b);
      layout.sendMaps[r][layout.ownedPos.at(u)] = sendCount[r]++;
      if (c == 1) layout.addRecvMaps[r][u] = addRecvCount[r]++;
    }
  }
  layout.slotMaps[static_cast<std::size_t>(myRank)] = layout.ownedPos;

  if (c == 1) {
    m.neighbourRanks.insert(myRank);
    for (int b : ghostNodes) m.neighbourRanks.insert(owner[static_cast<std::size_t>(b)]);
  }
}
