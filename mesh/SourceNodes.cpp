// Node sources: the bodies around each node, the "NodeBased" and "NodeBFile"
// weights and the share of each node in its circuit-driven boundary.
#include <algorithm>
#include <map>

#include "mesh/SourceSortSteps.h"

std::size_t NodeBodySets::Bodies::count(int body) const {
  return std::find(begin_, end_, body) != end_ ? 1 : 0;
}

void NodeBodySets::clear() {
  start_.clear();
  bodies_.clear();
}

void NodeBodySets::Build(const std::vector<std::vector<int>>& elements, std::size_t nodeCount) {
  // Counted first, so that the list is one allocation of its final size.
  std::vector<std::uint32_t> start(nodeCount + 1, 0);
  auto eachNode = [&](auto&& f) {
    for (const auto& row : elements)
      for (std::size_t p = 0; p + 1 < row.size(); ++p)
        if (row[p] >= 0 && static_cast<std::size_t>(row[p]) < nodeCount) f(static_cast<std::size_t>(row[p]), row.back());
  };
  eachNode([&](std::size_t n, int) { ++start[n + 1]; });
  for (std::size_t n = 0; n < nodeCount; ++n) start[n + 1] += start[n];
  std::vector<std::int32_t> bodies(start[nodeCount]);
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  eachNode([&](std::size_t n, int b) { bodies[fill[n]++] = b; });
  // Sorted and made distinct per node, then packed in place.
  std::uint32_t write = 0;
  for (std::size_t n = 0; n < nodeCount; ++n) {
    auto* first = bodies.data() + start[n];
    auto* last = bodies.data() + start[n + 1];
    std::sort(first, last);
    last = std::unique(first, last);
    start[n] = write;
    for (auto* p = first; p != last; ++p) bodies[write++] = *p;
  }
  start[nodeCount] = write;
  bodies.resize(write);
  bodies.shrink_to_fit();
  start_ = std::move(start);
  bodies_ = std::move(bodies);
}

namespace sourcesort {

namespace {

// Owned position of every mesh node, -1 where another rank owns it.
std::vector<int> OwnedPositions(const Context& c) {
  std::vector<int> local(c.mesh.meshNodeCoords.size(), -1);
  const auto& owned = *c.ownedNodes;
  for (std::size_t j = 0; j < owned.size(); ++j)
    if (owned[j] >= 0 && static_cast<std::size_t>(owned[j]) < local.size()) local[static_cast<std::size_t>(owned[j])] = static_cast<int>(j);
  return local;
}

// The node sets of one kind, checked against the mesh.
std::vector<std::vector<int>> NodeLists(Context& c, Kind kind, const char* word) {
  const auto nodes = static_cast<long long>(c.mesh.meshNodeCoords.size());
  std::vector<std::vector<int>> lists(c.kind.size());
  for (std::size_t k = 0; k < c.kind.size() && k < c.in.sourceBodies.size(); ++k) {
    if (c.kind[k] != kind) continue;
    for (int n : c.in.sourceBodies[k]) {
      if (n < 0 || n >= nodes) {
        c.CaseError(std::string("Error: ") + word + " source " + std::to_string(k + 1) + " of durava.call lists node " +
                        std::to_string(n) + ", which is not in the mesh (nodes 0 to " + std::to_string(nodes - 1) + ")",
                    false);
        continue;
      }
      lists[k].push_back(n);
    }
    std::sort(lists[k].begin(), lists[k].end());
  }
  return lists;
}

}  // namespace

void FillNodeBodies(Context& c) {
  c.out.nodeBodies.Build(c.mesh.volumeElements, c.mesh.meshNodeCoords.size());
}

void FillNodeSourceWeights(Context& c) {
  if (!c.on.nodeSources && !c.on.nodeFileSources) return;
  SourceRecord& o = c.out;
  const std::vector<int> local = OwnedPositions(c);
  const std::size_t owned = c.ownedNodes->size();
  std::vector<double>* factors = c.Own(c.part.nodeFactors, owned);
  // s counts every listed node, c the elements around this one.
  auto add = [&](std::vector<double>& weight, const std::vector<int>& list, std::size_t setSize, double v,
                 std::vector<int>* index, int k) {
    for (int n : list) {
      const int j = local[static_cast<std::size_t>(n)];
      if (j < 0) continue;
      const double around = (*factors)[static_cast<std::size_t>(j)];
      if (around <= 0.0) continue;  // a node in no element has no share
      weight[static_cast<std::size_t>(j)] += v / (around * static_cast<double>(setSize));
      if (index) (*index)[static_cast<std::size_t>(j)] = k;
    }
  };
  if (c.on.nodeSources) {
    o.nodeSourceWeight.resize(*c.nodeLayout);
    const auto lists = NodeLists(c, Kind::NodeBased, "NodeBased");
    if (auto* weight = c.Own(o.nodeSourceWeight, owned))
      for (std::size_t k = 0; k < lists.size(); ++k)
        if (!lists[k].empty())
          add(*weight, lists[k], c.in.sourceBodies[k].size(), c.value[k], nullptr, static_cast<int>(k));
    c.Exchange(o.nodeSourceWeight);
  }
  if (c.on.nodeFileSources) {
    // The field solver multiplies the weight by the table of the node's one
    // source, so the file weights replace the constant ones.
    o.nodeSourceIndex.resize(*c.nodeLayout);
    o.nodeSourceWeight.resize(*c.nodeLayout, 0.0);
    const auto lists = NodeLists(c, Kind::NodeBFile, "NodeBFile");
    std::vector<int> first(c.mesh.meshNodeCoords.size(), -1);
    for (std::size_t k = 0; k < lists.size(); ++k)
      for (int n : lists[k]) {
        int& seen = first[static_cast<std::size_t>(n)];
        if (seen >= 0) {
          c.CaseError("Error: node " + std::to_string(n) + " is listed by NodeBFile sources " + std::to_string(seen + 1) +
                          " and " + std::to_string(k + 1) + " of durava.call; a node takes one file source",
                      false);
        } else {
          seen = static_cast<int>(k);
        }
      }
    auto* weight = c.Own(o.nodeSourceWeight, owned);
    auto* index = c.Own(o.nodeSourceIndex, owned);
    if (weight)
      for (std::size_t k = 0; k < lists.size(); ++k)
        if (!lists[k].empty()) add(*weight, lists[k], c.in.sourceBodies[k].size(), 1.0, index, static_cast<int>(k));
    c.Exchange(o.nodeSourceWeight);
    c.Exchange(o.nodeSourceIndex);
  }
}

void FillCircuitWeights(Context& c) {
  SourceRecord& o = c.out;
  // Distinct nodes of each circuit boundary over the whole mesh: the weights
  // of a boundary then sum to 1 whatever the partition.
  std::map<int, std::vector<int>> boundaryNodes;
  const auto& circuit = c.in.ngSpiceTypeBoundaries;
  std::vector<char> isCircuit;
  for (int b : circuit)
    if (b >= 0) {
      if (static_cast<std::size_t>(b) >= isCircuit.size()) isCircuit.resize(static_cast<std::size_t>(b) + 1, 0);
      isCircuit[static_cast<std::size_t>(b)] = 1;
    }
  const auto nodes = c.mesh.meshNodeCoords.size();
  for (const auto& row : c.mesh.boundaryElements) {
    if (row.empty()) continue;
    const int b = row.back();
    if (b < 0 || static_cast<std::size_t>(b) >= isCircuit.size() || !isCircuit[static_cast<std::size_t>(b)]) continue;
    auto& list = boundaryNodes[b];
    for (std::size_t p = 0; p + 1 < row.size(); ++p)
      if (row[p] >= 0 && static_cast<std::size_t>(row[p]) < nodes) list.push_back(row[p]);
  }
  o.circuitNodeBoundary.resize(*c.nodeLayout);
  o.circuitNodeWeight.resize(*c.nodeLayout, 0.0);
  const std::size_t owned = c.ownedNodes->size();
  auto* weight = c.Own(o.circuitNodeWeight, owned);
  auto* index = c.Own(o.circuitNodeBoundary, owned);
  if (weight) {
    const std::vector<int> local = OwnedPositions(c);
    const std::vector<double>& factors = *c.Own(c.part.nodeFactors, owned);
    // Ascending boundary index: a node on two boundaries keeps the higher.
    for (auto& [b, list] : boundaryNodes) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      const double m = static_cast<double>(list.size());
      for (int n : list) {
        const int q = local[static_cast<std::size_t>(n)];
        if (q < 0 || factors[static_cast<std::size_t>(q)] <= 0.0) continue;
        (*weight)[static_cast<std::size_t>(q)] += 1.0 / (factors[static_cast<std::size_t>(q)] * m);
        (*index)[static_cast<std::size_t>(q)] = b;
      }
    }
  }
  c.Exchange(o.circuitNodeWeight);
  c.Exchange(o.circuitNodeBoundary);
}

}  // namespace sourcesort
