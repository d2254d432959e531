// Flat (owned node, element) walks of the assembly, and small mesh members.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "root/ReadNew.h"

namespace {

struct ElementPlace {
  int owner;
  int slot;
};

// Owner and element-layout slot of element e; the partition must provide both.
ElementPlace PlaceOf(const ReadNew& rn, int e) {
  const auto owner = rn.elementOwnerRank.find(e);
  if (owner == rn.elementOwnerRank.end())
    throw std::runtime_error("element index tables: volume element " + std::to_string(e) + " has no owner");
  const init_parvector& layout = rn.layouts.at(static_cast<std::size_t>(rn.auxLayout));
  if (owner->second < 0 || static_cast<std::size_t>(owner->second) >= layout.slotMaps.size())
    throw std::runtime_error("element index tables: volume element " + std::to_string(e) + " has owner " +
                             std::to_string(owner->second) + ", which the element layout does not know");
  const IndexMap& slots = layout.slotMaps[static_cast<std::size_t>(owner->second)];
  const auto slot = slots.find(static_cast<std::uint64_t>(e));
  if (slot == slots.end())
    throw std::runtime_error("element index tables: volume element " + std::to_string(e) +
                             " has no slot on its owner, rank " + std::to_string(owner->second));
  return {owner->second, static_cast<int>(slot->second)};
}

// Calls f(j, k, e, place, g) for each element e at position k around the j-th owned node g.
template <class F>
void ForEachOwnedNodeElement(const ReadNew& rn, F&& f) {
  const std::vector<int>& own = rn.rankNodes.at(static_cast<std::size_t>(kMyRank));
  if (rn.nodeElements.size() < own.size())
    throw std::runtime_error("element index tables: " + std::to_string(own.size()) + " owned nodes but " +
                             std::to_string(rn.nodeElements.size()) + " element lists");
  for (std::size_t j = 0; j < own.size(); ++j) {
    const auto& around = rn.nodeElements[j];
    for (std::size_t k = 0; k < around.size(); ++k) {
      const int e = around[k];
      f(static_cast<int>(j), static_cast<int>(k), e, PlaceOf(rn, e), own[j]);
    }
  }
}

// The tables are built once per mesh set-up and then only read: no slack.
template <class T>
void ReserveExactly(std::vector<T>& table, std::size_t records) {
  if (table.capacity() > records + records / 20) std::vector<T>().swap(table);
  table.reserve(records);
}

}  // namespace

void MeshRecord::PrecomputeElementIndices() {
  const ReadNew& rn = RootOf(*this);
  elementIndexTable.resize(1);
  std::vector<NodeElementEntry>& table = elementIndexTable[0];
  table.clear();
  std::size_t records = 0;
  for (const auto& around : nodeElements) records += around.size();
  ReserveExactly(table, records);
  ForEachOwnedNodeElement(rn, [&](int j, int k, int e, ElementPlace p, int g) {
    table.push_back({j, k, e, p.owner, p.slot, g});
  });
}

void MeshRecord::PrecomputeElementNodeIndices() {
  const ReadNew& rn = RootOf(*this);
  elementNodeIndexTable.resize(1);
  std::vector<NodeElementNodeEntry>& table = elementNodeIndexTable[0];
  table.clear();
  std::size_t records = 0;
  for (const auto& around : nodeElements)
    for (const int e : around)
      if (e >= 0 && static_cast<std::size_t>(e) < volumeElements.size())
        records += volumeElements[static_cast<std::size_t>(e)].size() - 1;
  ReserveExactly(table, records);
  ForEachOwnedNodeElement(rn, [&](int j, int k, int e, ElementPlace p, int g) {
    if (e < 0 || static_cast<std::size_t>(e) >= volumeElements.size())
      throw std::runtime_error("element index tables: volume element " + std::to_string(e) + " is not in the table");
    const int n = static_cast<int>(volumeElements[static_cast<std::size_t>(e)].size()) - 1;
    for (int l = 0; l < n; ++l) table.push_back({j, k, e, p.owner, p.slot, g, l, n});
  });
}

int MeshRecord::TR3Map(std::vector<double> p) {
  const double fi = std::floor(p.at(0)), fj = std::floor(p.at(1));
  const auto i = static_cast<long long>(fi), j = static_cast<long long>(fj);
  const long long even = 20 * j + 2 * i;
  return static_cast<int>(p[0] - fi > 1.0 - (p[1] - fj) ? even + 1 : even);
}

double MeshRecord::BasisArea(int a, int b, int e) const {
  if (e < 0 || static_cast<std::size_t>(e) >= boundaryElements.size() ||
      static_cast<std::size_t>(e) >= boundaryAreas.size())
    return 0.0;
  const double A = boundaryAreas[static_cast<std::size_t>(e)];
  const auto nodes = static_cast<int>(boundaryElements[static_cast<std::size_t>(e)].size()) - 1;
  if (nodes == boundaryQuadNodes) return a == b ? A / 4.0 : A / 8.0;
  if (nodes == boundaryTriNodes) return a == b ? A / 6.0 : A / 12.0;
  return 0.0;
}

double MeshRecord::NodeVolume(int i) const {
  const auto& rn = static_cast<const ReadNew&>(*this);
  return rn.nodeVolumes.slots.at(static_cast<std::size_t>(kMyRank)).at(static_cast<std::size_t>(i));
}

void MeshRecord::ParallelMerge(std::vector<double>& v, int) {
  if (!kCSRLight) return;
  const ReadNew& rn = RootOf(*this);
  // Each entry from the rank that owns its index, to every rank of the group.
  for (std::size_t i = 0; i < v.size(); ++i) {
    const int owner = TableOwner(rn.ownerRank, static_cast<std::int64_t>(i));
    if (owner < 0) throw std::runtime_error("ParallelMerge: entry " + std::to_string(i) + " has no owner");
    WMPI_Bcast(&v[i], 1, WMPI_DOUBLE, owner, rn.comm);
  }
}
