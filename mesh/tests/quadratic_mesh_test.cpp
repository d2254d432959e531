// Ten-node tetrahedra from a linear mesh: numbering, sub-tetrahedra, boundary
// splits and the meshes that cannot be made quadratic.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "root/ReadNew.h"

namespace {

using Rows = std::vector<std::vector<int>>;

std::unique_ptr<ReadNew> TwoTetrahedra() {
  auto rn = std::make_unique<ReadNew>();
  rn->meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  rn->volumeElements = {{0, 1, 2, 3, 0}, {1, 2, 3, 4, 1}};
  rn->boundaryElements = {{0, 1, 2, 6}};
  rn->meshBoundaryNodes = {0, 1, 2};
  return rn;
}

TEST(QuadraticMesh, MidEdgeNodesAndTenNodeRecords) {
  auto rn = TwoTetrahedra();
  rn->QuadraticMesh();
  // Six edges of the first element, then 1-4, 2-4, 3-4 of the second.
  ASSERT_EQ(rn->meshNodeCoords.size(), 14u);
  EXPECT_EQ(rn->volumeElements[0], (std::vector<int>{0, 1, 2, 3, 5, 8, 6, 7, 9, 10, 0}));
  EXPECT_EQ(rn->volumeElements[1], (std::vector<int>{1, 2, 3, 4, 8, 10, 9, 11, 12, 13, 1}));
  EXPECT_EQ(rn->meshNodeCoords[8], (std::array<double, 3>{0.5, 0.5, 0.0}));
  ASSERT_EQ(rn->partitionTets.size(), 16u);
  for (int t = 0; t < 16; ++t) EXPECT_EQ(rn->partitionTetElement.at(t), t / 8);
  EXPECT_EQ(rn->boundaryElements, (Rows{{0, 5, 6, 6}, {1, 8, 5, 6}, {5, 8, 6, 6}, {6, 8, 2, 6}}));
  EXPECT_EQ(rn->meshBoundaryNodes, (std::unordered_set<int>{0, 1, 2, 5, 6, 8}));
  EXPECT_EQ(rn->meshNodeIds.size(), 0u) << "the node-file numbers are not extended";
}

// Every sub-tetrahedron of the midpoint refinement has an eighth of the volume.
TEST(QuadraticMesh, SubTetrahedraAreEighths) {
  auto rn = std::make_unique<ReadNew>();
  rn->meshNodeCoords = {{0.1, -0.2, 0.3}, {2.0, 0.4, -0.1}, {0.3, 1.7, 0.2}, {0.5, 0.6, 1.9}};
  rn->volumeElements = {{0, 1, 2, 3, 0}};
  const double V = rn->VolTet(0, 1, 2, 3);
  rn->QuadraticMesh();
  double sum = 0.0;
  for (const auto& t : rn->partitionTets) {
    const double v = rn->VolTet(t[0], t[1], t[2], t[3]);
    EXPECT_NEAR(v, V / 8, 1e-14 * V);
    sum += v;
  }
  EXPECT_NEAR(sum, V, 1e-14 * V);
}

TEST(QuadraticMesh, RefusesWhatItCannotMakeQuadratic) {
  struct Case {
    const char* name;
    void (*change)(ReadNew&);
    const char* message;
  } cases[] = {
      {"hexahedron", [](ReadNew& r) { r.volumeElements.push_back({0, 1, 2, 3, 4, 0, 1, 2, 0}); }, "volume element 3 has 8 nodes"},
      {"line boundary", [](ReadNew& r) { r.boundaryElements.push_back({0, 1, 3}); }, "boundary element 2 (nodes 1 2, boundary 4) is not a triangle"},
      {"boundary edge of no element", [](ReadNew& r) { r.boundaryElements.push_back({0, 4, 3, 2}); },
       "boundary element 2 (nodes 1 5 4, boundary 3) has an edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rn = TwoTetrahedra();
    c.change(*rn);
    const auto elements = rn->volumeElements;
    const tarrow::RunStatus s = rn->QuadraticMesh();
    EXPECT_FALSE(s.ok()) << "accepted";
    EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
    EXPECT_EQ(rn->meshNodeCoords.size(), 5u) << "nothing changes";
    EXPECT_EQ(rn->volumeElements, elements);
  }
}

TEST(QuadraticMesh, SideTablesLeaveTheLinearMesh) {
  auto rn = TwoTetrahedra();
  rn->vectorBoundaryKindsX = {{{"Regular", 2.5}}};
  rn->vectorBoundaryIndexX = {{7, 1}};
  rn->QuadraticEdge();
  EXPECT_EQ(rn->meshNodeCoords.size(), 5u);
  EXPECT_EQ(rn->quadraticNodeCoords.size(), 14u);
  EXPECT_EQ(rn->volumeElements.size(), 2u);
  EXPECT_EQ(rn->volumeElements[0].size(), 5u);
  EXPECT_EQ(rn->quadraticElements[0], (std::vector<int>{0, 1, 2, 3, 5, 8, 6, 7, 9, 10, 0}));
  EXPECT_EQ(rn->partitionTets.size(), 16u);
  EXPECT_EQ(rn->midEdgeFixedValues, (std::unordered_map<int, double>{{5, 2.5}, {8, 2.5}, {6, 2.5}}));
}

}  // namespace
