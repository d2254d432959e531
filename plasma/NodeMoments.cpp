#include "plasma/NodeMoments.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/RunStatus.h"

namespace tarrow {

namespace {

int Count(std::size_t n) { return WMPI_Count(n, "particle moments"); }

// Partner ranks of one direction in increasing rank order, with runs.
void Runs(std::vector<std::pair<int, std::uint32_t>>& pairs, std::vector<int>& ranks,
          std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& index) {
  // pairs arrive in element order; a stable grouping by rank keeps it per run
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ranks.clear();
  start.assign(1, 0);
  index.clear();
  for (const auto& [r, i] : pairs) {
    if (ranks.empty() || ranks.back() != r) {
      if (!ranks.empty()) start.push_back(static_cast<std::uint32_t>(index.size()));
      ranks.push_back(r);
    }
    index.push_back(i);
  }
  if (!ranks.empty()) start.push_back(static_cast<std::uint32_t>(index.size()));
}

}  // namespace

RehomePlan BuildRehomePlan(std::span<const int> particleRank, std::span<const int> fieldRank,
                           std::span<const int> particlePos, std::span<const int> fieldPos, int me) {
  RehomePlan p;
  std::vector<std::pair<int, std::uint32_t>> send, recv;
  const std::size_t E = particleRank.size();
  if (fieldRank.size() != E || particlePos.size() != E || fieldPos.size() != E)
    BrokenInvariant("BuildRehomePlan", "the element tables differ in length");
  for (std::size_t e = 0; e < E; ++e) {
    const int from = particleRank[e], to = fieldRank[e];
    if (to == me) ++p.ownedHere;
    if (from < 0 || to < 0) continue;
    if (from == me && to == me) {
      p.keepFrom.push_back(static_cast<std::uint32_t>(particlePos[e]));
      p.keepTo.push_back(static_cast<std::uint32_t>(fieldPos[e]));
    } else if (from == me) {
      send.emplace_back(to, static_cast<std::uint32_t>(particlePos[e]));
    } else if (to == me) {
      recv.emplace_back(from, static_cast<std::uint32_t>(fieldPos[e]));
    }
  }
  Runs(send, p.sendRanks, p.sendStart, p.sendFrom);
  Runs(recv, p.recvRanks, p.recvStart, p.recvTo);
  return p;
}

void Rehome(const RehomePlan& plan, std::span<const std::span<const double>> from,
            std::span<std::vector<double>* const> to, WMPI_Handle comm) {
  const std::size_t T = from.size();
  if (to.size() != T) BrokenInvariant("Rehome", "as many tables must arrive as leave");
  for (std::size_t t = 0; t < T; ++t) {
    to[t]->assign(plan.ownedHere, 0.0);
    for (std::size_t k = 0; k < plan.keepFrom.size(); ++k) (*to[t])[plan.keepTo[k]] = from[t][plan.keepFrom[k]];
  }
  const std::size_t R = plan.recvRanks.size(), S = plan.sendRanks.size();
  if (R + S == 0) return;
  std::vector<std::vector<double>> received(R), sent(S);
  std::vector<WMPI_Request> requests(R + S);
  int k = 0;
  for (std::size_t i = 0; i < R; ++i) {
    received[i].resize(T * (plan.recvStart[i + 1] - plan.recvStart[i]));
    WMPI_Irecv(received[i].data(), Count(received[i].size()), WMPI_DOUBLE, plan.recvRanks[i], 7, comm, &requests[k++]);
  }
  for (std::size_t s = 0; s < S; ++s) {
    const std::uint32_t* idx = plan.sendFrom.data() + plan.sendStart[s];
    const std::size_t n = plan.sendStart[s + 1] - plan.sendStart[s];
    sent[s].resize(T * n);
    for (std::size_t t = 0; t < T; ++t)
      for (std::size_t q = 0; q < n; ++q) sent[s][t * n + q] = from[t][idx[q]];
    WMPI_Isend(sent[s].data(), Count(sent[s].size()), WMPI_DOUBLE, plan.sendRanks[s], 7, comm, &requests[k++]);
  }
  WMPI_Waitall(k, requests.data());
  for (std::size_t i = 0; i < R; ++i) {
    const std::uint32_t* idx = plan.recvTo.data() + plan.recvStart[i];
    const std::size_t n = plan.recvStart[i + 1] - plan.recvStart[i];
    for (std::size_t t = 0; t < T; ++t)
      for (std::size_t q = 0; q < n; ++q) (*to[t])[idx[q]] = received[i][t * n + q];
  }
}

NodeMeanPlan BuildNodeMeanPlan(const init_parvector& elementLayout, const std::vector<std::vector<int>>& nodeElements,
                               int me) {
  NodeMeanPlan p;
  p.start.assign(1, 0);
  const std::size_t P = elementLayout.slotMaps.size();
  for (std::size_t i = 0; i < nodeElements.size(); ++i) {
    for (int e : nodeElements[i]) {
      const auto g = static_cast<std::uint64_t>(e);
      bool found = false;
      // the own slot first: most elements around a node are owned here
      for (std::size_t j = 0; j < P && !found; ++j) {
        const std::size_t r = (j + static_cast<std::size_t>(me)) % P;
        const auto it = elementLayout.slotMaps[r].find(g);
        if (it == elementLayout.slotMaps[r].end()) continue;
        p.slotRank.push_back(static_cast<std::uint32_t>(r));
        p.slotPos.push_back(static_cast<std::uint32_t>(it->second));
        found = true;
      }
      if (!found)
        BrokenInvariant("BuildNodeMeanPlan", "element " + std::to_string(e) + " around owned node position " +
                                                 std::to_string(i) + " is neither owned nor a ghost here");
    }
    p.start.push_back(static_cast<std::uint32_t>(p.slotRank.size()));
    const std::size_t c = nodeElements[i].size();
    p.inverseCount.push_back(c ? 1.0 / static_cast<double>(c) : 0.0);
  }
  return p;
}

void NodeMeans(const NodeMeanPlan& plan, std::span<const parvector<double>* const> element,
               std::span<parvector<double>* const> node, int me) {
  if (node.size() != element.size()) BrokenInvariant("NodeMeans", "as many node tables as element tables");
  const std::size_t n = plan.inverseCount.size();
  for (std::size_t t = 0; t < element.size(); ++t) {
    const auto& slots = element[t]->slots;
    std::vector<double>& out = node[t]->slots[static_cast<std::size_t>(me)];
    if (out.size() < n) BrokenInvariant("NodeMeans", "a node table is not shaped for the owned nodes");
    for (std::size_t i = 0; i < n; ++i) {
      double sum = 0.0;
      for (std::uint32_t k = plan.start[i]; k < plan.start[i + 1]; ++k) sum += slots[plan.slotRank[k]][plan.slotPos[k]];
      out[i] = sum * plan.inverseCount[i];
    }
  }
}

}  // namespace tarrow

namespace tarrow {

namespace {

// One message per partner carrying every table: out of src at sendIdx runs,
// into dst at recvIdx runs (added or copied).
void Exchange(const std::vector<int>& sendRanks, const std::vector<std::uint32_t>& sendStart,
              const std::vector<std::uint32_t>& sendIdx, std::span<const std::span<const double>> src,
              const std::vector<int>& recvRanks, const std::vector<std::uint32_t>& recvStart,
              const std::vector<std::uint32_t>& recvIdx, std::span<const std::span<double>> dst, bool add,
              WMPI_Handle comm) {
  const std::size_t T = src.size(), R = recvRanks.size(), S = sendRanks.size();
  if (R + S == 0) return;
  std::vector<std::vector<double>> received(R), sent(S);
  std::vector<WMPI_Request> requests(R + S);
  int k = 0;
  for (std::size_t i = 0; i < R; ++i) {
    received[i].resize(T * (recvStart[i + 1] - recvStart[i]));
    WMPI_Irecv(received[i].data(), Count(received[i].size()), WMPI_DOUBLE, recvRanks[i], 8, comm, &requests[k++]);
  }
  for (std::size_t s = 0; s < S; ++s) {
    const std::uint32_t* idx = sendIdx.data() + sendStart[s];
    const std::size_t n = sendStart[s + 1] - sendStart[s];
    sent[s].resize(T * n);
    for (std::size_t t = 0; t < T; ++t)
      for (std::size_t q = 0; q < n; ++q) sent[s][t * n + q] = src[t][idx[q]];
    WMPI_Isend(sent[s].data(), Count(sent[s].size()), WMPI_DOUBLE, sendRanks[s], 8, comm, &requests[k++]);
  }
  WMPI_Waitall(k, requests.data());
  // received in rank order, so that the sums do not depend on arrival
  for (std::size_t i = 0; i < R; ++i) {
    const std::uint32_t* idx = recvIdx.data() + recvStart[i];
    const std::size_t n = recvStart[i + 1] - recvStart[i];
    for (std::size_t t = 0; t < T; ++t)
      for (std::size_t q = 0; q < n; ++q) {
        const double v = received[i][t * n + q];
        dst[t][idx[q]] = add ? dst[t][idx[q]] + v : v;
      }
  }
}

}  // namespace

NodeLinkPlan BuildNodeLinkPlan(const std::vector<std::vector<int>>& volumeElements, std::span<const int> elementRank,
                               std::span<const int> nodeOwner, std::span<const int> ownedPosition, int me, int ranks) {
  NodeLinkPlan p;
  const std::size_t N = nodeOwner.size();
  if (ownedPosition.size() != N || elementRank.size() != volumeElements.size())
    BrokenInvariant("BuildNodeLinkPlan", "the node or element tables differ in length");
  std::vector<char> mine(N, 0);
  std::vector<std::pair<int, std::uint32_t>> from;  // (rank, node) of other ranks' elements owned here
  for (std::size_t e = 0; e < volumeElements.size(); ++e) {
    const int r = elementRank[e];
    if (r < 0 || r >= ranks) continue;
    const auto& row = volumeElements[e];
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
      const auto n = static_cast<std::size_t>(row[k]);
      if (n >= N) BrokenInvariant("BuildNodeLinkPlan", "element " + std::to_string(e) + " names a node beyond the mesh");
      if (r == me) mine[n] = 1;
      else if (nodeOwner[n] == me) from.emplace_back(r, static_cast<std::uint32_t>(n));
    }
  }
  p.localSlot.assign(N, -1);
  std::vector<std::pair<int, std::uint32_t>> to;
  for (std::size_t n = 0; n < N; ++n) {
    if (!mine[n]) continue;
    const auto slot = static_cast<std::uint32_t>(p.localNodes.size());
    p.localSlot[n] = static_cast<int>(slot);
    p.localNodes.push_back(static_cast<int>(n));
    const int o = nodeOwner[n];
    if (o == me) {
      p.keepSlot.push_back(slot);
      p.keepOwned.push_back(static_cast<std::uint32_t>(ownedPosition[n]));
    } else if (o >= 0) {
      to.emplace_back(o, slot);
    }
  }
  std::sort(from.begin(), from.end());
  from.erase(std::unique(from.begin(), from.end()), from.end());
  for (auto& [r, n] : from) n = static_cast<std::uint32_t>(ownedPosition[n]);
  Runs(to, p.toRanks, p.toStart, p.toSlot);
  Runs(from, p.fromRanks, p.fromStart, p.fromOwned);
  return p;
}

void SumToOwners(const NodeLinkPlan& plan, std::span<const std::span<const double>> local,
                 std::span<const std::span<double>> owned, WMPI_Handle comm) {
  if (local.size() != owned.size()) BrokenInvariant("SumToOwners", "as many owned tables as local ones");
  for (std::size_t t = 0; t < owned.size(); ++t) {
    std::fill(owned[t].begin(), owned[t].end(), 0.0);
    for (std::size_t k = 0; k < plan.keepSlot.size(); ++k) owned[t][plan.keepOwned[k]] += local[t][plan.keepSlot[k]];
  }
  Exchange(plan.toRanks, plan.toStart, plan.toSlot, local, plan.fromRanks, plan.fromStart, plan.fromOwned, owned, true,
           comm);
}

void CopyFromOwners(const NodeLinkPlan& plan, std::span<const std::span<const double>> owned,
                    std::span<const std::span<double>> local, WMPI_Handle comm) {
  if (local.size() != owned.size()) BrokenInvariant("CopyFromOwners", "as many local tables as owned ones");
  for (std::size_t t = 0; t < owned.size(); ++t)
    for (std::size_t k = 0; k < plan.keepSlot.size(); ++k) local[t][plan.keepSlot[k]] = owned[t][plan.keepOwned[k]];
  Exchange(plan.fromRanks, plan.fromStart, plan.fromOwned, owned, plan.toRanks, plan.toStart, plan.toSlot, local, false,
           comm);
}

}  // namespace tarrow
