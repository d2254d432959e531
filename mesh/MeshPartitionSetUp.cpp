// Node and element ownership of the field-solver partition, and the separate
// particle partition. Every rank partitions the same cells itself; the group
// then checks that all of them hold the same result.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "mesh/MeshSetUp.h"
#include "platform/partition/MeshPartition.h"
#include "root/ReadNew.h"

namespace tarrow::mesh {

void MeshError(ReadNew& rn, const std::string& message) {
  *kGCout << "Mesh error: " << message << std::endl;
  // The console repeats the first block; without it the stop named no cause.
  rn.CaseError("Mesh error: " + message);
}

bool GroupAgrees(const ReadNew& rn, bool failed, unsigned checksum) {
  const int h = static_cast<int>(checksum & 0x7fffffffu);
  int local[3] = {failed ? 1 : 0, h, -h};
  int global[3] = {local[0], local[1], local[2]};
  // Outside the group the call returns at once and leaves the local values.
  WMPI_Allreduce(local, global, 3, WMPI_INT, WMPI_MAX, rn.comm);
  return global[0] == 0 && global[1] == -global[2];
}

std::vector<int> MajorityParts(const std::vector<int>& cellElement, const std::vector<int>& cellPart,
                               std::size_t elementCount) {
  std::vector<std::size_t> start(elementCount + 1, 0);
  for (int e : cellElement)
    if (e >= 0 && static_cast<std::size_t>(e) < elementCount) ++start[static_cast<std::size_t>(e) + 1];
  for (std::size_t e = 0; e < elementCount; ++e) start[e + 1] += start[e];
  std::vector<int> parts(start[elementCount]);
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t t = 0; t < cellElement.size(); ++t) {
    const int e = cellElement[t];
    if (e >= 0 && static_cast<std::size_t>(e) < elementCount) parts[fill[static_cast<std::size_t>(e)]++] = cellPart[t];
  }
  std::vector<int> owner(elementCount, 0);
  for (std::size_t e = 0; e < elementCount; ++e) {
    const auto b = parts.begin() + static_cast<std::ptrdiff_t>(start[e]);
    const auto end = parts.begin() + static_cast<std::ptrdiff_t>(start[e + 1]);
    std::sort(b, end);
    std::ptrdiff_t best = 0;
    for (auto run = b; run != end;) {
      const auto next = std::upper_bound(run, end, *run);
      if (next - run > best) {  // ascending parts: a tie keeps the lower one
        best = next - run;
        owner[e] = *run;
      }
      run = next;
    }
  }
  return owner;
}

namespace {

unsigned Checksum(const std::vector<int>& a, unsigned h) {
  for (int v : a) h = h * 16777619u ^ static_cast<unsigned>(v + 1);
  return h;
}

// The partition tetrahedra as flat node lists with their elements; a
// tetrahedron without a valid element or node is a mesh error.
struct Cells {
  std::vector<int> nodes;
  std::vector<int> element;
};

Cells PartitionCells(ReadNew& rn, const std::vector<char>* excluded, std::vector<int>* compact) {
  const auto N = rn.meshNodeCoords.size();
  const auto E = rn.volumeElements.size();
  const auto T = rn.partitionTets.size();
  std::vector<int> parent(T, -1);
  for (const auto& [t, e] : rn.partitionTetElement)
    if (t >= 0 && static_cast<std::size_t>(t) < T && e >= 0 && static_cast<std::size_t>(e) < E)
      parent[static_cast<std::size_t>(t)] = e;
  Cells cells;
  bool reported = false;  // the first broken tetrahedron names the fault; the rest add nothing
  cells.nodes.reserve(4 * T);
  cells.element.reserve(T);
  for (std::size_t t = 0; t < T; ++t) {
    const auto& row = rn.partitionTets[t];
    const int e = parent[t];
    if (e < 0) {
      if (!reported) MeshError(rn, "partition tetrahedron " + std::to_string(t + 1) + " has no volume element");
      reported = true;
      continue;
    }
    if (excluded && (*excluded)[static_cast<std::size_t>(e)]) continue;
    bool ok = row.size() >= 4;
    for (std::size_t k = 0; ok && k < 4; ++k) ok = row[k] >= 0 && static_cast<std::size_t>(row[k]) < N;
    if (!ok) {
      if (!reported)
        MeshError(rn, "partition tetrahedron " + std::to_string(t + 1) + " of element " + std::to_string(e + 1) +
                          " names a node outside the mesh");
      reported = true;
      continue;
    }
    for (std::size_t k = 0; k < 4; ++k) cells.nodes.push_back(row[k]);
    cells.element.push_back(e);
  }
  if (compact) {
    // Only the nodes of the cells, numbered in ascending node order.
    compact->assign(N, -1);
    for (int v : cells.nodes) (*compact)[static_cast<std::size_t>(v)] = 0;
    int next = 0;
    for (int& c : *compact)
      if (c == 0) c = next++;
    for (int& v : cells.nodes) v = (*compact)[static_cast<std::size_t>(v)];
  }
  return cells;
}

// The partitioner's answer checked for what the tables need.
bool Usable(const platform::MeshPartition& p, std::size_t nodes, std::size_t cells, int parts,
            std::string& why) {
  if (!p.ok) {
    why = p.error;
    return false;
  }
  if (p.nodeParts.size() != nodes || p.cellParts.size() != cells) {
    why = "the partitioner returned " + std::to_string(p.nodeParts.size()) + " node parts and " +
          std::to_string(p.cellParts.size()) + " cell parts for " + std::to_string(nodes) + " nodes and " +
          std::to_string(cells) + " cells";
    return false;
  }
  for (const auto* list : {&p.nodeParts, &p.cellParts})
    for (std::size_t i = 0; i < list->size(); ++i)
      if ((*list)[i] < 0 || (*list)[i] >= parts) {
        why = std::string(list == &p.nodeParts ? "node " : "cell ") + std::to_string(i) + " got part " +
              std::to_string((*list)[i]) + ", outside 0 to " + std::to_string(parts - 1);
        return false;
      }
  return true;
}

}  // namespace

// Every later step indexes node tables by the nodes of the elements.
bool ElementsInMesh(const ReadNew& rn, std::string& why) {
  const auto N = rn.meshNodeCoords.size();
  for (std::size_t e = 0; e < rn.volumeElements.size(); ++e) {
    const auto& row = rn.volumeElements[e];
    if (row.size() < 2) {
      why = "volume element " + std::to_string(e + 1) + " has no node";
      return false;
    }
    for (std::size_t j = 0; j + 1 < row.size(); ++j)
      if (row[j] < 0 || static_cast<std::size_t>(row[j]) >= N) {
        why = "volume element " + std::to_string(e + 1) + " names node " + std::to_string(row[j] + 1) +
              " outside 1 to " + std::to_string(N);
        return false;
      }
  }
  return true;
}

bool PartitionMesh(ReadNew& rn, SetUpContext& ctx) {
  const auto N = rn.meshNodeCoords.size();
  const auto E = rn.volumeElements.size();
  const int P = std::max(rn.rankCount, 1);
  std::string why;
  const bool inMesh = ElementsInMesh(rn, why);
  const Cells cells = inMesh ? PartitionCells(rn, nullptr, nullptr) : Cells{};
  const platform::MeshPartition p =
      inMesh ? rn.meshPartitioner(cells.nodes, 4, static_cast<int>(N), P) : platform::MeshPartition{};
  bool ok = inMesh && Usable(p, N, cells.element.size(), P, why);
  std::vector<int> elementParts = ok ? MajorityParts(cells.element, p.cellParts, E) : std::vector<int>{};
  const unsigned sum = ok ? Checksum(elementParts, Checksum(p.nodeParts, 2166136261u)) : 0u;
  if (!GroupAgrees(rn, !ok, sum)) {
    MeshError(rn, "the mesh partition of " + std::to_string(N) + " nodes, " + std::to_string(E) +
                      " elements and " + std::to_string(cells.element.size()) + " tetrahedra into " +
                      std::to_string(P) + " parts failed: " +
                      (ok ? "the ranks of the field-solver group disagree on it" : why));
    return false;
  }

  rn.ownerRank = p.nodeParts;
  rn.elementParts = std::move(elementParts);
  rn.rankNodes.assign(static_cast<std::size_t>(P), {});
  for (std::size_t v = 0; v < N; ++v) rn.rankNodes[static_cast<std::size_t>(rn.ownerRank[v])].push_back(static_cast<int>(v));
  rn.elementOwnerRank.clear();
  rn.elementOwnerRank.reserve(E);
  rn.rankElements.assign(static_cast<std::size_t>(std::max(kWorldSize, P)), {});
  for (std::size_t e = 0; e < E; ++e) {
    const int r = rn.elementParts[e];
    rn.elementOwnerRank[static_cast<int>(e)] = r;
    rn.rankElements[static_cast<std::size_t>(r)].push_back(static_cast<int>(e));
  }
  // The particle model keeps its own copies and refills them itself.
  rn.picElementRank.clear();
  rn.picRankElements.clear();

  ctx.parts = P;
  ctx.rowOf.assign(N, -1);
  if (ctx.member && ctx.me < P) {
    const auto& own = rn.rankNodes[static_cast<std::size_t>(ctx.me)];
    for (std::size_t i = 0; i < own.size(); ++i) ctx.rowOf[static_cast<std::size_t>(own[i])] = static_cast<int>(i);
  }
  return true;
}

}  // namespace tarrow::mesh

void MeshRecord::MeshStructPIC(const std::unordered_set<int>& excluded) {
  ReadNew& rn = RootOf(*this);
  rn.picElementRank.clear();
  rn.picRankElements.clear();
  WMPI_Barrier(rn.comm);
  const auto E = volumeElements.size();
  std::vector<char> skip(E, 0);
  for (int e : excluded)
    if (e >= 0 && static_cast<std::size_t>(e) < E) skip[static_cast<std::size_t>(e)] = 1;
  std::vector<int> compact;
  const tarrow::mesh::Cells cells = tarrow::mesh::PartitionCells(rn, &skip, &compact);
  const int nodes = compact.empty() ? 0 : 1 + *std::max_element(compact.begin(), compact.end());
  const int P = std::max(rn.rankCount, 1);
  const tarrow::platform::MeshPartition p = meshPartitioner(cells.nodes, 4, std::max(nodes, 0), P);
  std::string why;
  const bool ok = tarrow::mesh::Usable(p, static_cast<std::size_t>(std::max(nodes, 0)), cells.element.size(), P, why);
  std::vector<int> owner = ok ? tarrow::mesh::MajorityParts(cells.element, p.cellParts, E) : std::vector<int>{};
  if (!tarrow::mesh::GroupAgrees(rn, !ok, ok ? tarrow::mesh::Checksum(owner, 2166136261u) : 0u)) {
    tarrow::mesh::MeshError(rn, "the particle partition of " + std::to_string(cells.element.size()) +
                                    " tetrahedra into " + std::to_string(P) + " parts failed: " +
                                    (ok ? "the ranks of the field-solver group disagree on it" : why));
    return;
  }
  rn.picElementRank.reserve(E);
  rn.picRankElements.assign(static_cast<std::size_t>(std::max(kWorldSize, P)), {});
  for (std::size_t e = 0; e < E; ++e) {
    rn.picElementRank[static_cast<int>(e)] = owner[e];
    rn.picRankElements[static_cast<std::size_t>(owner[e])].push_back(static_cast<int>(e));
  }
}
