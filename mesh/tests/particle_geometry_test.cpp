// Face tables and sub-tetrahedra checked against geometry: orientation,
// closure, volume, and the barycentric identities of the weights.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "mesh/MeshRecord.h"
#include "mesh/tests/ShapeTestSupport.h"
#include "root/ReadNew.h"

namespace {

using namespace shapetest;

struct LogCapture {
  std::ostringstream text;
  std::ostream* saved = kGCout;
  LogCapture() { kGCout = &text; }
  ~LogCapture() { kGCout = saved; }
};

// One element of `kind` nodes on its own mesh, owned by rank 0.
struct OneElement {
  MeshRecord mesh;
  FemMatrix partition;
  explicit OneElement(const std::vector<Point>& points, std::vector<int> row = {}) {
    mesh.meshNodeCoords = NodeTable(points.begin(), points.end());
    if (row.empty())
      for (std::size_t k = 0; k < points.size(); ++k) row.push_back(static_cast<int>(k));
    row.push_back(0);
    mesh.volumeElements = {row};
    partition.elementOwnerRank[0] = 0;
    partition.neighbourRanks = {0};
  }
};

Point At(const MeshRecord& m, int node) { return m.meshNodeCoords[static_cast<std::size_t>(node)]; }

Point Centre(const std::vector<Point>& points) {
  Point c{0, 0, 0};
  for (const Point& p : points)
    for (int i = 0; i < 3; ++i) c[i] += p[i] / static_cast<double>(points.size());
  return c;
}

double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

std::vector<Point> RandomElement(std::mt19937& rng, int kind, bool mirror) {
  Point O;
  Matrix M;
  RandomFrame(rng, O, M, mirror);
  return AffineElement(kind, O, M);
}

// A surface given per triangle as area x inward unit normal and centroid:
// every normal points into the element, the surface closes (sum A n = 0) and
// encloses the element's volume (-1/3 sum A n . c, the divergence theorem).
struct Facet {
  Point areaNormal, centre;
};
void ExpectClosedInward(const OneElement& one, const std::vector<Point>& points, const std::vector<Facet>& facets) {
  const Point centre = Centre(points);
  Point closure{0, 0, 0};
  double volume = 0.0;
  for (const Facet& f : facets) {
    EXPECT_GT(Dot(f.areaNormal, Sub(centre, f.centre)), 0.0) << points.size() << " nodes";
    for (int i = 0; i < 3; ++i) closure[i] += f.areaNormal[i];
    volume -= Dot(f.areaNormal, f.centre) / 3.0;
  }
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(closure[i], 0.0, 1e-13) << points.size() << " nodes";
  EXPECT_NEAR(volume, one.mesh.VolBElement(0), 1e-12) << points.size() << " nodes";
}

std::size_t TriangleCount(int kind) { return kind == 4 ? 4u : kind == 6 ? 8u : 12u; }

// Mirrored elements are listed left-handed: their normals point inwards too.
TEST(ElementFaces, StandardAndMirroredElementsPointInwardAndClose) {
  std::mt19937 rng(20);
  for (int kind : {4, 6, 8})
    for (int trial = 0; trial < 10; ++trial) {
      const std::vector<Point> points = RandomElement(rng, kind, trial % 2 == 1);
      OneElement one(points);
      FillElementEdgeTables(one.partition, one.mesh);
      const auto& nodes = one.mesh.elementFaceNodes[0];
      ASSERT_EQ(nodes.size(), TriangleCount(kind));
      std::vector<Facet> facets;
      for (std::size_t f = 0; f < nodes.size(); ++f) {
        const auto& n = one.mesh.elementFaceNormals[0][f];
        const double A = one.mesh.elementFaceAreas[0][f];
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-14);
        facets.push_back({{A * n[0], A * n[1], A * n[2]},
                          Centre({At(one.mesh, nodes[f][0]), At(one.mesh, nodes[f][1]), At(one.mesh, nodes[f][2])})});
      }
      ExpectClosedInward(one, points, facets);
    }
}

TEST(ElementFaces, UnitTetrahedronWorkedFaces) {
  OneElement one({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  FillElementEdgeTables(one.partition, one.mesh);
  const auto& n = one.mesh.elementFaceNormals[0];
  EXPECT_NEAR(one.mesh.elementFaceAreas[0][0], 0.5, 1e-15);
  EXPECT_EQ(n[0], (std::vector<double>{0, 0, 1}));
  EXPECT_NEAR(one.mesh.elementFaceAreas[0][2], std::sqrt(3.0) / 2, 1e-15);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[2][i], -1 / std::sqrt(3.0), 1e-15);
  EXPECT_EQ(one.mesh.elementFaceNodes[0][2], (std::vector<int>{1, 3, 2}));
}

TEST(ElementFaces, SkippedElementsRebuildsAndBadPartitions) {
  OneElement one({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  one.mesh.volumeElements.push_back({0, 1, 2, 3, 0});  // owned by a rank far away
  one.mesh.volumeElements.push_back({0, 1, 2, 3, 0, 0});  // five nodes
  one.partition.elementOwnerRank[1] = 5;
  one.partition.elementOwnerRank[2] = 0;
  LogCapture log;
  FillElementEdgeTables(one.partition, one.mesh);
  for (std::size_t e : {1u, 2u}) {
    EXPECT_TRUE(one.mesh.elementFaceNodes[e].empty());
    EXPECT_TRUE(one.mesh.elementFaceAreas[e].empty());
    EXPECT_TRUE(one.mesh.elementFaceNormals[e].empty());
  }
  EXPECT_EQ(log.text.str(), "");
  // A second call sees the moved nodes only.
  one.mesh.meshNodeCoords[3] = {0, 0, 2};
  FillElementEdgeTables(one.partition, one.mesh);
  ASSERT_EQ(one.mesh.elementFaceAreas[0].size(), 4u);
  EXPECT_NEAR(one.mesh.elementFaceAreas[0][1], 1.0, 1e-15);  // nodes 0 3 1
  one.partition.elementOwnerRank.erase(2);
  EXPECT_THROW(FillElementEdgeTables(one.partition, one.mesh), std::logic_error);
}

TEST(ElementFaces, RepeatedNodeHexahedronStoresZeroNormals) {
  // The unit cube with node 6 moved onto node 7: two triangles collapse.
  std::vector<Point> cube = ReferenceNodes(8);
  OneElement one(cube, {0, 1, 2, 3, 4, 5, 7, 7});
  FillElementEdgeTables(one.partition, one.mesh);
  int zero = 0;
  for (std::size_t f = 0; f < 12; ++f) {
    const auto& n = one.mesh.elementFaceNormals[0][f];
    for (double v : n) ASSERT_TRUE(std::isfinite(v));
    if (n == std::vector<double>{0, 0, 0}) {
      ++zero;
      EXPECT_EQ(one.mesh.elementFaceAreas[0][f], 0.0);
    }
  }
  EXPECT_EQ(zero, 2);  // 5 7 6 and 6 7 2
}

// ---- surface triangles and projected areas ----

TEST(ElementTriangles, StandardElementsPointInwardAndClose) {
  std::mt19937 rng(13);
  for (int kind : {4, 6, 8})
    for (int trial = 0; trial < 5; ++trial) {
      const std::vector<Point> points = RandomElement(rng, kind, false);
      OneElement one(points);
      std::vector<int> nodes = one.mesh.volumeElements[0];
      nodes.pop_back();
      const auto triangles = one.mesh.ElementTriangles(nodes);
      ASSERT_EQ(triangles.size(), TriangleCount(kind));
      std::vector<Facet> facets;
      for (const auto& t : triangles) {
        const Point p0 = At(one.mesh, t[0]), p1 = At(one.mesh, t[1]), p2 = At(one.mesh, t[2]);
        const Point a = Sub(p1, p0), b = Sub(p2, p0);
        facets.push_back({{(a[1] * b[2] - a[2] * b[1]) / 2, (a[2] * b[0] - a[0] * b[2]) / 2,
                           (a[0] * b[1] - a[1] * b[0]) / 2},
                          Centre({p0, p1, p2})});
      }
      ExpectClosedInward(one, points, facets);
    }
}

TEST(ElementArea, BoxesAndFacesWithoutNormal) {
  // A box a x b x c shows 2bc along x, 2ac along y, 2ab along z.
  const double a = 2, b = 3, c = 0.5;
  std::vector<Point> box = ReferenceNodes(8);
  for (Point& p : box) p = {a * p[0], b * p[1], c * p[2]};
  OneElement one(box);
  const std::vector<int> hex{0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_NEAR(one.mesh.ElementArea(1, hex), 2 * b * c, 1e-14);
  EXPECT_NEAR(one.mesh.ElementArea(2, hex), 2 * a * c, 1e-14);
  EXPECT_NEAR(one.mesh.ElementArea(3, hex), 2 * a * b, 1e-14);
  // A tetrahedron flat in z = 0: its faces have no normal along z but two of
  // them lie in the plane; nothing non-finite comes out.
  one.mesh.meshNodeCoords.push_back({1, 1, 0});
  const double flat = one.mesh.ElementArea(3, {0, 1, 3, 8});
  EXPECT_TRUE(std::isfinite(flat));
  EXPECT_EQ(one.mesh.ElementArea(1, {0, 1, 2, 2}), 0.0);  // repeated node: no area
  LogCapture log;
  EXPECT_EQ(one.mesh.ElementArea(1, {0, 1, 2, 3, 4}), 0.0);
  EXPECT_EQ(log.text.str(), "error in ElementArea: code 91p\n");
}

// ---- sub-tetrahedra ----

// Normal k of every record points away from vertex k.
void ExpectOutward(const MeshRecord& m, const TE4SubStruct& r) {
  for (int k = 0; k < 4; ++k) {
    const Point face = At(m, r.vertexNodes[(k + 1) % 4]);
    const Point n{r.faceNormals[k][0], r.faceNormals[k][1], r.faceNormals[k][2]};
    EXPECT_LT(Dot(n, Sub(At(m, r.vertexNodes[k]), face)), 0.0) << "face " << k;
  }
}

TEST(SubTetrahedra, RecordsTileBothHandednessesWithOutwardNormals) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> s(0.05, 0.95);
  for (int kind : {4, 6, 8})
    for (bool mirror : {false, true}) {
      OneElement one(RandomElement(rng, kind, mirror));
      EXPECT_EQ(FillSubTetLists({0}, one.mesh), 0u);
      const auto& list = one.mesh.subTetLists[0];
      ASSERT_EQ(list.size(), kind == 4 ? 1u : kind == 6 ? 3u : 6u);
      double volume = 0.0;
      for (const TE4SubStruct& r : list) {
        volume += r.volumeTimes3 / 3.0;
        ExpectOutward(one.mesh, r);
        // A random point in the record: weights sum to 1 and reproduce it.
        double b[4] = {s(rng), s(rng), s(rng), s(rng)}, sum = b[0] + b[1] + b[2] + b[3];
        Point P{0, 0, 0};
        for (int k = 0; k < 4; ++k)
          for (int i = 0; i < 3; ++i) P[i] += b[k] / sum * At(one.mesh, r.vertexNodes[k])[i];
        const std::vector<double> w = r.Values({P[0], P[1], P[2]});
        Point back{0, 0, 0};
        for (int k = 0; k < 4; ++k) {
          EXPECT_NEAR(w[k], b[k] / sum, 1e-12);
          for (int i = 0; i < 3; ++i) back[i] += w[k] * At(one.mesh, r.vertexNodes[k])[i];
        }
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-15);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], P[i], 1e-12);
        // The gradient of the linear field f = 2 - x + 3y + 0.5z.
        const Point g{-1.0, 3.0, 0.5};
        for (int axis = 0; axis < 3; ++axis) {
          const std::vector<double> d = r.GradValues({P[0], P[1], P[2]}, axis);
          double slope = 0.0;
          for (int k = 0; k < 4; ++k) slope += d[k] * (2.0 + Dot(g, At(one.mesh, r.vertexNodes[k])));
          EXPECT_NEAR(slope, g[axis], 1e-12);
        }
      }
      EXPECT_NEAR(volume, one.mesh.VolBElement(0), 1e-12) << "kind " << kind << " mirror " << mirror;
    }
}

TEST(SubTetrahedra, ReferenceRecordAndSwappedNodes) {
  const double r3 = std::sqrt(3.0);
  OneElement one(ReferenceNodes(4));
  FillSubTetLists({0}, one.mesh);
  const TE4SubStruct& r = one.mesh.subTetLists[0][0];
  const double areas[4] = {r3 / 2, 0.5, 0.5, 0.5};
  const double normals[4][3] = {{1 / r3, 1 / r3, 1 / r3}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(r.faceAreas[k], areas[k], 1e-15);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.faceNormals[k][i], normals[k][i], 1e-15);
    EXPECT_EQ(r.vertexLocalIndices[k], k);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.centroid[i], 0.25);
  EXPECT_EQ(r.volumeTimes3, 0.5);
  const double cases[][7] = {{0, 0, 0, 1, 0, 0, 0},      {1, 0, 0, 0, 1, 0, 0},         {0, 0, 1, 0, 0, 0, 1},
                             {.25, .25, .25, .25, .25, .25, .25}, {.35, .25, .25, .15, .35, .25, .25}};
  for (const auto& c : cases) {
    const std::vector<double> w = r.Values({c[0], c[1], c[2]});
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(w[k], c[3 + k], 1e-15);
  }
  EXPECT_EQ(r.Values({0.25, 0.25, 0.25}), (std::vector<double>{0.25, 0.25, 0.25, 0.25}));
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double> expected{-1, 0, 0, 0};
    expected[static_cast<std::size_t>(axis) + 1] = 1;
    const std::vector<double> g = r.GradValues({9, 9, 9}, axis);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(g[k], expected[k], 1e-15);
  }
  // Nodes 0 and 1 exchanged: a left-handed record whose normals still point out.
  OneElement swapped(ReferenceNodes(4), {1, 0, 2, 3});
  FillSubTetLists({0}, swapped.mesh);
  const TE4SubStruct& s = swapped.mesh.subTetLists[0][0];
  EXPECT_NEAR(s.faceAreas[0], 0.5, 1e-15);
  EXPECT_NEAR(s.faceAreas[1], r3 / 2, 1e-15);
  EXPECT_EQ(s.volumeTimes3, 0.5);
  ExpectOutward(swapped.mesh, s);
  EXPECT_NEAR(s.Values({1, 0, 0})[0], 1.0, 1e-15);
}

TEST(SubTetrahedra, DegenerateAndUnsplitElements) {
  std::vector<Point> nodes = ReferenceNodes(8);
  OneElement one(nodes, {0, 1, 2, 3, 4, 5, 7, 7});  // node 6 collapsed onto 7
  one.mesh.volumeElements.push_back({0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0});  // ten nodes
  one.mesh.volumeElements.push_back({0, 1, 2, 3, 4, 5, 6, 7, 0});
  LogCapture log;
  EXPECT_EQ(FillSubTetLists({0, 1, 2}, one.mesh), 1u);
  const auto& collapsed = one.mesh.subTetLists[0];
  EXPECT_EQ(collapsed.size(), 5u) << "record (5, 2, 7, 6) has no volume";
  double volume = 0.0;
  for (const TE4SubStruct& r : collapsed) {
    volume += r.volumeTimes3 / 3.0;
    for (double v : r.Values({0.4, 0.5, 0.6})) EXPECT_TRUE(std::isfinite(v));
  }
  EXPECT_NEAR(volume, 1.0 - 1.0 / 6.0, 1e-15);
  EXPECT_TRUE(one.mesh.subTetLists[1].empty());
  EXPECT_EQ(one.mesh.subTetLists[2].size(), 6u);
  EXPECT_NE(log.text.str().find("TE4Divisions: 1 of 3 particle-in-cell elements have no sub-tetrahedra"),
            std::string::npos)
      << log.text.str();
  // A hexahedron flat in a slanted plane, its top nodes shifted within it:
  // every record is flat up to rounding, none is kept.
  std::vector<Point> flat = ReferenceNodes(8);
  for (std::size_t k = 0; k < 8; ++k) {
    const double x = flat[k][0] + (k >= 4 ? 0.3 : 0.0), y = flat[k][1] + (k >= 4 ? 0.1 : 0.0);
    flat[k] = {x, y, 0.37 * x + 0.71 * y + 0.1};
  }
  OneElement plane(flat);
  EXPECT_EQ(FillSubTetLists({0}, plane.mesh), 1u);
  EXPECT_TRUE(plane.mesh.subTetLists[0].empty());
  EXPECT_EQ(FillSubTetLists({}, one.mesh), 0u);
  EXPECT_TRUE(one.mesh.subTetLists.empty());
}

// A division into a table that already holds one (reusing its block, or
// growing it) gives what a division into an empty table gives.
TEST(SubTetrahedra, RedivisionEqualsAFreshTable) {
  auto make = [] {
    auto one = std::make_unique<OneElement>(ReferenceNodes(8));
    auto& v = one->mesh.volumeElements;
    v.push_back({0, 1, 3, 4, 0});                    // tetrahedron
    v.push_back({0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0});  // ten nodes: no record
    v.push_back({0, 1, 2, 3, 4, 5, 7, 7, 0});        // one record without volume
    return one;
  };
  const std::vector<int> large{0, 1, 2, 3, 0, 3}, small{2, 1};
  LogCapture log;
  auto plain = make();
  FillSubTetLists(large, plain->mesh);
  const std::size_t sizes[] = {6, 1, 0, 5, 6, 5};
  ASSERT_EQ(plain->mesh.subTetLists.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(plain->mesh.subTetLists[i].size(), sizes[i]) << "list " << i;
  EXPECT_TRUE(plain->mesh.subTetLists[4][2] == plain->mesh.subTetLists[0][2]);
  for (const auto& [first, second] : {std::pair{large, small}, std::pair{small, large}}) {
    auto reused = make(), fresh = make();
    FillSubTetLists(first, reused->mesh);
    FillSubTetLists(second, reused->mesh);
    FillSubTetLists(second, fresh->mesh);
    EXPECT_TRUE(reused->mesh.subTetLists == fresh->mesh.subTetLists) << second.size() << " elements after " << first.size();
  }
}

TEST(SubTetrahedra, RootMemberReadsThisRanksList) {
  auto root = std::make_unique<ReadNew>();
  ReadNew& rn = *root;
  rn.meshNodeCoords = ReferenceNodes(8);
  rn.volumeElements = {{0, 1, 2, 3, 4, 5, 6, 7, 0}, {0, 1, 3, 4, 0}};
  const int saved = kMyRank;
  kMyRank = 1;
  rn.picRankElements = {{0}, {1, 0}};
  rn.TE4Divisions();
  ASSERT_EQ(rn.subTetLists.size(), 2u);
  EXPECT_EQ(rn.subTetLists[0].size(), 1u);
  EXPECT_EQ(rn.subTetLists[1].size(), 6u);
  // Moving a node and dividing again replaces every record.
  rn.meshNodeCoords[4] = {0, 0, 2};
  rn.TE4Divisions();
  EXPECT_EQ(rn.subTetLists[0][0].volumeTimes3, 1.0);
  rn.picRankElements.resize(1);
  EXPECT_THROW(rn.TE4Divisions(), std::logic_error);
  kMyRank = saved;
}

}  // namespace
