// Matching of the surface model's mesh to the field mesh by nearest nodes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/NearestNode.h"
#include "core/tests/CoreTestSupport.h"
#include "core/tests/RootFixture.h"
#include "plasma/PIC.h"
#include "root/ReadNew.h"
#include "surface/MeshInitialize.h"
#include "surface/SurfControl.h"

namespace {

using coretest::CapturedLog;
using MI = ReadNew::MeshInitialize;
using tarrow::Point3;

int BruteForceNearest(const std::vector<Point3>& points, const Point3& q) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(points.size()); ++i)
    if (tarrow::SquaredDistance(points[i], q) < tarrow::SquaredDistance(points[best], q)) best = i;
  return best;
}

TEST(NearestNode, SameAnswerAsTheScanIncludingTies) {
  std::mt19937_64 random(7);
  // A lattice gives many exactly equal distances; random points the rest.
  std::vector<Point3> points;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k) points.push_back({0.5 * i, 0.5 * j, 0.5 * k});
  std::uniform_real_distribution<double> u(-0.5, 3.0);
  for (int i = 0; i < 300; ++i) points.push_back({u(random), u(random), u(random)});
  points.push_back(points[17]);  // a duplicate: the first copy wins
  std::shuffle(points.begin(), points.end(), random);
  const tarrow::NearestNodeIndex index(points);
  for (int q = 0; q < 3000; ++q) {
    Point3 p;
    if (q % 3 == 0)  // lattice midpoints: equidistant from several nodes
      p = {0.25 * static_cast<double>(random() % 12), 0.25 * static_cast<double>(random() % 12),
           0.25 * static_cast<double>(random() % 12)};
    else
      p = {u(random), u(random), u(random)};
    ASSERT_EQ(index.Nearest(p), BruteForceNearest(points, p)) << q;
  }
  EXPECT_EQ(tarrow::NearestNodeIndex({}).Nearest({0, 0, 0}), -1);
}

using Matching = roottest::FreshRoot;

// Field-mesh square of two triangles on boundary 0 ("Surf_I_Durava"); the
// surface mesh has the same four corners, numbered differently.
void SquareCase(ReadNew& rn) {
  rn.meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
  rn.boundaryKinds = {{{"Surf_I_Durava", 0.0}}, {{"Regular", 1.0}}};
  rn.boundaryElements = {{0, 1, 2, 0}, {0, 2, 3, 0}, {4, 4, 1}};
  rn.nodeBoundary = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}};
  MI::kMeshNodes = {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  MI::kMeshElems = {{3, 2, 1}, {4, 2, 1}};  // (1,0,0)-(0,0,0)... in another order
  auto& solver = rn.surfControl.wholeSurface;
  solver.surfaceNodeElements = {{1, {0, 1}}, {2, {0, 1}}, {3, {0}}, {4, {1}}};
}

TEST_F(Matching, SurfaceTrianglesCoverTheBoundaryTriangles) {
  CapturedLog log;
  SquareCase(rn);
  rn.picEnabled = true;
  rn.IndependentBoundaries();
  EXPECT_EQ(rn.nodeSurfaceElements[0], (std::vector<int>{0, 1})) << "surface node 2";
  EXPECT_EQ(rn.nodeSurfaceElements[1], (std::vector<int>{0})) << "surface node 3";
  EXPECT_EQ(rn.nodeSurfaceElements[2], (std::vector<int>{0, 1}));
  EXPECT_EQ(rn.nodeSurfaceElements[3], (std::vector<int>{1}));
  EXPECT_EQ(rn.nodeSurfaceElements.count(4), 0u) << "not a Surf_I_Durava node";
  const auto& fieldNodes = rn.surfControl.wholeSurface.surfaceElementFieldNodes;
  EXPECT_EQ(fieldNodes.at(0), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(fieldNodes.at(1), (std::vector<int>{3, 0, 2}));
  EXPECT_EQ(rn.pic.surfaceSlot, (std::unordered_map<int, int>{{0, 0}, {1, 1}}));
  EXPECT_EQ(log.str(), "");
}

// The boundary file's quadrilateral 0-1-2-3 of the unit square, split by the
// reader along 0-2, against surface meshes split along either diagonal.
TEST_F(Matching, EitherDiagonalOfAQuadrilateralFaceMatches) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> triangles;  // 1-based surface nodes = field node + 1
    std::vector<int> partner;                 // as the reader leaves it
    std::unordered_map<int, int> slots;       // boundary row -> surface element
  } cases[] = {
      {"the reader's diagonal", {{1, 2, 3}, {3, 4, 1}}, {1, 0}, {{0, 0}, {1, 1}}},
      {"the other diagonal", {{1, 2, 4}, {2, 3, 4}}, {1, 0}, {{0, 0}, {1, 1}}},
      {"the other diagonal, turned and in the other order", {{4, 3, 2}, {2, 4, 1}}, {1, 0}, {{1, 0}, {0, 1}}},
      {"two triangles of the file, not a quadrilateral", {{1, 2, 4}, {2, 3, 4}}, {-1, -1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_unique<ReadNew>();
    ReadNew& r = *root;
    CapturedLog log;
    r.meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    r.boundaryKinds = {{{"Surf_I_Durava", 0.0}}};
    r.boundaryElements = {{0, 1, 2, 0}, {2, 3, 0, 0}};
    r.boundaryQuadPartner = c.partner;
    MI::kMeshNodes = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    MI::kMeshElems = c.triangles;
    r.picEnabled = true;
    r.IndependentBoundaries();
    EXPECT_EQ(r.pic.surfaceSlot, c.slots);
    const auto& index = r.surfControl.wholeSurface.surfaceElementIndex;
    if (c.slots.empty()) {
      EXPECT_TRUE(log.Has("Error in Surf_I_Durava 0 Matching (code 011425b)\n")) << log.str();
      EXPECT_TRUE(log.Has("Error in Surf_I_Durava 1 Matching (code 011425b)\n")) << log.str();
      continue;
    }
    EXPECT_EQ(log.str(), "");
    // Hits on a half go to the element whose currents come back to that half:
    // the face neither loses nor doubles its charge.
    ASSERT_EQ(index.size(), 2u);
    for (const auto& [row, element] : r.pic.surfaceSlot) EXPECT_EQ(index.at(element), row) << "row " << row;
  }
}

TEST_F(Matching, EquidistantNodesGoToTheFirst) {
  rn.meshNodeCoords = {{0, 0, 0}};
  rn.boundaryKinds = {{{"Surf_I_Durava", 0.0}}};
  rn.nodeBoundary = {{0, 0}};
  MI::kMeshNodes.assign(10, {9, 9, 9});
  MI::kMeshNodes[4] = {1, 0, 0};
  MI::kMeshNodes[9] = {0, -1, 0};
  rn.surfControl.wholeSurface.surfaceNodeElements = {{5, {44}}, {10, {99}}};
  rn.IndependentBoundaries();
  EXPECT_EQ(rn.nodeSurfaceElements[0], (std::vector<int>{44}));
}

TEST_F(Matching, UnmatchedElementsAreReported) {
  CapturedLog log;
  SquareCase(rn);
  rn.surfaceFieldCoupling = true;
  MI::kMeshNodes.push_back({0.01, 0.0, 0.0});   // node 5, next to field node 0
  MI::kMeshNodes.push_back({0.0, 0.2, 0.0});    // node 6, next to field node 0
  MI::kMeshElems.push_back({5, 6, 1});          // degenerate: field nodes 0, 0, 2
  MI::kMeshElems.push_back({2, 3, 4, 1});       // quadrilateral
  rn.IndependentBoundaries();
  EXPECT_TRUE(log.Has("Error in Surf_I_Durava 2 Matching (code 011425b)\n")) << log.str();
  EXPECT_TRUE(log.Has("Error in Surf_I_Durava 3 Matching (code 011425a)\n")) << log.str();
  EXPECT_EQ(rn.surfControl.wholeSurface.surfaceElementFieldNodes.at(2).size(), 3u);
  EXPECT_EQ(rn.pic.surfaceSlot.size(), 2u);
}

TEST_F(Matching, WithoutCouplingOnlyTheNodeListsAreFilled) {
  CapturedLog log;
  SquareCase(rn);
  MI::kMeshElems.push_back({2, 3, 4, 1});
  rn.IndependentBoundaries();
  EXPECT_EQ(rn.nodeSurfaceElements.size(), 4u);
  EXPECT_TRUE(rn.surfControl.wholeSurface.surfaceElementFieldNodes.empty());
  EXPECT_TRUE(rn.pic.surfaceSlot.empty());
  EXPECT_EQ(log.str(), "");

  auto none = std::make_unique<ReadNew>();
  SquareCase(*none);
  none->boundaryKinds[0] = {{"SurfDurava", 0.0}};
  none->IndependentBoundaries();
  EXPECT_TRUE(none->nodeSurfaceElements.empty());
}

TEST_F(Matching, EmptySurfaceMeshLeavesEverythingUntouched) {
  CapturedLog log;
  SquareCase(rn);
  MI::kMeshNodes.clear();
  MI::kMeshElems.clear();
  rn.picEnabled = true;
  rn.IndependentBoundaries();
  EXPECT_TRUE(rn.nodeSurfaceElements.empty());
  EXPECT_TRUE(rn.pic.surfaceSlot.empty());
}

}  // namespace
