// The layer mesh and the coarse levels that no run path builds: default
// depths, positive volumes and the written files of the layer mesh; the
// collapse rules, the seeded draws and the files of the coarse levels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "mesh/AdaptiveFiles.h"
#include "mesh/AdaptiveLayers.h"
#include "mesh/tests/AdaptiveFixtures.h"
#include "root/ReadNew.h"

namespace {

namespace fs = std::filesystem;
using adapttest::Box;
using adapttest::BoxShape;

std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SpecialMeshes : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {kWorldSize, kMyRank, kMPIControl, kFEMComm};
    kWorldSize = 1;
    kMyRank = 0;
    kMPIControl = 0;
    kFEMComm = WMPI_COMM_NULL;
  }
  void TearDown() override {
    kWorldSize = saved_.world;
    kMyRank = saved_.rank;
    kMPIControl = saved_.control;
    kFEMComm = saved_.comm;
  }
  // The box read as a run reads it (with its saved copies), boundary
  // tables as the mesh set-up fills them.
  std::unique_ptr<ReadNew> Load(const adapttest::BoxMesh& m) {
    std::string pts, elmt;
    for (std::size_t i = 0; i < m.nodes.size(); ++i) tarrow::mesh::AppendNodeLine(pts, i + 1, m.nodes[i]);
    tarrow::mesh::AppendElementLines(elmt, m.elements);
    std::ofstream("durava.pts") << pts;
    std::ofstream("durava.elmt") << elmt;
    auto rn = std::make_unique<ReadNew>();
    rn->adaptiveMesh = true;
    rn->FillNodes();
    rn->FillElements();
    rn->boundaryElements = m.faces;
    for (const auto& row : m.faces)
      for (std::size_t i = 0; i + 1 < row.size(); ++i) rn->meshBoundaryNodes.insert(row[i]);
    rn->boundaryNormals = m.normals;
    rn->boundaryParents = m.parents;
    return rn;
  }
  struct Saved {
    int world, rank, control;
    WMPI_Handle comm;
  } saved_{};
  coretest::ScratchDir dir;
  coretest::CapturedLog log;
};

TEST_F(SpecialMeshes, LayerMeshWithDefaultDepths) {
  for (bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "quadrilateral faces" : "triangular faces");
    BoxShape shape;
    shape.hex = hex;
    const auto m = Box(shape);
    auto rn = Load(m);
    rn->adaptiveBoundaries = {{2, 0}};  // the floor; defaults: 4 layers, 1e-4
    ASSERT_TRUE(rn->SpecialAdaptive()) << log.str();
    EXPECT_TRUE(log.Has("Special Adaptive Layers\nLayers 2.5e-05 5e-05 7.5e-05 0.0001\n")) << log.str();
    std::size_t floor = 0;
    for (const auto& row : m.faces) floor += row.back() == 2;
    ASSERT_EQ(rn->volumeElements.size(), 4 * floor) << "the layers alone";
    for (const auto& row : rn->volumeElements) {
      EXPECT_EQ(row.size(), hex ? 9u : 7u);
      for (double j : tarrow::adapt::CornerJacobians(rn->meshNodeCoords, row)) EXPECT_GT(j, 0.0);
    }
    // Four layers 2.5e-5 thick over a floor of area 1.
    EXPECT_NEAR(adapttest::TotalVolume(rn->meshNodeCoords, rn->volumeElements), 1e-4, 1e-16);
    EXPECT_EQ(rn->boundaryElements.size(), m.faces.size() + floor) << "a top face per stacked face";
    // The files hold the layer mesh alone, renumbered; every boundary row
    // names nodes of it.
    ReadNew later;
    later.FillNodes();
    later.FillElements();
    EXPECT_FALSE(later.callFileError) << log.str();
    EXPECT_EQ(later.volumeElements.size(), rn->volumeElements.size());
    EXPECT_NEAR(adapttest::TotalVolume(later.meshNodeCoords, later.volumeElements), 1e-4, 1e-16);
    std::istringstream bnd(Slurp("durava_modified.bnd"));
    std::string line;
    std::size_t rows = 0, tops = 0;
    while (std::getline(bnd, line)) {
      ++rows;
      ASSERT_EQ(line.size() % 8, 0u) << line;
      const int boundary = std::stoi(line.substr(8, 8));
      tops += boundary == 2;
      for (std::size_t f = 5; f * 8 < line.size(); ++f) {
        const int node = std::stoi(line.substr(f * 8, 8));
        EXPECT_GE(node, 1);
        EXPECT_LE(node, static_cast<int>(later.meshNodeCoords.size()));
      }
    }
    EXPECT_EQ(tops, floor + floor) << "top faces (2) and the floor itself (file boundary 3 also reads 2)";
    EXPECT_EQ(rows, tops) << "every wall row names nodes off the floor, outside the layer mesh";
  }
}

TEST_F(SpecialMeshes, LayerMeshRefusesNoLayersOrNoThickness) {
  for (int k = 0; k < 2; ++k) {
    auto rn = Load(Box({}));
    rn->adaptiveBoundaries = {{2, 0}};
    if (k == 0) rn->adaptiveLayerCount = 0;
    else rn->adaptiveLayerLength = 0.0;
    const std::string pts = Slurp("durava.pts");
    EXPECT_FALSE(rn->SpecialAdaptive());
    EXPECT_TRUE(log.Has(k == 0 ? "the layer count 0 is below 1" : "the layer thickness must be above 0"));
    EXPECT_EQ(Slurp("durava.pts"), pts);
    EXPECT_FALSE(rn->volumeElements.empty());
  }
}

TEST_F(SpecialMeshes, CoarseLevelsFollowTheCollapseRules) {
  BoxShape shape;
  shape.nx = shape.ny = shape.nz = 4;
  const auto m = Box(shape);
  auto rn = Load(m);
  rn->randomEngine.seed(11);
  ASSERT_TRUE(rn->CoarseMesh()) << log.str();
  const FemMatrix& base = *rn;
  ASSERT_EQ(base.coarseElements.size(), 3u);
  std::size_t previous = m.elements.size();
  for (std::size_t level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    const auto& rows = base.coarseElements[level];
    EXPECT_LE(rows.size(), previous);
    previous = rows.size();
    // Compact numbers cover exactly the nodes the rows use, in first use.
    std::set<int> used;
    int next = 0;
    for (const auto& row : rows)
      for (std::size_t i = 0; i + 1 < row.size(); ++i) {
        if (used.insert(row[i]).second) {
          EXPECT_EQ(base.fineToCoarse[level].at(row[i]), next++);
        }
        EXPECT_EQ(base.coarseToFine[level].at(base.fineToCoarse[level].at(row[i])), row[i]);
      }
    EXPECT_EQ(static_cast<int>(base.coarseToFine[level].size()), next);
    // A row that held a collapsed edge is gone, so no row names a node twice.
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 5u);
      EXPECT_EQ(std::set<int>(row.begin(), row.end() - 1).size(), 4u);
    }
    std::ifstream file("coarseMesh" + std::to_string(level) + ".dat");
    std::string header;
    std::getline(file, header);
    std::ostringstream want;
    want << "   " << next << "   " << rows.size() << "   1   1 scalar: Potential ";
    EXPECT_EQ(header, want.str());
  }
  EXPECT_LT(base.coarseElements[0].size(), m.elements.size()) << "the interior collapses";
  // Seeded draws: the same seed gives the same levels.
  auto again = Load(m);
  again->randomEngine.seed(11);
  ASSERT_TRUE(again->CoarseMesh());
  EXPECT_EQ(static_cast<const FemMatrix&>(*again).coarseElements, base.coarseElements);
}

TEST_F(SpecialMeshes, CoarseLevelsOfAMeshWithoutInteriorKeepEveryElement) {
  const auto m = Box({2, 2, 2});  // every node lies on the box surface
  auto rn = Load(m);
  ASSERT_TRUE(rn->CoarseMesh());
  const FemMatrix& base = *rn;
  for (std::size_t level = 0; level < 3; ++level) {
    EXPECT_EQ(base.coarseElements[level].size(), m.elements.size());
    EXPECT_TRUE(fs::exists("coarseMesh" + std::to_string(level) + ".dat"));
  }
  // Each element keeps its own code and every node: a hexahedron mesh too.
  coretest::ScratchDir other;
  auto hex = Load(Box({2, 2, 2, 1, 1, 1, true}));
  ASSERT_TRUE(hex->CoarseMesh());
  const std::string text = Slurp("coarseMesh0.dat");
  EXPECT_NE(text.find("w1   808    "), std::string::npos) << text;
}

}  // namespace
