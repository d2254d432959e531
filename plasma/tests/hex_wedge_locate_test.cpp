// Walking to and locating points in meshes of hexahedra and of wedges,
// checked against a search that knows the mesh's construction.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <set>

#include "mesh/MeshRecord.h"
#include "plasma/ElementLocate.h"
#include "plasma/ElementWalk.h"
#include "root/ReadNew.h"

namespace tarrow {
namespace {

using P3 = std::array<double, 3>;

// n^3 unit cells mapped by x = A u + b (A of positive determinant, so faces
// stay planar and the node order right-handed); each cell one hexahedron or
// two wedges split along its bottom diagonal (0,0)-(1,1).
struct CellMesh {
  int n;
  bool wedges;
  std::array<std::array<double, 3>, 3> A{{{0.3, 0.05, 0.0}, {-0.04, 0.25, 0.02}, {0.01, 0.0, 0.2}}};
  P3 b{-0.2, 0.1, 0.3};
  std::unique_ptr<ReadNew> root = std::make_unique<ReadNew>();  // the mesh record the division fills
  MeshRecord& m = *root;
  std::vector<double> volumes;
  std::vector<std::vector<int>> noBoundary;
  std::vector<int> noParents;

  CellMesh(int cells, bool w) : n(cells), wedges(w) {
    const auto id = [&](int i, int j, int k) { return (k * (n + 1) + j) * (n + 1) + i; };
    for (int k = 0; k <= n; ++k)
      for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.meshNodeCoords.push_back(Map({double(i), double(j), double(k)}));
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          const int c[8] = {id(i, j, k),         id(i + 1, j, k),         id(i + 1, j + 1, k),     id(i, j + 1, k),
                            id(i, j, k + 1),     id(i + 1, j, k + 1),     id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
          if (!wedges) {
            m.volumeElements.push_back({c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 0});
          } else {
            m.volumeElements.push_back({c[0], c[1], c[2], c[4], c[5], c[6], 0});
            m.volumeElements.push_back({c[0], c[2], c[3], c[4], c[6], c[7], 0});
          }
        }
    volumes.assign(m.volumeElements.size(), 1.0);
  }
  P3 Map(const P3& u) const {
    P3 x;
    for (int r = 0; r < 3; ++r) x[r] = A[r][0] * u[0] + A[r][1] * u[1] + A[r][2] * u[2] + b[r];
    return x;
  }
  // The element holding the cell point u, -1 too near a face to tell.
  int Holding(const P3& u) const {
    int cell[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
      cell[a] = static_cast<int>(std::floor(u[a]));
      f[a] = u[a] - cell[a];
      if (f[a] < 1e-6 || f[a] > 1 - 1e-6) return -1;
    }
    const int c = (cell[2] * n + cell[1]) * n + cell[0];
    if (!wedges) return c;
    if (std::abs(f[0] - f[1]) < 1e-6) return -1;
    return 2 * c + (f[0] > f[1] ? 0 : 1);
  }
  PicMesh Mesh() const { return {m.meshNodeCoords, m.volumeElements, volumes, noBoundary, noParents}; }
};

TEST(HexAndWedgeMeshes, WalkAndLocateAgreeWithTheConstruction) {
  for (const bool wedges : {false, true}) {
    SCOPED_TRACE(wedges ? "wedges" : "hexahedra");
    CellMesh cm(4, wedges);
    const std::size_t ne = cm.m.volumeElements.size();
    std::vector<int> all(ne);
    for (std::size_t e = 0; e < ne; ++e) all[e] = static_cast<int>(e);
    PicDomain d = MakePicDomain(cm.Mesh(), std::vector<int>(ne, 0), 0, {});
    ASSERT_FALSE(d.faces.fourEach);  // the walks below read the starts
    ASSERT_EQ(FillSubTetLists(all, cm.m), 0u);
    d.subTets = &cm.m.subTetLists;

    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 4.0);
    int checked = 0, crossings = 0;
    while (checked < 400) {
      const P3 to = {u(rng), u(rng), u(rng)}, from = {u(rng), u(rng), u(rng)};
      const int expected = cm.Holding(to), start = cm.Holding(from);
      if (expected < 0 || start < 0) continue;
      const P3 x = cm.Map(to), x0 = cm.Map(from);
      ASSERT_TRUE(InsideElement(d.faces, expected, x.data()));
      const WalkResult r = Walk(d, start, x0.data(), x.data());
      ASSERT_FALSE(r.wall);
      ASSERT_FALSE(r.overflow);
      EXPECT_EQ(r.element, expected);
      crossings += r.crossings;

      // The weights rebuild the point from the element's own vertices.
      int nodes[4];
      double w[4];
      ASSERT_TRUE(ElementWeights(d, expected, x.data(), nodes, w));
      const auto& el = cm.m.volumeElements[static_cast<std::size_t>(expected)];
      const std::set<int> own(el.begin(), el.end() - 1);
      P3 back{0, 0, 0};
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(own.count(nodes[k])) << nodes[k];
        EXPECT_GE(w[k], -1e-12);
        EXPECT_LE(w[k], 1.0 + 1e-12);
        sum += w[k];
        for (int a = 0; a < 3; ++a) back[a] += w[k] * cm.m.meshNodeCoords[static_cast<std::size_t>(nodes[k])][a];
      }
      EXPECT_NEAR(sum, 1.0, 1e-12);
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(back[a], x[a], 1e-12);
      ++checked;
    }
    EXPECT_GT(crossings, 400) << "the walks cross faces";

    // A point on an edge that several sub-tetrahedra share is still given
    // weights in range.
    const auto& el = cm.m.volumeElements[0];
    const auto& X = cm.m.meshNodeCoords;
    const std::size_t near = 1, far = wedges ? 5 : 7;
    P3 mid;
    for (int a = 0; a < 3; ++a) mid[a] = 0.5 * (X[static_cast<std::size_t>(el[near])][a] + X[static_cast<std::size_t>(el[far])][a]);
    int nodes[4];
    double w[4];
    ASSERT_TRUE(ElementWeights(d, 0, mid.data(), nodes, w));
    for (int k = 0; k < 4; ++k) EXPECT_GE(w[k], -1e-12);

    // An element this rank does not own has no sub-tetrahedra: not located.
    PicDomain other = MakePicDomain(cm.Mesh(), std::vector<int>(ne, 1), 0, {});
    other.subTets = &cm.m.subTetLists;
    EXPECT_FALSE(ElementWeights(other, 0, mid.data(), nodes, w));
  }
}

}  // namespace
}  // namespace tarrow
