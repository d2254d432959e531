/*
 * Grows discharge paths: each search turns the field strength at every owned node into a breakdown
 * probability, compares it with a keyed random number and adds the nodes that break down to a set
 * kept between searches. The table is resolved once per mesh build and copies the roughness
 * factors, so CollectRoughNodes has to run before it is built. After marking its own nodes a
 * search exchanges the flags, which lets the next one see path nodes on other ranks.
 * WeightedChoice is a separate collective draw, made on the control rank and broadcast.
 */
#include "fem/Discharge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "fem/CounterRandom.h"

namespace tarrow {

double UnitDraw(std::mt19937_64& engine) {
  const double r = static_cast<double>(engine()) * 0x1p-64;
  return r < 1.0 ? r : 0.9999999999999999;
}

void PrepareDischargeTable(DischargeTable& t, const DischargeInputs& in) {
  const std::vector<int>& owned = in.part.rankNodes[static_cast<std::size_t>(in.rank)];
  if (t.meshBuild == in.meshBuild && t.nodes == owned.size()) return;
  const init_parvector& layout = in.part.layouts[static_cast<std::size_t>(in.part.nodeLayout)];
  // The leading 0 makes node j's neighbours the run from start[j] up to start[j + 1]: nodes with 3
  // and 2 neighbours give 0, 3, 5.
  t.start.assign(1, 0);
  t.flagRank.clear(), t.flagSlot.clear();
  t.eligible.assign(owned.size(), 0);
  t.rough1.assign(owned.size(), 1.0);
  t.rough2.assign(owned.size(), 1.0);
  for (std::size_t j = 0; j < owned.size(); ++j) {
    for (const int m : in.neighbours[j]) {
      const auto um = static_cast<std::size_t>(m);
      const int owner = um < in.part.ownerRank.size() ? in.part.ownerRank[um] : -1;
      const IndexMap* slots = owner >= 0 ? &layout.slotMaps[static_cast<std::size_t>(owner)] : nullptr;
      const auto at = slots ? slots->find(static_cast<std::uint64_t>(m)) : IndexMap::const_iterator{};
      if (!slots || at == slots->end())
        throw std::logic_error("discharge paths: neighbour " + std::to_string(m) + " of node " +
                               std::to_string(owned[j]) + " has no copy in the node layout");
      t.flagRank.push_back(owner);
      t.flagSlot.push_back(static_cast<std::uint32_t>(at->second));
    }
    t.start.push_back(static_cast<std::uint32_t>(t.flagRank.size()));
    const int g = owned[j];
    const bool second = in.roughOn && in.roughSecondOn && in.roughFactor2.count(g);
    // A boundary node can break down only with a second roughness factor and both roughness
    // switches on; a node off the boundary is always eligible.
    t.eligible[j] = !in.boundaryNodes.count(g) || second;
    if (in.roughOn) {
      if (const auto f = in.roughFactor.find(g); f != in.roughFactor.end()) t.rough1[j] = f->second;
      if (second) t.rough2[j] = in.roughFactor2.at(g);
    }
  }
  t.meshBuild = in.meshBuild;
  t.nodes = owned.size();
}

void FindDischargePaths(DischargePaths& paths, const DischargeInputs& in) {
  *kGCout << "\n" << std::string(37, '*') << "\nBeginning Discharge Path Check\n" << std::string(37, '*') << "\n\n";
  const init_parvector& layout = in.part.layouts[static_cast<std::size_t>(in.part.nodeLayout)];
  if (paths.arcFlags.slots.size() != layout.slotMaps.size()) paths.arcFlags.resize(layout, 0.0);
  PrepareDischargeTable(paths.table, in);
  const DischargeTable& t = paths.table;
  if (in.breakdownLevel.size() < t.nodes)
    throw std::logic_error("discharge paths: " + std::to_string(in.breakdownLevel.size()) +
                           " breakdown levels for " + std::to_string(t.nodes) + " owned nodes");
  const auto me = static_cast<std::size_t>(in.rank);
  // Position j indexes the field slots, the breakdown levels, the flags and the table alike, so
  // the layout must hold the owned nodes in the order of rankNodes.
  const std::vector<double>& ex = in.eField[0].slots[me];
  const std::vector<double>& ey = in.eField[1].slots[me];
  const std::vector<double>& ez = in.eField[2].slots[me];
  const std::vector<int>& owned = in.part.rankNodes[me];
  // Every rank must make the same number of searches, or their event numbers drift apart and the
  // draws no longer match across ranks.
  const std::uint64_t event = paths.searches++;
  std::vector<std::uint32_t> found;
  for (std::size_t j = 0; j < t.nodes; ++j) {
    bool near = false;
    for (std::uint32_t k = t.start[j]; k < t.start[j + 1]; ++k)
      if (paths.arcFlags.slots[static_cast<std::size_t>(t.flagRank[k])][t.flagSlot[k]] == 1) {
        near = true;
        break;
      }
    const double u = near ? in.enhancement : 1.0;
    double m = std::sqrt(ex[j] * ex[j] + ey[j] * ey[j] + ez[j] * ez[j]);
    m = m * t.rough1[j];
    m = m * t.rough2[j];
    const double level = in.breakdownLevel[j];
    double s = 0.0;
    if (t.eligible[j]) {
      // With level 10 and strength 20 a node away from any path gets 1 - exp(-1) = 0.63, and with
      // strength 2 it gets 0. Next to a path with u = 0.1 the level falls to 1, so strength 2 also
      // gives 0.63. Below the lowered level the formula turns negative and is clipped to 0.
      if (near)
        s = std::max(0.0, 1.0 - std::exp(-(m - u * level) / (u * level)));
      else if (m > level)
        s = 1.0 - std::exp(-(m - level) / level);
    }
    // The comparison is strict and a draw can be 0, so a node with probability 0 is never picked.
    if (s > CounterDraw(paths.seed, static_cast<std::uint64_t>(owned[j]), event))
      found.push_back(static_cast<std::uint32_t>(j));
  }
  // Marks are set only after all nodes were tested. Setting them in the loop would let a new path
  // node ease its neighbours within the same search, and the result would depend on node order and
  // on the split over ranks.
  for (const std::uint32_t j : found) {
    paths.pathNodes.insert(static_cast<int>(j));
    paths.arcFlags.slots[me][j] = 1;
  }
  in.part.SendRecv(paths.arcFlags);
  // The number found over the group: each rank holds only its own positions.
  int mine = static_cast<int>(paths.pathNodes.size());
  WMPI_Allreduce(&mine, &paths.arcCount, 1, WMPI_INT, WMPI_SUM, in.part.comm);
}

void CollectRoughNodes(const RoughBoundaries& rough, const std::vector<std::vector<int>>& boundaryElements,
                       const std::vector<int>& boundaryParents, const std::vector<std::vector<int>>& volumeElements,
                       const std::unordered_set<int>& boundaryNodes, std::unordered_map<int, double>& factor,
                       std::unordered_map<int, double>& factor2) {
  std::unordered_map<int, double> first, second;
  for (std::size_t i = 0; i < rough.boundaries.size() && i < rough.factors.size(); ++i)
    first[rough.boundaries[i]] = rough.factors[i];
  if (rough.secondOn)
    for (std::size_t i = 0; i < rough.secondBoundaries.size() && i < rough.secondFactors.size(); ++i)
      second[rough.secondBoundaries[i]] = rough.secondFactors[i];
  for (std::size_t b = 0; b < boundaryElements.size(); ++b) {
    const std::vector<int>& row = boundaryElements[b];
    if (row.empty()) continue;
    const auto f = first.find(row.back());
    if (f == first.end() || b >= boundaryParents.size() || boundaryParents[b] < 0) continue;
    const std::vector<int>& parent = volumeElements[static_cast<std::size_t>(boundaryParents[b])];
    for (std::size_t k = 0; k + 1 < parent.size(); ++k) {
      const int node = parent[k];
      if (boundaryNodes.count(node)) {
        if (rough.secondOn) {
          const auto s = second.find(row.back());
          // A factor of 0 brings the node's field strength to 0 in the search, so at a positive
          // level its probability is 0 even beside a path. A node reached from several rough
          // elements keeps the value of the last one.
          factor2[node] = s == second.end() ? 0.0 : s->second;
        }
      } else {
        factor[node] = f->second;
      }
    }
  }
}

int WeightedChoice(const std::map<int, double>& weights, const FemMatrix& part, std::mt19937_64& engine) {
  double r = 0.0;
  // Only the control rank's engine advances here.
  if (kMyRank == kMPIControl) r = UnitDraw(engine);
  WMPI_Bcast(&r, 1, WMPI_DOUBLE, kMPIControl, part.comm);
  double total = 0.0;
  for (const auto& [key, w] : weights) total += w;
  double bound = 0.0;
  for (const auto& [key, w] : weights) {
    const double share = w / total;
    // Weights 1 and 3 give the intervals 0 to 0.25 and 0.25 to 1, so a draw of 0.6 picks the
    // second key. All ranks hold the same r, so given equal weights they all return here or all
    // reach the barrier.
    if (bound < r && r < bound + share) return key;
    bound += share;
  }
  WMPI_Barrier(part.comm);
  return weights.begin()->first;
}

}  // namespace tarrow
