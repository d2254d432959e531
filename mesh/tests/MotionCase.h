// A root object holding the two-body tetrahedral cube as the mesh readers
// leave it, with the element file that a refill reads back, for the mesh
// motion tests and benchmark.
#pragma once

#include <fstream>
#include <string>

#include "mesh/tests/SourceSortSupport.h"
#include "root/ReadNew.h"

namespace sourcetest {

// n^3 cubes of six tetrahedra in the world's group; each tetrahedron is its
// own partition cell, the faces on x = 0 and x = 1 are boundaries 0 and 1.
inline void LoadTwoBodyCube(ReadNew& r, int n) {
  World();
  r.comm = WMPI_COMM_WORLD;
  r.rankCount = kWorldSize;
  TwoBodyCube(r, n);
  r.partitionTets = r.volumeElements;
  r.partitionTetElement.clear();
  for (std::size_t e = 0; e < r.volumeElements.size(); ++e) r.partitionTetElement[static_cast<int>(e)] = static_cast<int>(e);
  r.meshBoundaryNodes.clear();
  for (const auto& b : r.boundaryElements) r.meshBoundaryNodes.insert(b.begin(), b.end() - 1);
  r.meshNodeIds.clear();
  for (std::size_t v = 0; v < r.meshNodeCoords.size(); ++v) r.meshNodeIds.insert(static_cast<int>(v) + 1);
  r.maxBodyIndex = 1;
  r.maxBoundaryIndex = 1;
  r.boundaryKinds.assign(2, BoundaryKind{{"Potential", 0.0}});
  r.bodySources = {{0, 1}, {0, 1}};
}

// durava.elmt in the working directory for the elements in memory; element
// `edited` (when not -1) gets another body.
inline void WriteElementFile(const ReadNew& r, int edited = -1) {
  std::ofstream out("durava.elmt");
  for (std::size_t e = 0; e < r.volumeElements.size(); ++e) {
    const auto& row = r.volumeElements[e];
    out << e + 1 << ' ' << row.back() + 1 + (static_cast<int>(e) == edited ? 1 : 0) << " 504";
    for (std::size_t p = 0; p + 1 < row.size(); ++p) out << ' ' << row[p] + 1;
    out << '\n';
  }
}

}  // namespace sourcetest
