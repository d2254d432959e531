// The elements around this rank's nodes sorted by kind, the shape objects
// over those lists, and the volume of every element.
#include <memory>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "core/Globals.h"
#include "mesh/ElementShapes.h"
#include "mesh/MeshSetUp.h"
#include "root/ReadNew.h"

namespace tarrow::mesh {

void ElementTypeLists(ReadNew& rn) {
  std::vector<std::vector<int>>* lists[4] = {&rn.hexElements, &rn.wedgeElements, &rn.tetElements, &rn.tet10Elements};
  std::unordered_map<int, int>* index[4] = {&rn.eightNodeIndex, &rn.sixNodeIndex, &rn.fourNodeIndex, &rn.tenNodeIndex};
  const int kinds[4] = {rn.hexNodes, rn.wedgeNodes, rn.tetNodes, rn.tet10Nodes};
  for (int t = 0; t < 4; ++t) {
    lists[t]->clear();
    index[t]->clear();
  }
  std::vector<char> seen(rn.volumeElements.size(), 0);
  for (const auto& around : rn.nodeElements)
    for (int e : around) {
      if (seen[static_cast<std::size_t>(e)]) continue;
      seen[static_cast<std::size_t>(e)] = 1;
      const auto& row = rn.volumeElements[static_cast<std::size_t>(e)];
      int t = 0;
      while (t < 4 && row.size() != static_cast<std::size_t>(kinds[t]) + 1) ++t;
      if (t == 4) {
        *kGCout << "problem in element (code 51d)" << std::endl;
        continue;
      }
      (*index[t])[e] = static_cast<int>(lists[t]->size());
      lists[t]->push_back(row);
    }
}

// The objects stay until the next set-up: the per-element queries of the
// basis terms remain callable after it.
void BuildShapes(ReadNew& rn) {
  RenewShape(rn.eightNodeShape, rn.meshNodeCoords, rn.hexElements);
  RenewShape(rn.sixNodeShape, rn.meshNodeCoords, rn.wedgeElements);
  RenewShape(rn.fourNodeShape, rn.meshNodeCoords, rn.tetElements);
  if (rn.tet10Elements.empty())
    rn.tenNodeShape.reset();
  else
    RenewShape(rn.tenNodeShape, rn.meshNodeCoords, rn.tet10Elements);
}

void ElementVolumes(ReadNew& rn) {
  rn.elementVolumes.assign(rn.volumeElements.size(), 0.0);
  for (std::size_t e = 0; e < rn.volumeElements.size(); ++e) rn.elementVolumes[e] = rn.VolBElement(static_cast<int>(e));
}

}  // namespace tarrow::mesh
