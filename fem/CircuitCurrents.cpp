/*
 * Sums node potentials and normal conduction current per circuit boundary over this rank's
 * boundary elements, then merges the sums over the ranks. A table built by Prepare holds, for each
 * contributing element, which sums it feeds and where its nodes' values lie, so the repeated
 * update makes no map look-ups. That table is rebuilt only when the mesh build number or the count
 * of own elements changes.
 */
#include "fem/CircuitCurrents.h"

#include <stdexcept>

namespace tarrow {

namespace {

// A word naming no input: any word that holds "Null".
bool InUse(const std::string& word) { return word.find("Null") == std::string::npos; }

void Prepare(CircuitCurrentTable& t, const CircuitCurrentInputs& in) {
  if (t.meshBuild == in.meshBuild && t.elementsSeen == in.ownBoundaryElements.size()) return;
  const init_parvector& layout = in.part.layouts[static_cast<std::size_t>(in.part.nodeLayout)];
  t.elements.clear(), t.nodeRank.clear(), t.nodeSlot.clear();
  for (const int b : in.ownBoundaryElements) {
    const std::vector<int>& row = in.boundaryElements[static_cast<std::size_t>(b)];
    if (row.empty()) continue;
    const int k = row.back();
    if (k < 0 || static_cast<std::size_t>(k) >= in.kinds.size()) continue;
    const auto& kind = in.kinds[static_cast<std::size_t>(k)];
    if (!kind.count("Circuit") && !kind.count("NGSpiceType")) continue;
    const auto def = in.circuitIndex.find(k);
    if (def == in.circuitIndex.end() || static_cast<std::size_t>(def->second) >= in.definitions.size()) continue;
    const auto& d = in.definitions[static_cast<std::size_t>(def->second)];
    // Words 1 and 5 of the definition decide the potential sum, words 3 and 6 the current: the
    // former of each pair must be in use and the latter not. Both flags may hold, or neither. The
    // run of nodes starts at the present end of the lists, and its end is filled in after the
    // loop.
    CircuitCurrentTable::Element e{k, InUse(d[1]) && !InUse(d[5]), InUse(d[3]) && !InUse(d[6]),
                                   in.normals[static_cast<std::size_t>(b)], in.areas[static_cast<std::size_t>(b)],
                                   static_cast<std::uint32_t>(t.nodeRank.size()), 0};
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      const auto g = static_cast<std::size_t>(row[i]);
      const int owner = g < in.part.ownerRank.size() ? in.part.ownerRank[g] : -1;
      const IndexMap* slots = owner >= 0 ? &layout.slotMaps[static_cast<std::size_t>(owner)] : nullptr;
      const auto at = slots ? slots->find(g) : IndexMap::const_iterator{};
      if (!slots || at == slots->end())
        throw std::logic_error("circuit currents: node " + std::to_string(g) + " of boundary element " +
                               std::to_string(b) + " has no copy in the node layout");
      t.nodeRank.push_back(owner);
      t.nodeSlot.push_back(static_cast<std::uint32_t>(at->second));
    }
    e.last = static_cast<std::uint32_t>(t.nodeRank.size());
    t.elements.push_back(e);
  }
  // The stamps are written last, so a throw above leaves the table out of date and the next call
  // with the same input builds it again.
  t.meshBuild = in.meshBuild;
  t.elementsSeen = in.ownBoundaryElements.size();
}

}  // namespace

void UpdateBoundaryCurrents(CircuitCurrentTable& t, const CircuitCurrentInputs& in, std::vector<double>& current,
                            std::vector<double>& meanPotential) {
  Prepare(t, in);
  const auto n = static_cast<std::size_t>(std::max(in.boundaryCount, 0));
  current.assign(n, 0.0);
  meanPotential.assign(n, 0.0);
  std::vector<double> count(n, 0.0);
  for (const CircuitCurrentTable::Element& e : t.elements) {
    const auto k = static_cast<std::size_t>(e.boundary);
    if (k >= n) continue;
    const std::uint32_t nodes = e.last - e.first;
    for (std::uint32_t i = e.first; i < e.last; ++i) {
      const auto r = static_cast<std::size_t>(t.nodeRank[i]);
      const std::uint32_t s = t.nodeSlot[i];
      if (e.potential) {
        meanPotential[k] += in.potential.slots[r][s];
        count[k] += 1.0;
      }
      if (e.current && nodes > 0) {
        const double en = in.eField[0].slots[r][s] * e.normal[0] + in.eField[1].slots[r][s] * e.normal[1] +
                          in.eField[2].slots[r][s] * e.normal[2];
        // Field 5 along the normal, sigma 3, area 2 and four nodes give 7.5 per node and 30 for
        // the element.
        current[k] += en * in.sigma.slots[r][s] * e.area / nodes;
      }
    }
  }
  // Every rank takes part in all three sums, with or without elements.
  in.part.MinimalMerge(current);
  // Sums and counts are merged before the division, so the mean weighs node entries and not ranks:
  // a sum of 10 from one entry and 2 from three entries give 12 / 4 = 3.
  in.part.MinimalMerge(count);
  in.part.MinimalMerge(meanPotential);
  // Only the potential is a mean; the current stays the boundary's total.
  for (std::size_t k = 0; k < n; ++k) meanPotential[k] = count[k] > 0 ? meanPotential[k] / count[k] : 0.0;
}

}  // namespace tarrow
