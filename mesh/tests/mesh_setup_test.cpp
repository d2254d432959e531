// The mesh set-up on one process: the majority rule of element ownership,
// face matching and its normals, the boundary cases, progress lines, and
// what a repeated set-up keeps and rebuilds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "fem/ESD.h"
#include "fem/FemAll.h"
#include "mesh/MeshSetUp.h"
#include "mesh/tests/SetUpMeshes.h"
#include "root/ReadNew.h"

namespace {

using setuptest::Log;

std::unique_ptr<ReadNew> Root() {
  auto rn = std::make_unique<ReadNew>();
  setuptest::WorldGroup(*rn);
  return rn;
}

TEST(ElementOwnership, MajorityOfTetrahedraTiesToTheLowestPart) {
  const struct {
    const char* what;
    std::vector<int> parts;  // parts of element 0's tetrahedra
    int owner;
  } cases[] = {
      {"three against two", {0, 1, 1, 0, 1}, 1},
      {"a tie", {3, 2, 2, 3}, 2},
      {"one tetrahedron", {4}, 4},
      {"no tetrahedron", {}, 0},
  };
  for (const auto& c : cases) {
    std::vector<int> element(c.parts.size(), 0);
    // Element 1 always has two tetrahedra in part 5, listed between element 0's.
    std::vector<int> parts = c.parts;
    const auto middle = static_cast<std::ptrdiff_t>(c.parts.size() / 2);
    element.insert(element.begin() + middle, {1, 1});
    parts.insert(parts.begin() + middle, {5, 5});
    const std::vector<int> owner = tarrow::mesh::MajorityParts(element, parts, 3);
    EXPECT_EQ(owner[0], c.owner) << c.what;
    EXPECT_EQ(owner[1], 5) << c.what;
    EXPECT_EQ(owner[2], 0) << c.what << ": an element without tetrahedra";
  }
}

// One element alone, with three boundary slots to record into.
std::unique_ptr<ReadNew> OneElement(std::vector<std::array<double, 3>> nodes, std::vector<int> row) {
  auto rn = Root();
  rn->meshNodeCoords = std::move(nodes);
  rn->volumeElements = {std::move(row)};
  rn->boundaryNormals.assign(3, {0.0, 0.0, 0.0});
  rn->boundaryParents.assign(3, -1);
  rn->boundaryRoughParents.assign(3, -1);
  return rn;
}

const std::vector<std::array<double, 3>> kCube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

TEST(MatchElements, InwardUnitNormalsOfEachKind) {
  const double s = 1.0 / std::sqrt(3.0);
  const std::vector<std::array<double, 3>> tet = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<std::array<double, 3>> wedge = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
  const struct {
    const char* what;
    std::vector<std::array<double, 3>> nodes;
    std::vector<int> row;
    std::array<int, 3> face;
    std::array<double, 3> normal;
  } cases[] = {
      {"hexahedron bottom", kCube, {0, 1, 2, 3, 4, 5, 6, 7, 0}, {0, 1, 2}, {0, 0, 1}},
      {"hexahedron top", kCube, {0, 1, 2, 3, 4, 5, 6, 7, 0}, {4, 6, 7}, {0, 0, -1}},
      {"hexahedron side x = 1", kCube, {0, 1, 2, 3, 4, 5, 6, 7, 0}, {1, 2, 6}, {-1, 0, 0}},
      {"hexahedron side y = 0, nodes in another order", kCube, {0, 1, 2, 3, 4, 5, 6, 7, 0}, {5, 0, 4}, {0, 1, 0}},
      {"tetrahedron slanted face", tet, {0, 1, 2, 3, 0}, {1, 2, 3}, {-s, -s, -s}},
      {"tetrahedron face z = 0", tet, {0, 1, 2, 3, 0}, {0, 2, 1}, {0, 0, 1}},
      {"wedge bottom triangle", wedge, {0, 1, 2, 3, 4, 5, 0}, {0, 1, 2}, {0, 0, 1}},
      {"wedge top triangle", wedge, {0, 1, 2, 3, 4, 5, 0}, {3, 4, 5}, {0, 0, -1}},
      {"wedge side y = 0", wedge, {0, 1, 2, 3, 4, 5, 0}, {0, 1, 4}, {0, 1, 0}},
      {"wedge side x = 0", wedge, {0, 1, 2, 3, 4, 5, 0}, {0, 2, 5}, {1, 0, 0}},
      {"wedge slanted side", wedge, {0, 1, 2, 3, 4, 5, 0}, {1, 2, 4}, {-std::sqrt(0.5), -std::sqrt(0.5), 0}},
  };
  // Each element also listed left-handed (mirrored): the normal still points
  // into it.
  const auto Mirrored = [](std::vector<int> row) {
    if (row.size() == 9) return std::vector<int>{row[0], row[3], row[2], row[1], row[4], row[7], row[6], row[5], row[8]};
    std::swap(row[1], row[2]);
    if (row.size() == 7) std::swap(row[4], row[5]);
    return row;
  };
  for (const auto& c : cases)
    for (const bool mirrored : {false, true}) {
      SCOPED_TRACE(mirrored ? "listed left-handed" : "listed right-handed");
      auto rn = OneElement(c.nodes, mirrored ? Mirrored(c.row) : c.row);
      ASSERT_TRUE(rn->MatchElements(0, 1, c.face[0], c.face[1], c.face[2])) << c.what;
      EXPECT_EQ(rn->boundaryParents[1], 0) << c.what;
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(rn->boundaryNormals[1][static_cast<std::size_t>(d)], c.normal[static_cast<std::size_t>(d)], 1e-15) << c.what;
      EXPECT_EQ(rn->boundaryParents[0], -1) << c.what << ": only slot 1 is written";
    }
}

TEST(MatchElements, NoFaceNoRecord) {
  const struct {
    const char* what;
    std::vector<int> row;
    std::array<int, 3> nodes;
  } cases[] = {
      {"space diagonal of a hexahedron", {0, 1, 2, 3, 4, 5, 6, 7, 0}, {0, 6, 1}},
      {"node not in the element", {0, 1, 2, 3, 0}, {0, 1, 5}},
      {"ten-node tetrahedron", {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    auto rn = OneElement(kCube, c.row);
    EXPECT_FALSE(rn->MatchElements(0, 1, c.nodes[0], c.nodes[1], c.nodes[2])) << c.what;
    EXPECT_EQ(rn->boundaryParents[1], -1) << c.what;
  }
}

TEST(MatchElements, RoughBodyRecordsOnlyTheRoughParent) {
  auto rn = OneElement(kCube, {0, 1, 2, 3, 4, 5, 6, 7, 1});
  rn->picEnabled = true;
  rn->picBodySpecialAny = true;
  rn->picBodyHasSpecial = {0, 1};
  ASSERT_TRUE(rn->MatchElements(0, 2, 0, 1, 2));
  EXPECT_EQ(rn->boundaryRoughParents[2], 0);
  EXPECT_EQ(rn->boundaryParents[2], -1);
  EXPECT_EQ(rn->boundaryNormals[2], (std::array<double, 3>{0, 0, 0}));
}

TEST(MatchElements, AFaceOfNoAreaKeepsAZeroNormal) {
  std::vector<std::array<double, 3>> flat = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}};
  auto rn = OneElement(flat, {0, 1, 2, 3, 0});
  ASSERT_TRUE(rn->MatchElements(0, 0, 0, 1, 2));
  EXPECT_EQ(rn->boundaryParents[0], 0);
  EXPECT_EQ(rn->boundaryNormals[0], (std::array<double, 3>{0, 0, 0}));
}

// Two cubes stacked in z, body 0 below and body 1 above, sharing the face at
// z = 1; boundary elements on that face and on the bottom.
std::unique_ptr<ReadNew> TwoCubes() {
  auto rn = Root();
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) rn->meshNodeCoords.push_back({double(i), double(j), double(k)});
  auto id = [](int i, int j, int k) { return (k * 2 + j) * 2 + i; };
  for (int k = 0; k < 2; ++k) {
    rn->volumeElements.push_back({id(0, 0, k), id(1, 0, k), id(1, 1, k), id(0, 1, k), id(0, 0, k + 1),
                                  id(1, 0, k + 1), id(1, 1, k + 1), id(0, 1, k + 1), k});
    for (int t = 0; t < 5; ++t) setuptest::AddPartitionTet(*rn, k, {id(0, 0, k), id(1, 0, k), id(0, 1, k), id(0, 0, k + 1)});
  }
  rn->boundaryElements = {
      {id(0, 0, 1), id(1, 0, 1), id(1, 1, 1), 0},  // interface, boundary 0
      {id(0, 0, 0), id(1, 1, 0), id(1, 0, 0), 1},  // bottom, boundary 1
      {id(0, 0, 0), id(1, 0, 1), id(1, 1, 2), 1},  // no face of any element
      {id(0, 0, 0), id(1, 0, 0), 1},               // a segment: no face kind
      {id(0, 0, 2), id(1, 0, 2), id(1, 1, 2), id(0, 1, 2), 2},  // top quadrilateral
  };
  for (const auto& b : rn->boundaryElements)
    for (std::size_t j = 0; j + 1 < b.size(); ++j) rn->meshBoundaryNodes.insert(b[j]);
  rn->maxBodyIndex = 1;
  rn->maxBoundaryIndex = 2;
  rn->bodySources = {{0, 1}, {0, 1}};
  rn->boundaryKinds.assign(3, BoundaryKind{{"Potential", 0.0}});
  return rn;
}

TEST(BoundarySetUp, ParentsNormalsAreasAndOwners) {
  Log log;
  auto rn = TwoCubes();
  rn->MeshStruct(false);
  EXPECT_FALSE(rn->callFileError) << log.text.str();
  // Without the surface-layer check the last match stays: the upper cube.
  EXPECT_EQ(rn->boundaryParents[0], 1);
  EXPECT_EQ(rn->boundaryNormals[0], (std::array<double, 3>{0, 0, 1}));
  EXPECT_EQ(rn->boundaryParents[1], 0);
  EXPECT_EQ(rn->boundaryNormals[1], (std::array<double, 3>{0, 0, 1}));
  // No parent: -1, a zero normal, owner 0 and no element entry.
  EXPECT_EQ(rn->boundaryParents[2], -1);
  EXPECT_EQ(rn->boundaryNormals[2], (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(rn->boundaryParents[3], -1);
  EXPECT_EQ(rn->boundaryParents[4], 1);
  EXPECT_EQ(rn->boundaryNormals[4], (std::array<double, 3>{0, 0, -1}));
  // One area per boundary element, 0 for the segment.
  ASSERT_EQ(rn->boundaryAreas.size(), 5u);
  EXPECT_DOUBLE_EQ(rn->boundaryAreas[0], 0.5);
  EXPECT_DOUBLE_EQ(rn->boundaryAreas[3], 0.0);
  EXPECT_DOUBLE_EQ(rn->boundaryAreas[4], 1.0);
  EXPECT_EQ(rn->elementBoundaryNumber, (std::unordered_map<int, int>{{0, 1}, {1, 2}}));
  EXPECT_EQ(rn->boundaryByFirstNode.at(0), 2);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(rn->boundaryOwnerRank.at(b), 0);
  EXPECT_EQ(rn->rankBoundaries[0], (std::vector<int>{0, 1, 2, 3, 4}));
}

// Both cubes listed left-handed: the set-up finds the same parents, normals
// and areas.
TEST(BoundarySetUp, NodeOrderChangesNoNormalOrArea) {
  Log log;
  auto right = TwoCubes(), left = TwoCubes();
  for (auto& row : left->volumeElements) row = {row[0], row[3], row[2], row[1], row[4], row[7], row[6], row[5], row[8]};
  right->MeshStruct(false);
  left->MeshStruct(false);
  EXPECT_FALSE(left->callFileError) << log.text.str();
  EXPECT_EQ(left->boundaryParents, right->boundaryParents);
  EXPECT_EQ(left->boundaryAreas, right->boundaryAreas);
  ASSERT_EQ(left->boundaryNormals.size(), right->boundaryNormals.size());
  for (std::size_t b = 0; b < right->boundaryNormals.size(); ++b)
    for (std::size_t d = 0; d < 3; ++d)
      EXPECT_NEAR(left->boundaryNormals[b][d], right->boundaryNormals[b][d], 1e-15) << "boundary element " << b;
}

TEST(BoundarySetUp, SurfaceLayerCheckTakesTheFirstMatchAndReportsFacesOffTheLayers) {
  Log log;
  auto rn = TwoCubes();
  rn->boundaryKinds[1] = BoundaryKind{{"Surf_I_Durava", 0.0}};
  rn->layerBodyPatch = 0;
  rn->layerBodyOther = 0;
  rn->MeshStruct(true);
  EXPECT_EQ(rn->boundaryParents[0], 0) << "the first match ends the search";
  EXPECT_EQ(rn->boundaryNormals[0], (std::array<double, 3>{0, 0, -1}));
  EXPECT_EQ(rn->boundaryParents[1], 0);
  // Boundary element 2 is a surface-charge face with no parent at all.
  EXPECT_EQ(log.Count("problem in boundary (code 021425a) 1 2\n"), 1u) << log.text.str();
  EXPECT_EQ(log.Count("problem in boundary (code 021425a)"), 1u);
  // Only elements of the layer bodies are candidates for such a face.
  auto other = TwoCubes();
  other->boundaryElements[1] = {4, 5, 6, 1};  // the interface again, as boundary 1
  other->boundaryKinds[1] = BoundaryKind{{"Surf_I_Durava", 0.0}};
  other->layerBodyPatch = 1;
  other->layerBodyOther = 1;
  other->MeshStruct(true);
  EXPECT_EQ(other->boundaryParents[1], 1);
}

TEST(BoundarySetUp, RoughParentAndZeroAreaFace) {
  Log log;
  auto rn = TwoCubes();
  rn->picEnabled = true;
  rn->picBodySpecialAny = true;
  rn->picBodyHasSpecial = {1, 0};
  rn->MeshStruct(false);
  EXPECT_EQ(rn->boundaryRoughParents[1], 0);
  EXPECT_EQ(rn->boundaryParents[1], -1);
  EXPECT_FALSE(rn->elementBoundaryNumber.count(0)) << "no parent, so element 0 gets no boundary number";
  EXPECT_FALSE(rn->callFileError);

  auto flat = TwoCubes();
  flat->meshNodeCoords[3] = {0.5, 0.0, 0.0};  // nodes 0, 1, 3 of the bottom face now lie on a line
  flat->boundaryElements[1] = {0, 1, 3, 1};
  flat->MeshStruct(false);
  EXPECT_TRUE(flat->callFileError);
  EXPECT_NE(log.text.str().find("boundary element 2 (boundary 2) is a face of volume element 1 with no area"),
            std::string::npos)
      << log.text.str();
}

TEST(MeshStruct, ProgressAndStageLines) {
  Log log;
  auto rn = TwoCubes();
  rn->MeshStruct(false);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(log.Count("Step " + std::to_string(k) + "/6\n"), 1u);
  for (const char* line : {"Leaving vuzUvoriz::MeshStructure()\n", "vuzUvoriz::NodeCst()\n", "vuzUvoriz::VolumeBoundary()\n"})
    EXPECT_EQ(log.Count(line), 1u) << line;
  EXPECT_LT(log.text.str().find("Step 6/6"), log.text.str().find("Leaving vuzUvoriz"));
}

TEST(MeshStruct, MovedNodesGiveNewVolumesAndARepeatKeepsNothingOver) {
  Log log;
  auto rn = TwoCubes();
  rn->circuitModel = true;
  rn->boundaryKinds[2] = BoundaryKind{{"Circuit", 1.0}};
  rn->circuitDefinitions.resize(1);
  static int inits = 0;
  inits = 0;
  rn->circuitInit = [](MeshRecord&) { ++inits; };
  rn->MeshStruct(false);
  const double mean = rn->meanRowLength;
  EXPECT_DOUBLE_EQ(rn->elementVolumes[0], 1.0);
  EXPECT_DOUBLE_EQ(rn->elementVolumes[1], 1.0);
  EXPECT_EQ(rn->circuitBoundaryIndex, (std::unordered_map<int, int>{{2, 0}}));
  EXPECT_EQ(rn->circuitBoundaryCount, 1);
  // Every node shares an element with every other node of its cube.
  EXPECT_DOUBLE_EQ(mean, (8 * 8 + 4 * 12) / 12.0 + 1.0);
  // The top layer of nodes rises to z = 3: the upper cube doubles.
  for (int v = 8; v < 12; ++v) rn->meshNodeCoords[static_cast<std::size_t>(v)][2] = 3.0;
  rn->MeshStruct(false);
  EXPECT_DOUBLE_EQ(rn->elementVolumes[0], 1.0);
  EXPECT_DOUBLE_EQ(rn->elementVolumes[1], 2.0);
  EXPECT_DOUBLE_EQ(rn->boundaryAreas[4], 1.0);
  EXPECT_EQ(rn->meanRowLength, mean);
  EXPECT_EQ(rn->circuitBoundaryIndex, (std::unordered_map<int, int>{{2, 0}}));
  EXPECT_EQ(rn->circuitBoundaryCount, 1);
  EXPECT_EQ(inits, 1) << "the circuit set-up runs once per run";
}

TEST(MeshStruct, QuadraticConversionOnlyOnce) {
  Log log;
  auto rn = Root();
  rn->meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  rn->volumeElements = {{0, 1, 2, 3, 0}};
  setuptest::AddPartitionTet(*rn, 0, {0, 1, 2, 3});
  rn->boundaryElements = {{0, 2, 1, 0}};
  rn->meshBoundaryNodes = {0, 1, 2};
  rn->bodySources = {{0, 1}};
  rn->boundaryKinds.assign(1, BoundaryKind{{"Potential", 0.0}});
  rn->quadraticBasis = true;
  rn->MeshStruct(false);
  const auto nodes = rn->meshNodeCoords.size();
  const auto boundaries = rn->boundaryElements.size();
  EXPECT_EQ(nodes, 10u);
  rn->MeshStruct(false);
  EXPECT_EQ(rn->meshNodeCoords.size(), nodes);
  EXPECT_EQ(rn->boundaryElements.size(), boundaries);
  EXPECT_EQ(rn->volumeElements[0].size(), 11u);
}

TEST(MeshStruct, ANodeInNoElementHasNoSpacingAndNoWeight) {
  Log log;
  auto rn = TwoCubes();
  rn->meshNodeCoords.push_back({5, 5, 5});
  rn->femAll.moverFieldSet = true;
  rn->MeshStruct(false);
  const std::size_t last = rn->meshNodeCoords.size() - 1;
  EXPECT_EQ(rn->nodeMinSpacing[last], 1e20);
  EXPECT_EQ(rn->nodeSpacing.slots[0][last], 0.0);
  EXPECT_EQ(rn->operatorWeights[last], 0.0);
  EXPECT_EQ(rn->nodeVolumes.slots[0][last], 0.0);
  // A corner node: its three cube neighbours at distance 1 and the others farther.
  EXPECT_EQ(rn->nodeMinSpacing[0], 1.0);
  EXPECT_EQ(rn->nodeNeighbours[0].size(), 7u);
  EXPECT_DOUBLE_EQ(rn->operatorWeights[0], 4.0 / (1.0 * 1.0));
  EXPECT_DOUBLE_EQ(rn->nodeSpacing.slots[0][0], (3 * 1.0 + 3 * std::sqrt(2.0) + std::sqrt(3.0)) / 7);
}

TEST(MeshStruct, BodyOrMaterialOutsideItsTableIsAMeshError) {
  const struct {
    const char* what;
    std::vector<std::vector<int>> bodies;
    const char* message;
  } cases[] = {
      {"body without a record", {{0, 1}}, "volume element 2 is in body 2, which has no Body line in durava.call"},
      {"material beyond the table", {{0, 1}, {0, 7}}, "body 2 names no material record"},
  };
  for (const auto& c : cases) {
    Log log;
    auto rn = TwoCubes();
    rn->esdOn = true;
    rn->materialDefinitions.resize(1);
    rn->bodySources = c.bodies;
    rn->MeshStruct(false);
    EXPECT_TRUE(rn->callFileError) << c.what;
    EXPECT_NE(log.text.str().find(c.message), std::string::npos) << c.what << "\n" << log.text.str();
    EXPECT_NE(rn->firstCaseError.find(c.message), std::string::npos) << c.what << "\n" << rn->firstCaseError;
  }
}

tarrow::platform::MeshPartition TooFewParts(const std::vector<int>&, int, int, int) {
  tarrow::platform::MeshPartition p;
  p.ok = true;
  p.nodeParts.assign(3, 0);
  return p;
}

tarrow::platform::MeshPartition PartOutOfRange(const std::vector<int>&, int, int nodes, int) {
  tarrow::platform::MeshPartition p;
  p.ok = true;
  p.nodeParts.assign(static_cast<std::size_t>(nodes), 0);
  p.nodeParts[7] = 2;
  p.cellParts.assign(10, 0);
  return p;
}

TEST(MeshStruct, FailedPartitionStopsTheSetUp) {
  const struct {
    const char* what;
    decltype(MeshRecord::meshPartitioner) partitioner;
    std::vector<int> element1;
    const char* message;
  } cases[] = {
      {"too few parts", TooFewParts, {}, "the partitioner returned 3 node parts and 0 cell parts for 12 nodes and 10 cells"},
      {"a part beyond the group", PartOutOfRange, {}, "node 7 got part 2, outside 0 to 0"},
      {"an element off the mesh", tarrow::platform::PartitionMeshNodal, {4, 5, 6, 7, 8, 9, 10, 99, 1},
       "volume element 2 names node 100 outside 1 to 12"},
  };
  for (const auto& c : cases) {
    Log log;
    auto rn = TwoCubes();
    rn->meshPartitioner = c.partitioner;
    if (!c.element1.empty()) rn->volumeElements[1] = c.element1;
    rn->MeshStruct(false);
    EXPECT_TRUE(rn->callFileError) << c.what;
    EXPECT_NE(log.text.str().find(c.message), std::string::npos) << c.what << "\n" << log.text.str();
    EXPECT_NE(rn->firstCaseError.find(c.message), std::string::npos) << c.what << "\n" << rn->firstCaseError;
    EXPECT_EQ(log.Count("Step 2/6"), 0u) << c.what;
  }
}

TEST(MeshStruct, DischargePathsOfTheOldMeshAreDropped) {
  Log log;
  auto rn = TwoCubes();
  rn->esdOn = true;
  rn->materialDefinitions.resize(1);
  rn->materialDefinitions[0][2] = 3.0e7;
  rn->esd.pathNodes = {0, 1};
  rn->femAll.dischargeNodes = {0, 1};
  rn->MeshStruct(false);
  EXPECT_FALSE(rn->callFileError) << log.text.str();
  EXPECT_TRUE(rn->esd.pathNodes.empty());
  EXPECT_TRUE(rn->femAll.dischargeNodes.empty());
  ASSERT_EQ(rn->esd.arcFlags.slots[0].size(), 12u);
  for (int f : rn->esd.arcFlags.slots[0]) EXPECT_EQ(f, 0);
  // Every element has material 1: the mean of its breakdown level is that level.
  for (double v : rn->nodeMaterialProperty) EXPECT_DOUBLE_EQ(v, 3.0e7);
}

}  // namespace
