// Scheduled mesh motion with the mesh set-up and the particle calls as
// recording doubles: what moves, what is rebuilt and in which order, and the
// failures that must stop the run on every rank; then the root object's
// motion through the real set-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "mesh/MeshMotion.h"
#include "mesh/tests/MotionCase.h"
#include "root/ReadNew.h"

namespace {

using meshtest::Deal;

struct Motion {
  MeshRecord mesh;
  FemMatrix part;
  CaseInputRecord in;
  MotionSteps steps;
  std::vector<std::string> trace;
  Deal deal = Deal::Slabs;

  Motion() {
    sourcetest::World();
    sourcetest::TwoBodyCube(mesh, 3);
    Repartition();
    in.meshMotion = true;
    in.meshMotionBoundaries = {1};
    in.meshMotionBoundarySet = {1};
    steps.refill = [this] { trace.push_back("refill"); };
    steps.meshStruct = [this] {
      trace.push_back("meshStruct");
      Repartition();
    };
  }
  void Repartition() {
    meshtest::TetMesh t;
    t.nodeCount = static_cast<int>(mesh.meshNodeCoords.size());
    t.coords.assign(mesh.meshNodeCoords.size(), {0.5, 0.5, 0.5});
    // Owners from the node numbers alone, so that moving a node moves no owner.
    for (std::size_t n = 0; n < t.coords.size(); ++n) t.coords[n][0] = double(n) / double(t.coords.size());
    sourcetest::Partition(mesh, part, meshtest::DealNodes(t, kWorldSize, deal, 3), kWorldSize);
  }
  bool Move(std::size_t index, std::string& why) { return MoveMesh(in, index, part, mesh, steps, why); }
  // Nodes of a body's elements.
  std::set<int> NodesOf(int body) const {
    std::set<int> s;
    for (const auto& row : mesh.volumeElements)
      if (row.back() == body) s.insert(row.begin(), row.end() - 1);
    return s;
  }
};

TEST(MeshMotion, EntriesCompoundOnTheMovingBodiesNodesOnly) {
  Motion m;
  m.in.meshMotionRows = {{1e-6, 2.0, 1.0, 1.0}, {2e-6, 1.5, 1.0, 0.5}};
  const auto before = m.mesh.meshNodeCoords;
  const std::set<int> moving = m.NodesOf(1);
  std::string why;
  ASSERT_TRUE(m.Move(0, why)) << why;
  ASSERT_TRUE(m.Move(1, why)) << why;
  EXPECT_EQ(m.trace, (std::vector<std::string>{"refill", "meshStruct", "refill", "meshStruct"}));
  for (std::size_t n = 0; n < before.size(); ++n) {
    const bool moves = moving.count(static_cast<int>(n)) > 0;
    EXPECT_EQ(m.mesh.meshNodeCoords[n][0], before[n][0] * (moves ? 3.0 : 1.0)) << "node " << n;
    EXPECT_EQ(m.mesh.meshNodeCoords[n][1], before[n][1]);
    EXPECT_EQ(m.mesh.meshNodeCoords[n][2], before[n][2] * (moves ? 0.5 : 1.0));
  }
  EXPECT_EQ(std::set<int>(m.mesh.meshMotionNodes.begin(), m.mesh.meshMotionNodes.end()), moving);
  EXPECT_FALSE(m.Move(2, why));
  EXPECT_NE(why.find("no mesh-motion entry"), std::string::npos) << why;
}

TEST(MeshMotion, UnitScalesMoveNothingAndKeepThePartition) {
  Motion m;
  m.in.meshMotionRows = {{1e-6, 1.0, 1.0, 1.0}};
  const auto coords = m.mesh.meshNodeCoords;
  const auto nodes = m.part.rankNodes;
  const auto elements = m.part.rankElements;
  std::string why;
  ASSERT_TRUE(m.Move(0, why)) << why;
  EXPECT_EQ(m.mesh.meshNodeCoords, coords);
  EXPECT_EQ(m.part.rankNodes, nodes);
  EXPECT_EQ(m.part.rankElements, elements);
}

// Scaling x by 2 doubles every element of the moving body exactly; an
// element of the fixed body that shares moved nodes is deformed.
TEST(MeshMotion, MovedMeshHasNewVolumes) {
  Motion m;
  m.in.meshMotionRows = {{1e-6, 2.0, 1.0, 1.0}};
  std::vector<double> before(m.mesh.volumeElements.size());
  for (std::size_t e = 0; e < before.size(); ++e) before[e] = m.mesh.VolBElement(static_cast<int>(e));
  std::string why;
  ASSERT_TRUE(m.Move(0, why)) << why;
  int deformed = 0;
  for (std::size_t e = 0; e < before.size(); ++e) {
    const double v = m.mesh.VolBElement(static_cast<int>(e));
    if (m.mesh.volumeElements[e].back() == 1) EXPECT_EQ(v, 2.0 * before[e]) << "element " << e;
    else deformed += v != before[e];
  }
  EXPECT_GT(deformed, 0);
}

TEST(MeshMotion, NodesAddedAfterTheFirstSetUpMoveWithTheirBody) {
  Motion m;
  m.in.meshMotionRows = {{1e-6, 1.0, 4.0, 1.0}};
  // A layer node of body 1 that the case checks never saw.
  const int added = static_cast<int>(m.mesh.meshNodeCoords.size());
  m.mesh.meshNodeCoords.push_back({0.5, 0.25, 0.5});
  auto row = m.mesh.volumeElements.front();
  row[0] = added;
  row.back() = 1;
  m.mesh.volumeElements.push_back(row);
  m.mesh.meshMotionNodes = {0};  // stale
  m.Repartition();
  std::string why;
  ASSERT_TRUE(m.Move(0, why)) << why;
  EXPECT_EQ(m.mesh.meshNodeCoords[static_cast<std::size_t>(added)][1], 1.0);
  EXPECT_EQ(m.mesh.meshMotionNodes.count(added), 1u);
}

TEST(MeshMotion, AChangedPartitionStops) {
  Motion m;
  if (kWorldSize < 2) GTEST_SKIP() << "one part cannot change owners";
  m.in.meshMotionRows = {{1e-6, 1.0, 1.0, 1.0}};
  m.deal = Deal::Random;
  std::string why;
  EXPECT_FALSE(m.Move(0, why));
  EXPECT_NE(why.find("from part"), std::string::npos) << why;
}

// The particle model's copies of the partition, the face tables before the
// sub-tetrahedra, and only the moving body's particles moved and re-tracked.
TEST(MeshMotion, ParticlesOfMovingBodiesMoveAndAreRetracked) {
  Motion m;
  m.in.meshMotionRows = {{1e-6, 2.0, 3.0, 0.5}};
  int fixedElement = -1, movingElement = -1;
  for (std::size_t e = 0; e < m.mesh.volumeElements.size(); ++e)
    (m.mesh.volumeElements[e].back() == 1 ? movingElement : fixedElement) = static_cast<int>(e);
  tarrow::SlotArray<int> element = {movingElement, fixedElement, -1, movingElement, movingElement};
  tarrow::SlotArray<double> x(5, 1.0), y(5, 1.0), z(5, 1.0);
  m.steps.particlesOn = true;
  m.steps.fillFaces = [&] { m.trace.push_back("fillFaces"); };
  m.steps.divide = [&] { m.trace.push_back("divide"); };
  m.steps.particles = {&element, &x, &y, &z, 0, 4,
                       [&](unsigned j) { m.trace.push_back("track " + std::to_string(j)); },
                       [&] { m.trace.push_back("repartition"); }};
  std::string why;
  testing::internal::CaptureStdout();
  const bool ok = m.Move(0, why);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << why;
  EXPECT_EQ(m.trace, (std::vector<std::string>{"refill", "meshStruct", "fillFaces", "divide", "track 0", "track 3",
                                               "repartition"}));
  EXPECT_EQ((std::vector<double>{x[0], y[0], z[0]}), (std::vector<double>{2.0, 3.0, 0.5}));
  EXPECT_EQ((std::vector<double>{x[1], x[2], x[4]}), (std::vector<double>{1.0, 1.0, 1.0}));  // slot 4 unused
  EXPECT_EQ(m.part.picRankElements.size(), static_cast<std::size_t>(kWorldSize));
  EXPECT_EQ(m.part.picRankElements, m.part.rankElements);
  EXPECT_EQ(m.part.picElementRank, m.part.elementOwnerRank);
}

// durava.elmt edited on one rank only: the refill flags it there, and every
// rank stops before the mesh set-up.
TEST(MeshMotion, EditedElementFileStopsEveryRank) {
  namespace fs = std::filesystem;
  sourcetest::World();
  const fs::path dir =
      fs::temp_directory_path() / ("td_motion_" + std::to_string(getpid()) + "_" + std::to_string(kMyRank));
  fs::create_directories(dir);
  const fs::path home = fs::current_path();
  fs::current_path(dir);
  const WMPI_Handle comm = kFEMComm;
  kFEMComm = WMPI_COMM_WORLD;
  {
    auto rn = std::make_unique<ReadNew>();
    Motion m;
    rn->meshNodeCoords = m.mesh.meshNodeCoords;
    rn->volumeElements = m.mesh.volumeElements;
    for (std::size_t n = 0; n < rn->meshNodeCoords.size(); ++n) rn->meshNodeIds.insert(static_cast<int>(n) + 1);
    {
      std::ofstream out("durava.elmt");
      const bool edit = kMyRank == kWorldSize - 1;
      for (std::size_t e = 0; e < rn->volumeElements.size(); ++e) {
        const auto& row = rn->volumeElements[e];
        out << e + 1 << ' ' << row.back() + 1 + (edit && e == 3 ? 1 : 0) << " 504";
        for (std::size_t p = 0; p + 1 < row.size(); ++p) out << ' ' << row[p] + 1;
        out << '\n';
      }
    }
    m.steps.refill = [&] {
      m.trace.push_back("refill");
      rn->ReFillElements();
      m.in.callFileError = rn->callFileError;
    };
    m.in.meshMotionRows = {{1e-6, 1.0, 1.0, 1.0}};
    std::string why;
    testing::internal::CaptureStdout();
    const bool ok = m.Move(0, why);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_NE(why.find("durava.elmt"), std::string::npos) << why;
    EXPECT_EQ(m.trace, std::vector<std::string>{"refill"});
    EXPECT_EQ(rn->callFileError, kMyRank == kWorldSize - 1);
  }
  kFEMComm = comm;
  fs::current_path(home);
  fs::remove_all(dir);
}

// The root object's motion through the whole mesh set-up: unit scales keep
// every owner and volume, a scale of 2 along x doubles the stored volumes of
// the moving body, and an edited element file stops every rank.
TEST(MeshMotionRoot, TheSetUpRunsAgainOnTheMovedMesh) {
  namespace fs = std::filesystem;
  sourcetest::World();
  const fs::path dir =
      fs::temp_directory_path() / ("td_motion_root_" + std::to_string(getpid()) + "_" + std::to_string(kMyRank));
  fs::create_directories(dir);
  const fs::path home = fs::current_path();
  fs::current_path(dir);
  const WMPI_Handle comm = kFEMComm;
  kFEMComm = WMPI_COMM_WORLD;
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  {
    auto rn = std::make_unique<ReadNew>();
    sourcetest::LoadTwoBodyCube(*rn, 3);
    sourcetest::WriteElementFile(*rn);
    rn->MeshStruct(false);
    ASSERT_FALSE(rn->callFileError) << log.str();
    const auto volumes = rn->elementVolumes;
    const auto owned = rn->rankNodes;
    rn->meshMotion = true;
    rn->meshMotionBoundaries = {1};
    rn->meshMotionBoundarySet = {1};
    rn->meshMotionRows = {{1e-6, 1.0, 1.0, 1.0}, {2e-6, 2.0, 1.0, 1.0}, {3e-6, 1.0, 1.0, 1.0}};
    rn->ReMeshforMotion();
    EXPECT_EQ(rn->meshMotionFailure, "");
    EXPECT_EQ(rn->rankNodes, owned);
    EXPECT_EQ(rn->elementVolumes, volumes);
    rn->meshMotionIndex = 1;
    rn->ReMeshforMotion();
    ASSERT_EQ(rn->meshMotionFailure, "");
    ASSERT_EQ(rn->elementVolumes.size(), volumes.size());
    for (std::size_t e = 0; e < volumes.size(); ++e) {
      if (rn->volumeElements[e].back() == 1) {
        EXPECT_DOUBLE_EQ(rn->elementVolumes[e], 2.0 * volumes[e]) << e;
      }
    }

    if (kMyRank == kWorldSize - 1) sourcetest::WriteElementFile(*rn, 5);
    rn->meshMotionIndex = 2;
    rn->ReMeshforMotion();
    EXPECT_NE(rn->meshMotionFailure.find("durava.elmt"), std::string::npos) << rn->meshMotionFailure;
    EXPECT_NE(log.str().find("Mesh motion failed"), std::string::npos);
  }
  kGCout = saved;
  kFEMComm = comm;
  fs::current_path(home);
  fs::remove_all(dir);
}

}  // namespace
