// A hand-built field-solver set-up on a tetrahedral unit cube over the ranks
// of the world: nodes in slabs along x, each element on the rank of its first
// node, the node pattern, the per-owned-node element tables and the material
// vectors, as the mesh structure set-up would leave them.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <vector>

#include "core/Globals.h"
#include "fem/FieldAssembly.h"
#include "linalg/tests/TestLayouts.h"
#include "mesh/tests/BaseTermsSupport.h"
#include "mesh/tests/TetMeshes.h"

namespace fieldtest {

inline constexpr double kEps0 = 8.8541878128e-12;

// Fills the partition tables of `f` and the mesh tables of `m` for a
// tetrahedral mesh in the unit cube over the ranks of the world; `body` gives
// each element's body from its centroid. The row tables follow in BuildRows.
inline void BuildPartition(FemMatrix& f, MeshRecord& m, testlayout::Mesh& tm, const meshtest::TetMesh& grid,
                           const std::function<int(double x, double y, double z)>& body) {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
  std::iota(kFEMVec.begin(), kFEMVec.end(), 0);
  m.meshNodeCoords = grid.coords;
  m.volumeElements.clear();
  for (const auto& row : grid.elements) {
    std::array<double, 3> c{0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int d = 0; d < 3; ++d) c[static_cast<std::size_t>(d)] += grid.coords[static_cast<std::size_t>(row[k])][d] / 4;
    std::vector<int> e(row.begin(), row.begin() + 4);
    e.push_back(body(c[0], c[1], c[2]));
    m.volumeElements.push_back(e);
  }
  tm = {};
  tm.nodeCount = grid.nodeCount;
  for (const auto& row : m.volumeElements) tm.elements.emplace_back(row.begin(), row.end() - 1);
  tm.owner.assign(m.meshNodeCoords.size(), 0);
  for (std::size_t v = 0; v < tm.owner.size(); ++v)
    tm.owner[v] = std::min(kWorldSize - 1, static_cast<int>(m.meshNodeCoords[v][0] * kWorldSize * 0.999999));
  testlayout::SetupGroup(f, tm, kWorldSize);
  testlayout::BuildLayout(f, tm, 1, f.nodeLayout);
  f.solverComm = f.comm;
  f.ownershipReady = true;
  f.tolerance = 1e-13;
  f.maxIter = 2000;
  f.polynomialOrder = 2;
  SetPatternOwner(&f);

  const auto me = static_cast<std::size_t>(kMyRank);
  const std::vector<int>& owned = f.rankNodes[me];
  const std::set<int> mine(owned.begin(), owned.end());
  std::vector<std::set<int>> held(static_cast<std::size_t>(kWorldSize));
  for (std::size_t e = 0; e < m.volumeElements.size(); ++e) {
    const auto& row = m.volumeElements[e];
    const int owner = tm.owner[static_cast<std::size_t>(row[0])];
    f.elementOwnerRank[static_cast<int>(e)] = owner;
    const bool around = std::any_of(row.begin(), row.end() - 1, [&](int v) { return mine.count(v) > 0; });
    if (owner == kMyRank || around) held[static_cast<std::size_t>(owner)].insert(static_cast<int>(e));
  }
  init_parvector& elements = f.layouts[static_cast<std::size_t>(f.auxLayout)];
  elements.layoutIndex = f.auxLayout;
  elements.slotMaps.assign(static_cast<std::size_t>(kWorldSize), {});
  for (std::size_t r = 0; r < held.size(); ++r) {
    std::uint64_t slot = 0;
    for (int e : held[r]) elements.slotMaps[r][static_cast<std::uint64_t>(e)] = slot++;
  }
}

// The owned nodes' element rows, the shape objects and the row term tables.
inline void BuildRows(FemMatrix& f, MeshRecord& m) {
  basetest::OwnedRows(m, f.rankNodes[static_cast<std::size_t>(kMyRank)]);
  basetest::BuildShapes(m);
  FillBaseTermTables(f, kMyRank, m);
}

inline void BuildMesh(FemMatrix& f, MeshRecord& m, testlayout::Mesh& tm, const meshtest::TetMesh& grid,
                      const std::function<int(double x, double y, double z)>& body) {
  BuildPartition(f, m, tm, grid, body);
  BuildRows(f, m);
}

// n^3 cubes.
inline void BuildCube(FemMatrix& f, MeshRecord& m, testlayout::Mesh& tm, int n,
                      const std::function<int(double x, double y, double z)>& body, unsigned seed = 0) {
  BuildMesh(f, m, tm, meshtest::CubeGrid(n, seed), body);
}

// This rank's owned nodes where `fixed` gives a value: global numbers,
// owned positions and values.
inline void FixOwned(const FemMatrix& f, const MeshRecord& m,
                     const std::function<bool(const std::array<double, 3>&, double&)>& fixed, std::vector<int>& nodes,
                     std::vector<int>& rows, std::vector<double>& values) {
  nodes.clear(), rows.clear(), values.clear();
  const std::vector<int>& owned = f.rankNodes[static_cast<std::size_t>(kMyRank)];
  for (std::size_t p = 0; p < owned.size(); ++p) {
    double v = 0;
    if (fixed(m.meshNodeCoords[static_cast<std::size_t>(owned[p])], v)) {
      nodes.push_back(owned[p]);
      rows.push_back(static_cast<int>(p));
      values.push_back(v);
    }
  }
}

// An element vector from one value per element, ghosts included.
inline parvector<double> PerElement(const FemMatrix& f, const MeshRecord& m, const std::function<double(int body)>& value) {
  std::vector<double> global(m.volumeElements.size());
  for (std::size_t e = 0; e < global.size(); ++e) global[e] = value(m.volumeElements[e].back());
  return parvector<double>(global, f.layouts[static_cast<std::size_t>(f.auxLayout)]);
}

struct Case {
  MeshRecord m;
  FemMatrix f;
  testlayout::Mesh tm;
  std::vector<int> fixedNodes, fixedRows;  // this rank's fixed nodes and their owned positions
  std::vector<double> fixedValues;

  tarrow::FieldDomain Mesh() const { return {f, m, kMyRank}; }
  const init_parvector& Nodes() const { return f.layouts[static_cast<std::size_t>(f.nodeLayout)]; }
  const init_parvector& Elements() const { return f.layouts[static_cast<std::size_t>(f.auxLayout)]; }
  const std::vector<int>& Owned() const { return f.rankNodes[static_cast<std::size_t>(kMyRank)]; }
  const std::array<double, 3>& X(int g) const { return m.meshNodeCoords[static_cast<std::size_t>(g)]; }

  void Build(int n, const std::function<int(double x, double y, double z)>& body, unsigned seed = 0) {
    BuildCube(f, m, tm, n, body, seed);
  }
  void Build(const meshtest::TetMesh& grid, const std::function<int(double x, double y, double z)>& body) {
    BuildMesh(f, m, tm, grid, body);
  }
  // Owned nodes where `fixed` gives a value become fixed nodes.
  void Fix(const std::function<bool(const std::array<double, 3>&, double&)>& fixed) {
    FixOwned(f, m, fixed, fixedNodes, fixedRows, fixedValues);
  }
  // An element vector from a value per body, ghosts included.
  parvector<double> PerBody(const std::vector<double>& perBody) const {
    return PerElement(f, m, [&](int b) { return perBody.at(static_cast<std::size_t>(b)); });
  }
  parvector<double> NodeZeros() const { return parvector<double>(Nodes()); }
};

// Potential matrix of `rec` built, fixed and scaled with the given materials.
struct Materials {
  parvector<double> sigmaE, epsE, sigmaN, weight;
};

inline Materials MakeMaterials(const Case& c, const std::vector<double>& eps, const std::vector<double>& sigma) {
  return {c.PerBody(sigma), c.PerBody(eps), c.NodeZeros(), c.NodeZeros()};
}

}  // namespace fieldtest
