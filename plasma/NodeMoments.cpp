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
