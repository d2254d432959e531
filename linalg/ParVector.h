// Partition layouts and the distributed vectors shaped by them.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"

using IndexMap = std::unordered_map<std::uint64_t, std::uint64_t>;

// Which items (mesh node values or volume elements) each rank of a group owns,
// which it keeps as ghosts, and how every exchange message is packed.
// Node layouts with c values per node: value k of node n has global index
// k * N + n; owned positions are component-major (k * ownedNodes + i).
// Every slot and buffer numbers its positions 0..size-1 in increasing global
// index, per partner, so the two sides of an exchange agree without indices.
// The exchanges of a layout compiled into flat per-partner index arrays, so
// that an exchange walks no hash map and messages only the ranks it shares
// items with. Compiled on the first exchange of the layout; a layout that is
// rebuilt is replaced by a new init_parvector, which starts without one.
struct ExchangePlan {
  bool built = false;
  std::uint64_t stamp = 0;  // map sizes it was compiled from, to notice a rebuild in place
  // Ghost refresh: to each send rank, own[sendOwned[k]] for k in its run.
  std::vector<int> sendRanks;
  std::vector<std::uint32_t> sendStart;  // runs per send rank, + 1
  std::vector<std::uint32_t> sendOwned;
  std::vector<int> recvRanks;  // ranks whose items are kept here as ghosts
  // Ghost-to-owner sums: ghost slot positions sent to each owner, and the
  // owned position each received entry adds to, owners in increasing order.
  std::vector<int> addSendRanks;
  std::vector<std::uint32_t> addSendStart;
  std::vector<std::uint32_t> addSendGhost;
  std::vector<int> addRecvRanks;
  std::vector<std::uint32_t> addRecvStart;
  std::vector<std::uint32_t> addRecvOwned;
  std::vector<WMPI_Request> requests;  // of the exchange in flight
  // Buffers of the exchanges of several vectors at once, kept from call to
  // call: per partner for the refresh, one run for the sums.
  std::vector<std::vector<double>> manyReceived, manySent;
  std::vector<double> sumsReceived, sumsSent;
  std::vector<WMPI_Request> manyRequests;
  int pending = 0;
  bool adding = false;  // the exchange in flight is a ghost-to-owner sum
};

struct init_parvector {
  std::vector<IndexMap> slotMaps;     // per rank: global index -> position in that rank's slot here
  std::vector<IndexMap> addRecvMaps;  // per rank: owned global index -> position in add-receive buffer
  IndexMap ownedPos;                  // global index -> owned position
  IndexMap ownedGlobal;               // owned position -> global index
  std::vector<IndexMap> sendMaps;     // per rank: owned position -> position in send buffer
  std::vector<IndexMap> addSendMaps;  // per rank: position in rank's ghost slot -> add-send position
  std::vector<std::int32_t> rowLengths;  // per global index: pattern slots of that row
  std::int32_t layoutRanks = 0;
  std::int32_t layoutIndex = 0;
  mutable ExchangePlan exchange;  // see ExchangePlan; not part of the layout's value
};

// Values of one layout's items on this process: slots[kMyRank] holds the owned
// values in owned-position order, slots[r] the ghost copies of rank r's items.
// All exchange buffers are sized here so that exchanges never allocate.
template <class T>
class parvector {
 public:
  std::int32_t layoutIndex = 0;
  std::vector<std::vector<T>> slots;
  std::vector<std::vector<T>> addRecvBuf;
  std::vector<std::vector<T>> sendBuf;
  std::vector<std::vector<T>> addSendBuf;
  std::vector<T> fullValues;  // result writers' full-length reduction target; never shaped here

  parvector() = default;
  explicit parvector(const init_parvector& layout);
  // Owned values and ghost copies both taken from `global`, indexed by global
  // index; throws std::out_of_range if `global` does not cover the layout.
  parvector(const std::vector<double>& global, const init_parvector& layout);

  // Re-shapes to `layout` with every slot and buffer entry 0 (values are not kept).
  void resize(const init_parvector& layout);
  // As above, then every slot and add-receive entry set to `value` (truncated for int).
  void resize(const init_parvector& layout, double value);
  // Keeps the shape; every slot and add-receive entry set to `value`.
  void resize(double value);
};

extern template class parvector<double>;
extern template class parvector<int>;
