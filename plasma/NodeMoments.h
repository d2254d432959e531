// Particle moments for the field solver and the result writers. The mover
// accumulates them per element of its own partition; the field solver reads
// them on its element layout, and per node as the mean over the node's
// elements. Both plans are compiled once per mesh set-up, so that a call walks
// flat index arrays and sends one message per partner for every table at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "linalg/ParVector.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace tarrow {

// Element values from the particle partition to the owned positions of the
// element layout. Both sides list an element pair in increasing element
// order, so that no index travels.
struct RehomePlan {
  std::vector<int> sendRanks;
  std::vector<std::uint32_t> sendStart;  // runs per send rank, + 1
  std::vector<std::uint32_t> sendFrom;   // particle-partition owned positions
  std::vector<int> recvRanks;
  std::vector<std::uint32_t> recvStart;
  std::vector<std::uint32_t> recvTo;     // element-layout owned positions
  std::vector<std::uint32_t> keepFrom, keepTo;  // elements that stay on this rank
  std::size_t ownedHere = 0;                    // element-layout positions this rank owns
};

// `particleRank`/`fieldRank`: per element its owner in either partition (-1
// none); `particlePos`/`fieldPos`: per element its owned position on this
// rank in either partition (-1 elsewhere). An element owned in one partition
// but by no rank in the other is left out.
RehomePlan BuildRehomePlan(std::span<const int> particleRank, std::span<const int> fieldRank,
                           std::span<const int> particlePos, std::span<const int> fieldPos, int me);

// to[t] (resized to the owned positions here) takes from[t] over the plan.
// Collective over `comm`; every rank passes the same number of tables.
void Rehome(const RehomePlan& plan, std::span<const std::span<const double>> from,
            std::span<std::vector<double>* const> to, WMPI_Handle comm);

// Per owned node (owned-position order of the node layout), the ghost or own
// slot of each element around it and the inverse of their number.
struct NodeMeanPlan {
  std::vector<std::uint32_t> start;           // per owned node, + 1
  std::vector<std::uint32_t> slotRank, slotPos;
  std::vector<double> inverseCount;           // 0 for a node without elements
};

// `nodeElements`: per owned node its volume elements; each must be owned or
// kept as a ghost in `elementLayout` (the layout's ghosts are the elements
// around the owned nodes). An element missing there is a broken invariant.
NodeMeanPlan BuildNodeMeanPlan(const init_parvector& elementLayout,
                               const std::vector<std::vector<int>>& nodeElements, int me);

// node[t]'s owned values become the means of element[t] (ghosts refreshed).
void NodeMeans(const NodeMeanPlan& plan, std::span<const parvector<double>* const> element,
               std::span<parvector<double>* const> node, int me);

}  // namespace tarrow

namespace tarrow {

// Node values between the particle partition, where every rank keeps a
// dense local slot per node of its elements, and the field's node owners
// (the deposit summed into the owners, the fields copied back). Every rank
// holds the whole mesh and both partitions, so each side lists its pairs
// itself, in increasing node order.
struct NodeLinkPlan {
  std::vector<int> localNodes;        // per local slot, its mesh node (ascending)
  std::vector<int> localSlot;         // per mesh node, its local slot (-1 none)
  std::vector<int> toRanks;           // owners this rank's slots go to
  std::vector<std::uint32_t> toStart, toSlot;      // local slots per owner
  std::vector<int> fromRanks;         // ranks whose slots this rank owns
  std::vector<std::uint32_t> fromStart, fromOwned;  // owned positions per rank
  std::vector<std::uint32_t> keepSlot, keepOwned;   // local slots this rank owns
};

// `elementRank`: per element its particle-partition rank; `nodeOwner` and
// `ownedPosition`: per node its field owner and its position there.
NodeLinkPlan BuildNodeLinkPlan(const std::vector<std::vector<int>>& volumeElements, std::span<const int> elementRank,
                               std::span<const int> nodeOwner, std::span<const int> ownedPosition, int me, int ranks);

// owned[t] (the owner's positions) = the sum over ranks of local[t] at the
// node. Collective over `comm`.
void SumToOwners(const NodeLinkPlan& plan, std::span<const std::span<const double>> local,
                 std::span<const std::span<double>> owned, WMPI_Handle comm);

// local[t] at every slot = owned[t] of the node's owner. Collective.
void CopyFromOwners(const NodeLinkPlan& plan, std::span<const std::span<const double>> owned,
                    std::span<const std::span<double>> local, WMPI_Handle comm);

}  // namespace tarrow
