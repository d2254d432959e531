// The benchmarks' system: the 3-D 7-point Laplacian (6 on the diagonal, -1 to
// each neighbour, zero walls) on an n^3 edge grid dealt out in slabs, set up
// as the mesh set-up would for a field-solver group of the whole world.
#pragma once

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"

namespace tarrow::bench {

// Builds layout 0 of m and fills A (unit scales) on it; returns the mesh.
inline testlayout::Mesh BuildLaplacian(int edge, FemMatrix& m, CSRFormat& A) {
  testlayout::Mesh mesh = testlayout::EdgeGrid3D(edge);
  testlayout::OwnSlabs(mesh, kWorldSize);
  testlayout::SetupGroup(m, mesh, kWorldSize);
  testlayout::BuildLayout(m, mesh, 1, 0);
  m.solverComm = m.comm;
  SetPatternOwner(&m);
  A.Initialize(0, false);
  const auto adj = testlayout::Adjacency(mesh);
  for (const auto& [g, p] : m.layouts[0].ownedPos)
    for (int c : adj[g]) A.INS(static_cast<int>(g), c, static_cast<int>(g) == c ? 6.0 : -1.0);
  m.GetParallelStructure(A);
  return mesh;
}

// A 1 on this rank's owned rows.
inline std::vector<double> ProductOfOnes(FemMatrix& m, const CSRFormat& A) {
  const init_parvector& L = m.layouts[static_cast<std::size_t>(A.layoutIndex)];
  parvector<double> one(L);
  one.resize(L, 1.0);
  std::vector<double> b(L.ownedPos.size(), 0.0);
  m.MatVecMPI(A, b, one);
  return b;
}

}  // namespace tarrow::bench
