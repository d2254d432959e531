// Structure step of the sweeps: the triangles partitioned in this process,
// then the mesh set-up's own kernels for the owned numbering, the pattern,
// the node walk and the element owners, so that a sweep row is the row the
// field solver would build.
#include "fem/SweepStructure.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "root/ReadNew.h"
#include "mesh/MatrixStructure.h"
#include "mesh/MeshSetUp.h"

namespace tarrow::sweeps {

namespace {

unsigned Checksum(const std::vector<int>& a, unsigned h) {
  for (int v : a) h = h * 16777619u ^ static_cast<unsigned>(v + 1);
  return h;
}

// The partition cells as flat corner triples, with the element of each.
std::string Cells(const ReadNew& rn, std::vector<int>& corners, std::vector<int>& element) {
  const std::size_t T = rn.partitionTets.size(), E = rn.volumeElements.size(), N = rn.meshNodeCoords.size();
  corners.assign(3 * T, 0);
  element.assign(T, -1);
  for (const auto& [t, e] : rn.partitionTetElement)
    if (t >= 0 && static_cast<std::size_t>(t) < T && e >= 0 && static_cast<std::size_t>(e) < E)
      element[static_cast<std::size_t>(t)] = e;
  for (std::size_t t = 0; t < T; ++t) {
    const auto& row = rn.partitionTets[t];
    if (element[t] < 0) return "partition cell " + std::to_string(t) + " has no triangle";
    if (row.size() < 4) return "partition cell " + std::to_string(t) + " is no triangle";
    for (std::size_t k = 0; k < 3; ++k) {
      if (row[k] < 0 || static_cast<std::size_t>(row[k]) >= N)
        return "partition cell " + std::to_string(t) + " names node " + std::to_string(row[k]) + " outside the mesh";
      corners[3 * t + k] = row[k];
    }
  }
  return {};
}

std::string Partition(ReadNew& rn, int P, std::vector<int>& cellElement, std::vector<int>& cellParts) {
  const int N = static_cast<int>(rn.meshNodeCoords.size());
  std::vector<int> corners;
  std::string why = Cells(rn, corners, cellElement);
  platform::MeshPartition p;
  if (why.empty()) p = rn.meshPartitioner(corners, 3, N, P);
  if (why.empty() && !p.ok) why = p.error;
  if (why.empty() && (p.nodeParts.size() != static_cast<std::size_t>(N) || p.cellParts.size() != cellElement.size()))
    why = "the partitioner returned parts for " + std::to_string(p.nodeParts.size()) + " nodes and " +
          std::to_string(p.cellParts.size()) + " cells";
  for (const auto* list : {&p.nodeParts, &p.cellParts})
    for (std::size_t i = 0; why.empty() && i < list->size(); ++i)
      if ((*list)[i] < 0 || (*list)[i] >= P)
        why = std::string(list == &p.nodeParts ? "node " : "cell ") + std::to_string(i) + " got part " +
              std::to_string((*list)[i]);
  const std::string what = "the partition of " + std::to_string(N) + " nodes and " +
                           std::to_string(cellElement.size()) + " triangles into " + std::to_string(P) + " parts failed: ";
  if (const RunStatus agreed = Agree(rn.comm, RunStatus::Failed(why)); !agreed.ok()) return what + agreed.message();
  if (!mesh::GroupAgrees(rn, false, Checksum(p.cellParts, Checksum(p.nodeParts, 2166136261u))))
    return what + "the ranks of the field-solver group disagree on it";
  rn.ownerRank = std::move(p.nodeParts);
  cellParts = std::move(p.cellParts);
  rn.rankNodes.assign(static_cast<std::size_t>(P), {});
  for (int v = 0; v < N; ++v) rn.rankNodes[static_cast<std::size_t>(rn.ownerRank[static_cast<std::size_t>(v)])].push_back(v);
  return {};
}

// Layout 0 made anew; the others exist, empty, for the code that expects five.
void ResetNodeLayout(ReadNew& rn, int P) {
  if (rn.layouts.size() < 5) rn.layouts.resize(5);
  for (std::size_t i = 0; i < rn.layouts.size(); ++i) rn.layouts[i].layoutIndex = static_cast<std::int32_t>(i);
  rn.layouts[0] = init_parvector{};
  rn.layouts[0].layoutRanks = P;
  rn.columnSlots.resize(std::max<std::size_t>(rn.columnSlots.size(), 5));
  rn.slotColumns.resize(std::max<std::size_t>(rn.slotColumns.size(), 5));
  rn.neighbourRanks.clear();
}

// A node in no triangle would give an empty row: no diagonal to fix or scale.
std::string EveryRowHasItsNode(const ReadNew& rn, int me) {
  const std::vector<int>& own = rn.rankNodes[static_cast<std::size_t>(me)];
  const ColumnSlotRows& rows = rn.columnSlots[0];
  for (std::size_t p = 0; p < own.size(); ++p)
    if (!rows[p].count(own[p])) return "node " + std::to_string(own[p] + 1) + " is a corner of no triangle";
  return {};
}

void OwnElements(ReadNew& rn, int me, int P, const std::vector<int>& cellElement, const std::vector<int>& cellParts) {
  const std::size_t E = rn.volumeElements.size();
  rn.elementParts = mesh::MajorityParts(cellElement, cellParts, E);
  rn.elementOwnerRank.clear();
  rn.elementOwnerRank.reserve(E);
  rn.rankElements.assign(static_cast<std::size_t>(std::max(kWorldSize, P)), {});
  for (std::size_t e = 0; e < E; ++e) {
    rn.elementOwnerRank[static_cast<int>(e)] = rn.elementParts[e];
    rn.rankElements[static_cast<std::size_t>(rn.elementParts[e])].push_back(static_cast<int>(e));
  }
  rn.ownedCells.clear();
  for (std::size_t t = 0; t < cellElement.size(); ++t)
    if (rn.elementParts[static_cast<std::size_t>(cellElement[t])] == me) rn.ownedCells.push_back(static_cast<int>(t));
  rn.exclusionMap.clear();
  rn.exclusionLists.clear();
}

}  // namespace

std::string BuildSweepStructure(ReadNew& rn, int me) {
  const int P = std::max(rn.rankCount, 1);
  const int N = static_cast<int>(rn.meshNodeCoords.size());
  std::vector<int> cellElement, cellParts;
  if (std::string why = Partition(rn, P, cellElement, cellParts); !why.empty()) return why;

  ResetNodeLayout(rn, P);
  std::string why;
  try {
    mesh::BuildMatrixStructure(rn, rn.volumeElements, N, 1, me);
    why = EveryRowHasItsNode(rn, me);
  } catch (const std::runtime_error& e) {
    why = e.what();
  }
  // The steps below reduce over the group.
  if (const RunStatus agreed = Agree(rn.comm, RunStatus::Failed(why)); !agreed.ok()) return agreed.message();
  rn.nodeCount = N;

  mesh::SetUpContext ctx;
  ctx.member = true;
  ctx.me = me;
  ctx.parts = P;
  ctx.rowOf.assign(static_cast<std::size_t>(N), -1);
  const std::vector<int>& own = rn.rankNodes[static_cast<std::size_t>(me)];
  for (std::size_t k = 0; k < own.size(); ++k) ctx.rowOf[static_cast<std::size_t>(own[k])] = static_cast<int>(k);
  mesh::OwnedNodeWalk(rn, ctx);
  mesh::MeanRowLength(rn, ctx);
  OwnElements(rn, me, P, cellElement, cellParts);

  // Every rank holds every boundary element: the same answer everywhere.
  for (const auto& segment : rn.boundaryElements) {
    const int b = segment.back() + 1;
    if (segment.back() < 0 || static_cast<std::size_t>(segment.back()) >= rn.boundaryKinds.size())
      return "boundary " + std::to_string(b) + " has no \"Boundary " + std::to_string(b) + "\" line in durava.call";
  }
  // The constraint step logs what it cannot place.
  if (!rn.NodeCst()) return "the boundary conditions could not be placed (logged above)";
  return {};
}

}  // namespace tarrow::sweeps
