// Mesh operations that no run path calls yet: projected areas and face
// triangles, body surfaces, nearest boundary elements, fluid look-ups and the
// edge terms of tetrahedra.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "root/ReadNew.h"

namespace {

using coretest::CapturedLog;

const std::vector<std::array<double, 3>> kCube{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

TEST(ElementAreas, ProjectedSurfaces) {
  ReadNew rn;
  rn.meshNodeCoords = kCube;
  const std::vector<int> hex{0, 1, 2, 3, 4, 5, 6, 7};
  for (int axis : {1, 2, 3}) EXPECT_NEAR(rn.ElementArea(axis, hex), 2.0, 1e-15) << axis;
  const std::vector<int> tet{0, 1, 3, 4};  // the unit right tetrahedron
  EXPECT_NEAR(rn.ElementArea(3, tet), 1.0, 1e-15);
  EXPECT_EQ(rn.ElementArea(0, tet), rn.ElementArea(1, tet));
  EXPECT_EQ(rn.ElementArea(7, tet), rn.ElementArea(1, tet));
  // A wedge given as a hexahedron with its last node thrice: collapsed faces drop out.
  const std::vector<int> wedge{0, 1, 3, 4, 5, 7, 7, 7};
  EXPECT_NEAR(rn.ElementArea(3, wedge), 1.0, 1e-15) << "two triangles of area 1/2";
  EXPECT_NEAR(rn.ElementArea(3, {0, 1, 3, 4, 5, 7}), 1.0, 1e-15);
  CapturedLog log;
  EXPECT_EQ(rn.ElementArea(1, {0, 1, 2, 3, 4}), 0.0);
  EXPECT_TRUE(log.Has("error in ElementArea: code 91p"));
}

TEST(ElementAreas, FaceTrianglesPointInward) {
  ReadNew rn;
  rn.meshNodeCoords = kCube;
  const auto faces = rn.ElementTriangles({0, 1, 3, 4});
  ASSERT_EQ(faces, (std::vector<std::vector<int>>{{0, 1, 3}, {0, 4, 1}, {1, 4, 3}, {0, 3, 4}}));
  const double centre[3] = {0.25, 0.25, 0.25};
  for (const auto& f : faces) {
    const auto& p0 = kCube[static_cast<std::size_t>(f[0])];
    const auto& p1 = kCube[static_cast<std::size_t>(f[1])];
    const auto& p2 = kCube[static_cast<std::size_t>(f[2])];
    const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double inward = 0.0;
    for (int d = 0; d < 3; ++d) inward += n[d] * (centre[d] - p0[static_cast<std::size_t>(d)]);
    EXPECT_GT(inward, 0.0);
  }
  EXPECT_EQ(rn.ElementTriangles({0, 1, 2, 3, 4, 5, 6, 7}).size(), 12u);
  EXPECT_EQ(rn.ElementTriangles({0, 1, 2, 3, 4, 5}).size(), 8u);
  CapturedLog log;
  EXPECT_TRUE(rn.ElementTriangles({0, 1, 2}).empty());
  EXPECT_TRUE(log.Has("code 91p"));
}

class VolumeBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    rn.meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    rn.bodySources = {{0, 1}, {0, 1}};
    rn.volumeBoundarySwitch = true;
  }
  ReadNew rn;
};

TEST_F(VolumeBoundary, SurfacesOfBodies) {
  rn.volumeElements = {{0, 1, 2, 3, 0}};
  rn.FindVolumeBoundary();
  ASSERT_EQ(rn.volumeBoundaryFaces[0].size(), 4u);
  // A closed surface: the area vectors sum to zero.
  for (const auto* parts : {&rn.volumeBoundaryAreaX, &rn.volumeBoundaryAreaY, &rn.volumeBoundaryAreaZ})
    EXPECT_NEAR(std::accumulate((*parts)[0].begin(), (*parts)[0].end(), 0.0), 0.0, 1e-15);
  EXPECT_NEAR(std::fabs(rn.volumeBoundaryAreaZ[0][0]), 0.5, 1e-15) << "the face in z = 0";

  ReadNew same;
  same.meshNodeCoords = rn.meshNodeCoords;
  same.bodySources = rn.bodySources;
  same.volumeBoundarySwitch = true;
  same.volumeElements = {{0, 1, 2, 3, 0}, {1, 2, 3, 4, 0}};
  same.FindVolumeBoundary();
  EXPECT_EQ(same.volumeBoundaryFaces[0].size(), 6u) << "the shared face is inside";
  same.volumeElements[1].back() = 1;
  same.volumeBoundaryFaces.assign(2, {});
  same.volumeBoundaryFaceElements.assign(2, {});
  same.FindVolumeBoundary();
  EXPECT_EQ(same.volumeBoundaryFaces[0].size(), 4u);
  EXPECT_EQ(same.volumeBoundaryFaces[1].size(), 4u);
  EXPECT_EQ(same.volumeBoundaryFaceElements[1], std::vector<int>(4, 1));
}

TEST_F(VolumeBoundary, OffByDefaultAndBodiesWithoutBodyLine) {
  rn.volumeElements = {{0, 1, 2, 3, 5}};
  CapturedLog log;
  rn.FindVolumeBoundary();
  EXPECT_TRUE(log.Has("has body 6")) << log.str();
  ReadNew off;
  off.volumeElements = {{0, 1, 2, 3, 0}};
  off.FindVolumeBoundary();
  EXPECT_TRUE(off.volumeBoundaryFaces.empty());
}

TEST(NearBoundary, TenNearestFirstAndShortListsPadded) {
  ReadNew rn;
  const int saved = kMyRank, world = kWorldSize;
  kMyRank = 0;
  kWorldSize = 1;
  // One tetrahedron near the origin; boundary triangles at x = 2k + 1.
  rn.meshNodeCoords = {{0, 0, 0}, {0.1, 0, 0}, {0, 0.1, 0}, {0, 0, 0.1}};
  for (int k = 0; k < 12; ++k) {
    const int base = static_cast<int>(rn.meshNodeCoords.size());
    const double x = 2.0 * (11 - k) + 1.0;  // farthest first
    rn.meshNodeCoords.insert(rn.meshNodeCoords.end(), {{x, 0, 0}, {x, 1, 0}, {x, 0, 1}});
    rn.boundaryElements.push_back({base, base + 1, base + 2, 0});
  }
  rn.volumeElements = {{0, 1, 2, 3, 0}};
  rn.rankElements = {{0}};
  rn.FindNearBoundary();
  EXPECT_EQ(rn.nearBoundaryElements[0], (std::array<int, 10>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
  rn.boundaryElements.resize(3);
  rn.FindNearBoundary();
  EXPECT_EQ(rn.nearBoundaryElements[0], (std::array<int, 10>{2, 1, 0, -1, -1, -1, -1, -1, -1, -1}));
  kMyRank = saved;
  kWorldSize = world;
}

TEST(NearBoundary, HexahedronFacesInAPlane) {
  ReadNew rn;
  rn.meshNodeCoords = kCube;
  CapturedLog log;
  rn.BoundaryFind({0, 1, 2, 3, 4, 5, 6, 7}, 2, 0.0, 3);
  EXPECT_EQ(log.str(), "145       3       1       0     404       1      4      3      2      \n");
  rn.meshNodeCoords[2][2] = 1e-300;
  CapturedLog none;
  rn.BoundaryFind({0, 1, 2, 3, 4, 5, 6, 7}, 2, 0.0, 3);
  EXPECT_EQ(none.str(), "");
}

TEST(FluidLookups, NodeAndElementConditions) {
  ReadNew rn;
  rn.nodeBoundary = {{1, 0}, {2, 1}, {3, 2}};
  rn.fluidBoundaryKinds.assign(kFluidEquationCount, std::vector<std::vector<BoundaryKind>>(1));
  rn.fluidBoundaryTables.assign(kFluidEquationCount, std::vector<std::vector<TimeTable>>(1));
  rn.fluidBoundaryKinds[0][0] = {{{"Null", 0.0}}, {{"Regular", 300.0}}, {{"BoundFile", 0.0}}};
  rn.fluidBoundaryTables[0][0] = {{}, {}, {{0.0, 100.0}, {10.0, 200.0}}};
  rn.fluidBoundaryKinds[1][0] = {{{"Null", 0.5}}, {{"DFlux", 0.0}}, {{"BoundFile", 0.0}}};
  rn.fluidBoundaryTables[1][0] = {{}, {}, {{0.0, 1.0}, {10.0, -1e31}}};
  rn.fluidBoundaryKinds[3][0] = {{{"Regular", 7.0}}, {{"Null", 0.0}}};
  rn.fluidBoundaryNodes[1] = {{{1, 0}, {2, 1}}};
  EXPECT_FALSE(rn.Null_T_Boundary(9, 0, 0.0)) << "no boundary";
  EXPECT_EQ(rn.Nodal_T_Boundary(9, 0, 0.0), 0.0);
  EXPECT_FALSE(rn.Null_D_Boundary(9, 0, 0.0));
  EXPECT_TRUE(rn.Null_T_Boundary(1, 0, 0.0));
  EXPECT_EQ(rn.Nodal_T_Boundary(2, 0, 0.0), 300.0);
  EXPECT_DOUBLE_EQ(rn.Nodal_T_Boundary(3, 0, 5.0), 150.0);
  double out = -1.0;
  EXPECT_TRUE(rn.Null_D_Boundary(1, 0, 0.0, &out));
  EXPECT_EQ(out, 0.5);
  EXPECT_TRUE(rn.Null_D_Boundary(1, 0, 0.0, nullptr));
  EXPECT_TRUE(rn.Null_D_Boundary(2, 0, 0.0));
  EXPECT_FALSE(rn.Null_D_Boundary(3, 0, 0.0));
  EXPECT_TRUE(rn.Null_D_Boundary(3, 0, 10.0)) << "a missing value in the time table";
  EXPECT_EQ(rn.VelocityNodalBoundary(1, 1, 0, 0.0), 7.0);
  EXPECT_TRUE(rn.NullVelBoundary(2, 1, 0, 0.0));
  EXPECT_FALSE(rn.NullVelBoundary(2, 3, 0, 0.0));
  EXPECT_EQ(rn.VelocityNodalBoundary(1, 3, 0, 0.0), 0.0);

  rn.volumeElements = {{0, 1, 2, 3, 0}, {0, 1, 2, 3, 1}};
  rn.sourceKinds = {{{"XVel", 4.0}}, {{"HFile", 0.0}}};
  rn.sourceTables = {{}, {{0.0, 0.0}, {2.0, 8.0}}};
  rn.fluidBodies = {{{0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0}}};
  EXPECT_EQ(rn.VelocityForce(0, 0, 1, 0, 0.0), 4.0);
  EXPECT_EQ(rn.VelocityForce(0, 0, 2, 0, 0.0), 0.0);
  EXPECT_TRUE(std::isnan(rn.VelocityForce(0, 0, 0, 0, 0.0)));
  EXPECT_EQ(rn.HeatForce(0, 0, 0, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(rn.HeatForce(0, 1, 0, 1.0), 4.0) << "definition 0 selects the last one";
}

// The worked tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1).
class EdgeTerms : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = kMyRank;
    kMyRank = 0;
    rn.meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    rn.volumeElements = {{0, 1, 2, 3, 0}, {1, 0, 2, 3, 0}};  // the second in the reversed orientation
    rn.rankNodes = {{0}};
    rn.nodeElements = {{0}};
    rn.femNodeElements = {{0, 0}, {0, 1}, {}, {}};
    rn.femNodeLocalNumbers = {{0, 4}, {1, 0}, {}, {}};
    rn.FillEdgeTerms();
  }
  void TearDown() override { kMyRank = saved_; }
  ReadNew rn;
  int saved_ = 0;
};

TEST_F(EdgeTerms, WorkedExample) {
  const double r2 = std::sqrt(2.0);
  const auto expectRow = [](const std::array<double, 10>& row, std::size_t first, std::vector<double> want) {
    for (std::size_t m = 0; m < want.size(); ++m) EXPECT_NEAR(row[first + m], want[m], 1e-15) << first + m;
  };
  expectRow(rn.gradGradTerms[0][0], 0, {0.5, -1.0 / 6, -1.0 / 6, -1.0 / 6, 0, 0, 0, 0, 0, 0});
  expectRow(rn.edgeGradTerms[0][1], 0, {-1.0 / 6, 1.0 / 12, 1.0 / 24, 1.0 / 24});
  expectRow(rn.edgeVectorTerms[0][1], 4, {2.0 / 3, 0, 0, -2 * r2 / 3, 2 * r2 / 3, 0});
  expectRow(rn.edgeMassTerms[0][1], 4, {1.0 / 12, 1.0 / 24, 1.0 / 24, 0, 0, 0});
  expectRow(rn.gradGradTerms[0][1], 0, std::vector<double>(10, 0.0));  // an edge entry has no corner terms
  expectRow(rn.edgeGradTerms[0][0], 0, std::vector<double>(10, 0.0));
  EXPECT_EQ(rn.edgeLengths[0][0][3], r2);
  EXPECT_EQ(rn.edgeMidNodes[0][0], (std::array<std::int32_t, 6>{4, 6, 7, 5, 8, 9}));
  EXPECT_TRUE(rn.gradGradTerms[2].empty()) << "a node no element lists";
}

// The nodal gradients sum to zero, and the orientation of the corners does not matter.
TEST_F(EdgeTerms, RowsSumToZeroInEitherOrientation) {
  // Node 1 is corner 1 of element 0 and corner 0 of the reversed element 1.
  const auto& a = rn.gradGradTerms[1][0];
  const auto& b = rn.gradGradTerms[1][1];
  EXPECT_NEAR(a[0] + a[1] + a[2] + a[3], 0.0, 1e-15);
  EXPECT_NEAR(b[0] + b[1] + b[2] + b[3], 0.0, 1e-15);
  // Physical nodes 1, 0, 2, 3 are corners 1, 0, 2, 3 of element 0 and 0, 1, 2, 3 of element 1.
  EXPECT_NEAR(b[0], a[1], 1e-15);
  EXPECT_NEAR(b[1], a[0], 1e-15);
  EXPECT_NEAR(b[2], a[2], 1e-15);
  EXPECT_NEAR(b[3], a[3], 1e-15);
}

}  // namespace
