// The facing search and the volume push: the indexed forms equal the plain
// scans bitwise on meshes full of exact ties, and both give the analytic
// values of simple configurations; the layer positions of one node.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <set>
#include <utility>

#include "mesh/AdaptiveLayers.h"
#include "mesh/AdaptiveSearch.h"
#include "mesh/tests/AdaptiveFixtures.h"

namespace {

using namespace tarrow::adapt;
using adapttest::Box;
using adapttest::BoxShape;

// Builds small box meshes, runs each mesh routine on them and compares the results. For the facing
// search and the deformation, a plain scan serves as reference for the indexed form, and
// closed-form values then pin both down. Faces turns a fixture mesh into the centroid and normal
// arrays the search reads, and Meshes supplies the shared set of boxes. In the deformation
// comparison the search runs first, because its gaps become the reach of the pushes. The later
// tests cover layer positions, the filler elements beside the layers, and the volume and Jacobian
// helpers.
FaceGeometry Faces(const adapttest::BoxMesh& m) {
  FaceGeometry g;
  for (std::size_t b = 0; b < m.faces.size(); ++b) {
    const auto& row = m.faces[b];
    Point c{0, 0, 0};
    // The last entry of a face row is its boundary tag, not a node, so the loop stops one short of
    // the row's end.
    for (std::size_t i = 0; i + 1 < row.size(); ++i)
      for (int k = 0; k < 3; ++k) c[k] += m.nodes[static_cast<std::size_t>(row[i])][k];
    // Five entries are four nodes plus the tag, hence a weight of 1/4; other rows are taken as
    // triangles.
    const double w = row.size() == 5 ? 0.25 : 1.0 / 3.0;
    for (double& v : c) v *= w;
    g.centroid.push_back(c);
    g.normal.push_back(m.normals[b]);
    g.usable.push_back(1);
  }
  return g;
}

// Boxes of both kinds, regular (every distance repeats) and with the
// interior-facing boundary nodes jittered.
std::vector<adapttest::BoxMesh> Meshes() {
  std::vector<adapttest::BoxMesh> out;
  for (bool hex : {false, true}) {
    BoxShape s;
    s.nx = 5;
    s.ny = 4;
    s.nz = 3;
    s.X = 2.0;
    s.hex = hex;
    // One shape is reused: Box runs with one body and nz = 3 first, then with twoBodies set and nz
    // = 4. The shape is declared inside the loop, so neither setting carries over to the next
    // kind.
    out.push_back(Box(s));
    s.twoBodies = true;
    s.nz = 4;
    out.push_back(Box(s));
  }
  // out[0] is the one-body box with hex false. Only its node coordinates are changed below; the
  // normals stay those of the regular box.
  adapttest::BoxMesh jittered = out[0];
  // The fixed seed gives both tests that call Meshes the same jittered box.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-0.02, 0.02);
  for (auto& p : jittered.nodes)
    for (double& c : p) c += u(rng);
  out.push_back(jittered);
  return out;
}

TEST(FacingSearch, IndexedEqualsPlainWithTies) {
  for (const auto& m : Meshes()) {
    const FaceGeometry g = Faces(m);
    for (int pattern = 0; pattern < 3; ++pattern) {
      std::vector<char> mapped(g.centroid.size());
      // Pattern 0 maps every face, pattern 1 every second and pattern 2 every third, so the index
      // is also tried with gaps in the mapped set.
      for (std::size_t b = 0; b < mapped.size(); ++b) mapped[b] = pattern == 0 || (b % (pattern + 1)) == 0;
      FaceMatches plain, indexed;
      FacingSearchPlain(g, mapped, plain);
      FacingSearchIndexed(g, mapped, indexed);
      EXPECT_EQ(plain.match, indexed.match);
      // The sizes must agree before the loop below reads both arrays with one subscript.
      ASSERT_EQ(plain.gap.size(), indexed.gap.size());
      // Gaps are compared with exact equality: a tolerance would hide an index that sums or breaks
      // ties in a different order than the plain scan.
      for (std::size_t b = 0; b < plain.gap.size(); ++b) EXPECT_EQ(plain.gap[b], indexed.gap[b]) << b;
    }
  }
}

TEST(FacingSearch, PlateFacesMatchTheFaceStraightAcross) {
  BoxShape s;
  s.nx = s.ny = 4;
  s.nz = 2;
  s.Z = 0.75;
  const auto m = Box(s);
  const FaceGeometry g = Faces(m);
  std::vector<char> mapped(g.centroid.size(), 0);
  // Only tags 2 and 4, the two plate sides facing each other across Z, are mapped; the side walls
  // stay out of the search.
  for (std::size_t b = 0; b < m.faces.size(); ++b) mapped[b] = m.faces[b].back() == 2 || m.faces[b].back() == 4;
  FaceMatches r;
  FacingSearchIndexed(g, mapped, r);
  for (std::size_t b = 0; b < m.faces.size(); ++b) {
    if (!mapped[b]) continue;
    // A match of -1 means none, and the cast to an unsigned index below would turn it into a huge
    // subscript, so the test has to stop here.
    ASSERT_GE(r.match[b], 0);
    const auto j = static_cast<std::size_t>(r.match[b]);
    EXPECT_EQ(m.faces[j].back(), m.faces[b].back() == 2 ? 4 : 2);
    EXPECT_DOUBLE_EQ(g.centroid[j][0], g.centroid[b][0]);
    EXPECT_DOUBLE_EQ(g.centroid[j][1], g.centroid[b][1]);
    // The gap is the distance along the normal, here the full plate thickness Z = 0.75, whatever
    // the two cells across it.
    EXPECT_DOUBLE_EQ(r.gap[b], 0.75);
  }
}

TEST(FacingSearch, NothingOnTheNormalSideGivesNoMatch) {
  FaceGeometry g;
  g.centroid = {{0, 0, 0}, {1, 0, 0}};
  // Each centroid lies in the other's plane, so its offset along the normal is exactly 0, which
  // must not count as being in front.
  g.normal = {{0, 0, 1}, {0, 0, 1}};  // both look up; nothing lies above either
  g.usable = {1, 1};
  FaceMatches plain, indexed;
  FacingSearchPlain(g, {1, 1}, plain);
  FacingSearchIndexed(g, {1, 1}, indexed);
  EXPECT_EQ(plain.match, (std::vector<int>{-1, -1}));
  EXPECT_EQ(indexed.match, plain.match);
}

// One triangle at z = 0 looking up, gap g, with a node at distance g/2
// straight in front of (or behind) its node 0.
PushSources OneFace(double gap, double L) {
  PushSources s;
  s.slotCount = 1;
  s.layerLength = L;
  s.faceSlot = {0};
  s.faceNormal = {{0, 0, 1}};
  s.faceGap = {gap};
  s.faceNodes = {{0, 1, 2}};
  return s;
}

TEST(Deformation, AnalyticPushes) {
  const double g = 1.0, L = 0.1;
  struct Case {
    const char* name;
    Point node;
    // In front, the push falls linearly from L at the face to 0 at distance g: at g/2 it is 0.1 *
    // (1 - 0.5) = 0.05. Behind, the same value is damped by exp(-(2/0.75)^2), about 0.000816,
    // which leaves roughly 4.1e-5. At 1.5, beyond g = 1, nothing remains.
    double dz;  // expected z displacement
  } cases[] = {
      {"straight in front at g/2", {0, 0, 0.5}, L / 2},
      {"straight behind at g/2", {0, 0, -0.5}, L / 2 * std::exp(-std::pow(2.0 / 0.75, 2))},
      {"farther than g from every node", {0, 0, 1.5}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool indexed : {false, true}) {
      // Nodes 1 and 2 sit 4 away from the face's corner, beyond the gap of 1, so node 0 alone
      // determines the distance to the tested node.
      std::vector<Point> x{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, c.node};
      const std::vector<char> moving{0, 0, 0, 1};
      if (indexed) DeformIndexed(OneFace(g, L), moving, x);
      else DeformPlain(OneFace(g, L), moving, x);
      EXPECT_NEAR(x[3][2] - c.node[2], c.dz, 1e-15);
      EXPECT_EQ(x[3][0], c.node[0]);
      EXPECT_EQ(x[0], (Point{0, 0, 0})) << "face nodes stay";
    }
  }
  EXPECT_NEAR(L / 2 * std::exp(-std::pow(2.0 / 0.75, 2)) / (L / 2), 0.0008, 0.00002);
}

TEST(Deformation, OnePushPerBoundaryTheirSumAcross) {
  // Two faces at z = 0 under one node: same boundary, the longer push only;
  // different boundaries, both pushes add.
  for (int slots : {1, 2}) {
    PushSources s;
    s.slotCount = slots;
    s.layerLength = 0.1;
    // With one slot both faces get slot 0; with two they get slots 0 and 1, which is the only
    // difference between the runs.
    s.faceSlot = {0, slots - 1};
    s.faceNormal = {{0, 0, 1}, {0, 0, 1}};
    s.faceGap = {1.0, 2.0};
    s.faceNodes = {{0, 1, 2}, {0, 1, 2}};
    std::vector<Point> x{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 0.5}};
    DeformPlain(s, {0, 0, 0, 1}, x);
    // At distance 0.5 the pushes are 0.05 for gap 1 and 0.075 for gap 2. One shared slot gives
    // 0.075, two slots give 0.125.
    const double first = 0.5 * 0.1 / 1.0, second = 1.5 * 0.1 / 2.0;
    EXPECT_NEAR(x[3][2] - 0.5, slots == 1 ? second : first + second, 1e-15);
  }
}

TEST(Deformation, IndexedEqualsPlainWithTies) {
  for (const auto& m : Meshes()) {
    const FaceGeometry g = Faces(m);
    std::vector<char> mapped(g.centroid.size(), 1);
    FaceMatches matches;
    FacingSearchPlain(g, mapped, matches);
    for (int layered : {2, 0}) {
      PushSources s;
      s.layerLength = 0.05;
      std::vector<char> boundary(m.nodes.size(), 0);
      for (std::size_t b = 0; b < m.faces.size(); ++b) {
        const auto& row = m.faces[b];
        // Nodes are marked before the tag filter below, so nodes on faces that push nothing are
        // held fixed too.
        for (std::size_t i = 0; i + 1 < row.size(); ++i) boundary[static_cast<std::size_t>(row[i])] = 1;
        if (row.back() != layered && row.back() != 4 && row.back() != 6) continue;
        // The layered boundary takes slot 0, tag 4 slot 1 and tag 6 slot 2. slotCount is 3 even
        // when the mesh has no face for one of them.
        s.faceSlot.push_back(row.back() == layered ? 0 : row.back() == 4 ? 1 : 2);
        s.faceNormal.push_back(m.normals[b]);
        // A face without a match passes a gap of 0 rather than whatever the search left in its
        // entry.
        s.faceGap.push_back(matches.match[b] >= 0 ? matches.gap[b] : 0.0);
        s.faceNodes.emplace_back(row.begin(), row.end() - 1);
      }
      s.slotCount = 3;
      std::vector<char> moving(m.nodes.size());
      for (std::size_t i = 0; i < moving.size(); ++i) moving[i] = !boundary[i];
      std::vector<Point> plain = m.nodes, indexed = m.nodes;
      DeformPlain(s, moving, plain);
      DeformIndexed(s, moving, indexed);
      EXPECT_EQ(plain, indexed);
      // Without this check the comparison above would also pass if neither form moved anything.
      EXPECT_NE(plain, m.nodes) << "the fixture moves nodes";
    }
  }
}

TEST(LayerPositions, GrowingAndEvenLayers) {
  struct Case {
    const char* name;
    bool surface;
    int n;
    double D, limit;
    std::vector<double> want;
    double tolerance;
  } cases[] = {
      {"case-driven, three layers", false, 3, 100.0, 1.0, {12.105, 42.785, 100.0}, 5e-4},
      {"surface-charging, two layers", true, 2, 2e-4, 7.0, {1e-4, 2e-4}, 1e-19},
      {"one layer ends at D whatever the limit", false, 1, 0.3, 5.0, {0.3}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> pos;
    LayerPositions(c.surface, c.n, c.D, c.limit, pos);
    ASSERT_EQ(pos.size(), c.want.size());
    for (std::size_t l = 0; l < pos.size(); ++l) EXPECT_NEAR(pos[l], c.want[l], c.tolerance) << l;
    // Compared exactly, unlike the inner positions, because the last layer has to close on D
    // without rounding.
    EXPECT_EQ(pos.back(), c.D) << "the outermost layer ends exactly at D";
  }
}

// One cube layered on its floor, its walls listed in every rotation and
// both directions: each way a wall face can meet the layers gets fillers
// that close the gap exactly (thin layers: the warp of the layers' side
// faces is of second order) with positive corner Jacobians.
TEST(Fillers, EveryHitPatternClosesTheGap) {
  for (bool hex : {false, true}) {
    std::set<std::pair<std::vector<int>, bool>> patterns;
    // One rotation per face corner: four for quadrilaterals, three for triangles.
    for (int rotation = 0; rotation < (hex ? 4 : 3); ++rotation)
      for (bool reversed : {false, true}) {
        BoxShape shape;
        shape.nx = shape.ny = shape.nz = 1;
        shape.hex = hex;
        // The fixture's own reversals are switched off so that the loop variable alone decides the
        // listing direction.
        shape.reverseSomeFaces = false;
        adapttest::BoxMesh m = Box(shape);
        FaceTables t;
        for (auto& row : m.faces) {
          if (row.back() == 2) continue;
          // Ending at end() - 1 keeps the tag in last place; rotating it into the node list would
          // corrupt the row.
          std::rotate(row.begin(), row.begin() + rotation, row.end() - 1);
          if (reversed) std::reverse(row.begin(), row.end() - 1);
        }
        t.normal = m.normals;
        t.parent = t.growParent = m.parents;
        for (const auto& row : m.faces) t.layered.push_back(row.back() == 2);
        std::vector<Point> N;
        std::vector<double> limit;
        NodeDirections(m.nodes, m.faces, t, N, limit);
        LayerSettings s;
        s.layers = 2;
        // Side-face warp of order length squared is about 1e-14, well under the 1e-12 volume
        // tolerance below.
        s.length = 1e-7;
        LayerResult out;
        ASSERT_TRUE(BuildLayers(s, m.nodes, m.elements, m.faces, t, N, limit, out)) << out.error;
        for (int e : out.checked)
          for (double j : CornerJacobians(out.coords, out.elements[static_cast<std::size_t>(e)])) EXPECT_GT(j, 0.0) << e;
        EXPECT_NEAR(adapttest::TotalVolume(out.coords, out.elements), 1.0, 1e-12);
        for (std::size_t b = 0; b < m.faces.size(); ++b) {
          if (t.layered[b]) continue;
          std::vector<int> hits;
          for (std::size_t i = 0; i + 1 < m.faces[b].size(); ++i)
            if (m.nodes[static_cast<std::size_t>(m.faces[b][i])][2] == 0.0) hits.push_back(static_cast<int>(i));
          if (!hits.empty()) patterns.insert({hits, t.flipped[b] != 0});
        }
      }
    const std::vector<std::vector<int>> wanted =
        hex ? std::vector<std::vector<int>>{{0, 1}, {1, 2}, {2, 3}, {0, 3}}
            : std::vector<std::vector<int>>{{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}};
    for (const auto& hits : wanted)
      for (bool flipped : {false, true}) EXPECT_TRUE(patterns.count({hits, flipped})) << hits.size() << flipped;
  }
}

TEST(ElementChecks, ExactVolumesAndCornerJacobians) {
  // A sheared, tapered hexahedron and a wedge against volumes by hand.
  std::vector<Point> x{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0.5, 0, 1}, {1.5, 0, 1}, {1.5, 1, 1}, {0.5, 1, 1}};
  // Frustum-like: bottom 2 x 1, top 1 x 1, height 1: volume (2 + 1) / 2 = 1.5.
  EXPECT_NEAR(ExactVolume(x, {0, 1, 2, 3, 4, 5, 6, 7, 0}), 1.5, 1e-14);
  for (double j : CornerJacobians(x, {0, 1, 2, 3, 4, 5, 6, 7, 0})) EXPECT_GT(j, 0.0);
  for (double j : CornerJacobians(x, {3, 2, 1, 0, 7, 6, 5, 4, 0})) EXPECT_LT(j, 0.0) << "reversed quadrilaterals";
  // Wedge over the triangle (0, 1, 3) of area 1 up to (4, 5, 7): a prism of
  // varying cross-section, integrated exactly.
  EXPECT_NEAR(ExactVolume(x, {0, 1, 3, 4, 5, 7, 0}), 0.75, 1e-14);
  // The tetrahedron has base area 1 and height 1, hence 1/3. For the wedge above, the section
  // shrinks linearly from area 1 to 0.5, which averages to 0.75.
  EXPECT_NEAR(ExactVolume(x, {0, 1, 3, 4, 0}), 1.0 / 3.0, 1e-15);
}

}  // namespace
