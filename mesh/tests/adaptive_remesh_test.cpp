// The adaptive remeshing end to end on box meshes in a working directory
// that every rank shares: volumes, corner Jacobians, the files read back,
// the same result on every rank, the logged values, the stack-up record,
// and every refusal leaving the files and tables as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "mesh/AdaptiveFiles.h"
#include "mesh/AdaptiveLayers.h"
#include "mesh/tests/AdaptiveFixtures.h"
#include "root/ReadNew.h"
#include "core/Property.h"

namespace {

namespace fs = std::filesystem;
using adapttest::Box;
using adapttest::BoxShape;
using tarrow::adapt::Point;

using coretest::SameOnEveryRank;
using coretest::Slurp;

// A scratch directory made by the control rank and entered by every rank.
class SharedDir {
 public:
  SharedDir() {
    char name[64] = "/tmp/td_adapt_XXXXXX";
    if (kMyRank == 0 && !mkdtemp(name)) name[0] = 0;
    WMPI_Bcast(name, sizeof name, WMPI_CHAR, 0, WMPI_COMM_WORLD);
    path_ = name;
    old_ = fs::current_path();
    fs::current_path(path_);
  }
  ~SharedDir() {
    fs::current_path(old_);
    WMPI_Barrier(WMPI_COMM_WORLD);
    if (kMyRank == 0) fs::remove_all(path_);
  }

 private:
  fs::path path_, old_;
};

std::string Tables(const ReadNew& rn) {
  std::string s(reinterpret_cast<const char*>(rn.meshNodeCoords.data()), rn.meshNodeCoords.size() * sizeof(Point));
  for (const auto& row : rn.volumeElements) s.append(reinterpret_cast<const char*>(row.data()), row.size() * sizeof(int));
  return s;
}

std::vector<PROPERTY> coatingStore;
std::vector<SurfaceCoating> coatingList;
bool StubCoatings(ReadNew&, std::vector<SurfaceCoating>& out) {
  out = coatingList;
  return true;
}

class Remesh : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {kWorldSize, kMyRank, kMPIControl, kLocalFEMRank, kFEMComm};
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    kMPIControl = 0;
    kLocalFEMRank = kWorldSize;
    kFEMComm = WMPI_COMM_WORLD;
    kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
    for (int r = 0; r < kWorldSize; ++r) kFEMVec[static_cast<std::size_t>(r)] = r;
  }
  void TearDown() override {
    kWorldSize = saved_.world;
    kMyRank = saved_.rank;
    kMPIControl = saved_.control;
    kLocalFEMRank = saved_.local;
    kFEMComm = saved_.comm;
  }

  // Writes the mesh files, reads them as a run does (saving the copies),
  // and fills the boundary tables as the mesh set-up would.
  std::unique_ptr<ReadNew> Load(const adapttest::BoxMesh& m, const std::function<void(ReadNew&)>& cfg) {
    if (kMyRank == 0) {
      std::string pts, elmt;
      for (std::size_t i = 0; i < m.nodes.size(); ++i) tarrow::mesh::AppendNodeLine(pts, i + 1, m.nodes[i]);
      tarrow::mesh::AppendElementLines(elmt, m.elements);
      std::ofstream("durava.pts") << pts;
      std::ofstream("durava.elmt") << elmt;
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
    auto rn = std::make_unique<ReadNew>();
    rn->adaptiveMesh = true;
    rn->adaptiveLayerCount = 2;
    rn->adaptiveLayerLength = 0.04;
    rn->adaptiveLimit = 0.005;
    rn->comm = WMPI_COMM_WORLD;
    rn->rankCount = kWorldSize;
    cfg(*rn);
    rn->FillNodes();
    rn->FillElements();
    rn->boundaryElements = m.faces;
    for (const auto& row : m.faces)
      for (std::size_t i = 0; i + 1 < row.size(); ++i) rn->meshBoundaryNodes.insert(row[i]);
    rn->boundaryParents = m.parents;
    rn->boundaryNormals = m.normals;
    if (rn->boundaryKinds.size() < 7) rn->boundaryKinds.resize(7, {{"Regular", 0.0}});
    // A Body line for every body the layers may use.
    rn->bodySources.assign(12, std::vector<int>{0, 1});
    return rn;
  }

  struct Saved {
    int world, rank, control, local;
    WMPI_Handle comm;
  } saved_{};
};

// A ground block in the middle of a vacuum box: its surface meets no wall.
adapttest::BoxMesh Block(bool hex, bool outside) {
  BoxShape s;
  s.hex = hex;
  s.innerBlock = true;
  s.interfaceAbove = outside;
  return Box(s);
}

adapttest::BoxMesh TwoBody(bool hex, bool above, int n = 3) {
  BoxShape s;
  s.nx = s.ny = n;
  s.nz = 4;
  s.hex = hex;
  s.twoBodies = true;
  s.interfaceAbove = above;
  return Box(s);
}

// Coatings on the interface faces: body 0 (below) is the ground, body 1
// (above) the vacuum.
void Coat(ReadNew& rn, const adapttest::BoxMesh& m, double thin, double thick) {
  rn.femSolver = true;
  rn.surfaceChargingOn = true;
  rn.groundBoundary = 0;
  rn.vacuumBoundary = 1;
  rn.surfaceFemLayers = 2;
  rn.adaptiveMesh = false;
  rn.boundaryKinds.assign(7, {{"Regular", 0.0}});
  rn.boundaryKinds[6] = {{"Surf_I_Durava", 0.0}};
  coatingStore.clear();
  coatingList.clear();
  for (std::size_t b = 0; b < m.faces.size(); ++b)
    if (m.faces[b].back() == 6) {
      PROPERTY p;
      p.dielectricConstant = 3.0;
      p.thickness = coatingStore.size() % 2 ? thick : thin;
      p.bulkConductivity = 1e-14;
      coatingStore.push_back(p);
    }
  std::size_t k = 0;
  for (std::size_t b = 0; b < m.faces.size(); ++b)
    if (m.faces[b].back() == 6) coatingList.push_back({static_cast<int>(b), &coatingStore[k++]});
  rn.surfaceCoatingsHook = StubCoatings;
}

TEST_F(Remesh, VolumeKeptJacobiansPositiveFilesReadBackSameOnEveryRank) {
  // Tetrahedral fillers meet the wedges of the layers on the wedges' side
  // quadrilaterals; where the layer directions of the two surface nodes of
  // such a quadrilateral differ (a box corner on an interface), the
  // quadrilateral is warped and the two meet only up to its warp.
  struct Case {
    const char* name;
    adapttest::BoxMesh mesh;
    std::function<void(ReadNew&)> cfg;
    double volumeTolerance = 1e-12;
  } cases[] = {
      {"tetrahedra, layered floor", Box({}), [](ReadNew& r) { r.adaptiveBoundaries = {{2, 0}}; }},
      {"hexahedra, layered floor", Box({3, 3, 3, 1, 1, 1, true}), [](ReadNew& r) { r.adaptiveBoundaries = {{2, 0}}; }},
      {"tetrahedra, floor and deformation", Box({}),
       [](ReadNew& r) {
         r.adaptiveBoundaries = {{2, 0}};
         r.meshDeformation = true;
         r.adaptiveLayerLength = 0.1;
       }},
      {"hexahedra, floor and deformation", Box({3, 3, 3, 1, 1, 1, true}),
       [](ReadNew& r) {
         r.adaptiveBoundaries = {{2, 0}};
         r.meshDeformation = true;
         r.adaptiveLayerLength = 0.1;
       }},
      {"hexahedra, interface, parent above", TwoBody(true, true), [](ReadNew& r) { r.adaptiveBoundaries = {{6, 0}}; }},
      {"hexahedra, interface, parent below, deformation", TwoBody(true, false),
       [](ReadNew& r) {
         r.adaptiveBoundaries = {{6, 0}};
         r.meshDeformation = true;
       }},
      {"tetrahedra, block interface, parent outside", Block(false, true),
       [](ReadNew& r) { r.adaptiveBoundaries = {{6, 0}}; }},
      {"tetrahedra, block interface, parent inside, deformation", Block(false, false),
       [](ReadNew& r) {
         r.adaptiveBoundaries = {{6, 0}};
         r.meshDeformation = true;
       }},
      {"tetrahedra, interface at the walls, parent above", TwoBody(false, true),
       [](ReadNew& r) { r.adaptiveBoundaries = {{6, 0}}; }, 1e-5},
      {"tetrahedra, interface at the walls, parent below", TwoBody(false, false),
       [](ReadNew& r) { r.adaptiveBoundaries = {{6, 0}}; }, 1e-5},
      {"surface charging, tetrahedra, parent in the vacuum", Block(false, true), nullptr},
      {"surface charging, tetrahedra, parent in the ground, deformation", Block(false, false), nullptr},
      {"surface charging, hexahedra at the walls, parent in the ground", TwoBody(true, false), nullptr},
      {"surface charging, hexahedra, block, deformation", Block(true, true), nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedDir dir;
    coretest::CapturedLog log;
    const adapttest::BoxMesh& m = c.mesh;
    auto rn = Load(m, [&](ReadNew& r) {
      if (c.cfg) c.cfg(r);
      else {
        Coat(r, m, 0.01, 0.02);
        r.meshDeformation = std::string(c.name).find("deformation") != std::string::npos;
      }
    });
    const double before = adapttest::TotalVolume(m.nodes, m.elements);
    ASSERT_TRUE(rn->ReMeshforAdaptive().ok()) << log.str();
    EXPECT_FALSE(rn->callFileError) << log.str();
    EXPECT_GT(rn->volumeElements.size(), m.elements.size());
    const double after = adapttest::TotalVolume(rn->meshNodeCoords, rn->volumeElements);
    EXPECT_NEAR(after, before, c.volumeTolerance * before);
    for (std::size_t e = 0; e < rn->volumeElements.size(); ++e)
      for (double j : tarrow::adapt::CornerJacobians(rn->meshNodeCoords, rn->volumeElements[e]))
        ASSERT_GT(j, 0.0) << "element " << e;
    // The files, read by a later run, are the mesh in memory.
    ReadNew later;
    later.FillNodes();
    later.FillElements();
    EXPECT_FALSE(later.callFileError);
    EXPECT_EQ(later.meshNodeCoords, rn->meshNodeCoords);
    EXPECT_EQ(later.volumeElements, rn->volumeElements);
    EXPECT_TRUE(SameOnEveryRank(Tables(*rn) + Slurp("durava.pts") + Slurp("durava.elmt")));
    // The rebuilt mesh closes again: every boundary face is the face of an
    // element (a filler's, where a wall meets the layers), and a layered
    // face off any interface is held by its innermost layer.
    ASSERT_EQ(rn->boundaryParents.size(), m.faces.size());
    for (std::size_t b = 0; b < m.faces.size(); ++b) {
      EXPECT_GE(rn->boundaryParents[b], 0) << "boundary element " << b;
      const auto it = rn->layerElementsOfFace.find(static_cast<int>(b));
      if (it != rn->layerElementsOfFace.end() && std::string(c.name).find("interface") == std::string::npos &&
          std::string(c.name).find("surface") == std::string::npos) {
        EXPECT_EQ(rn->boundaryParents[b], it->second.front()) << b;
      }
    }
    EXPECT_EQ(rn->nodeCount, static_cast<std::int32_t>(rn->meshNodeCoords.size()));
    EXPECT_FALSE(fs::exists("durava.pts.partial"));
  }
}

TEST_F(Remesh, PlatesCapTheLayersAtAQuarterOfTheGap) {
  SharedDir dir;
  coretest::CapturedLog log;
  BoxShape s;
  s.nx = s.ny = 3;
  s.nz = 8;
  auto rn = Load(Box(s), [](ReadNew& r) {
    r.adaptiveBoundaries = {{2, 0}, {4, 1}};
    r.meshDeformation = true;
    r.adaptiveLayerLength = 1.0;
    r.adaptiveLimit = 0.01;
  });
  ASSERT_TRUE(rn->ReMeshforAdaptive().ok()) << log.str();
  EXPECT_TRUE(log.Has("Maximum Adaptive Distance: 2.500e-01")) << log.str();
  EXPECT_EQ(rn->adaptiveLayerLength, 0.25);
  EXPECT_TRUE(log.Has("Starting Mesh Deformation...")) << log.str();
}

TEST_F(Remesh, WithoutAFacingFaceNothingIsCappedOrPushed) {
  // Only the floor is a boundary: nothing lies on its normal side.
  SharedDir dir;
  coretest::CapturedLog log;
  adapttest::BoxMesh m = Box({});
  adapttest::BoxMesh floorOnly = m;
  floorOnly.faces.clear();
  floorOnly.parents.clear();
  floorOnly.normals.clear();
  for (std::size_t b = 0; b < m.faces.size(); ++b)
    if (m.faces[b].back() == 2) {
      floorOnly.faces.push_back(m.faces[b]);
      floorOnly.parents.push_back(m.parents[b]);
      floorOnly.normals.push_back(m.normals[b]);
    }
  auto rn = Load(floorOnly, [](ReadNew& r) {
    r.adaptiveBoundaries = {{2, 0}};
    r.meshDeformation = true;
  });
  ASSERT_TRUE(rn->ReMeshforAdaptive().ok()) << log.str();
  EXPECT_TRUE(log.Has("No mapped face has a facing face: the layer thickness is not capped")) << log.str();
  EXPECT_FALSE(log.Has("Maximum Adaptive Distance"));
  EXPECT_EQ(rn->adaptiveLayerLength, 0.04);
  for (std::size_t i = 0; i < m.nodes.size(); ++i) EXPECT_EQ(rn->meshNodeCoords[i], m.nodes[i]) << "node " << i;
}

TEST_F(Remesh, LayerNodesAtTheirAnalyticHeights) {
  // A floor node away from the walls: direction (0, 0, 1), no limit, so
  // its layers end at L, growing (case line) or even (coatings).
  struct Case {
    const char* name;
    bool surface;
    std::vector<double> heights;
    double tolerance;
  } cases[] = {
      {"case line, three layers", false, {0.01 * 73.75 / 609.25, 0.01 * (2 + 97.0 * 8 / 3) / 609.25, 0.01}, 1e-15},
      {"coatings 1e-4 and 2e-4, two sub-layers", true, {1e-4, 2e-4}, 1e-15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedDir dir;
    coretest::CapturedLog log;
    BoxShape shape;
    shape.nx = shape.ny = 2;
    const adapttest::BoxMesh m = c.surface ? TwoBody(false, true, 2) : Box(shape);
    const int layered = c.surface ? 6 : 2;
    auto rn = Load(m, [&](ReadNew& r) {
      if (c.surface) {
        Coat(r, m, 1e-4, 2e-4);
      } else {
        r.adaptiveBoundaries = {{2, 0}};
        r.adaptiveLayerCount = 3;
        r.adaptiveLayerLength = 0.01;
        r.adaptiveLimit = 0.0001;
      }
    });
    const double z0 = c.surface ? 0.5 : 0.0;
    std::size_t centre = 0;
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
      if (m.nodes[i] == Point{0.5, 0.5, z0}) centre = i;
    ASSERT_TRUE(rn->ReMeshforAdaptive().ok()) << log.str();
    // The layer nodes of the centre are the nodes above it, innermost first.
    std::vector<double> z;
    int outermost = -1;
    for (std::size_t i = m.nodes.size(); i < rn->meshNodeCoords.size(); ++i)
      if (rn->meshNodeCoords[i][0] == 0.5 && rn->meshNodeCoords[i][1] == 0.5) {
        z.push_back(rn->meshNodeCoords[i][2] - z0);
        outermost = static_cast<int>(i);
      }
    ASSERT_EQ(z.size(), c.heights.size());
    for (std::size_t l = 0; l < z.size(); ++l) EXPECT_NEAR(z[l], c.heights[l], c.tolerance) << l;
    EXPECT_EQ(rn->surfaceTopNode.at(static_cast<int>(centre)), outermost);
    if (c.surface) {
      EXPECT_TRUE(log.Has("Shell Height: 2.0000e-04")) << log.str();
      EXPECT_TRUE(log.Has("Layers 5.0000e-05 1.0000e-04 1.5000e-04 2.0000e-04\n")) << log.str();
      for (const PROPERTY& p : coatingStore) EXPECT_EQ(p.bulkConductivity, 0.0);
      EXPECT_NEAR(rn->groundVolume, 0.5, 1e-15);
      EXPECT_EQ(rn->layerBodyPatch, 2);
      EXPECT_EQ(rn->layerBodyOther, 3);
      EXPECT_FALSE(rn->layerConductivity.empty());
      for (const auto& [e, sigma] : rn->layerConductivity) EXPECT_EQ(sigma, 1e-14) << e;
      for (const auto& [e, eps] : rn->layerPermittivity) EXPECT_EQ(eps, 3.0 * kVacPerm) << e;
      EXPECT_NEAR(rn->surfDuravaArea, 1.0, 1e-14);
    }
    for (const auto& [b, list] : rn->layerElementsOfFace) {
      EXPECT_EQ(m.faces[static_cast<std::size_t>(b)].back(), layered);
      EXPECT_EQ(list.size(), c.heights.size());
    }
  }
}

TEST_F(Remesh, StackUpWritesItsRecordAndRebuildsNothing) {
  SharedDir dir;
  coretest::CapturedLog log;
  auto rn = Load(TwoBody(false, true), [](ReadNew& r) {
    r.adaptiveStackUp = true;
    r.adaptiveBoundaries = {{4, 1}, {2, 0}};  // boundaries 5 and 3, indices 1 and 0
  });
  ASSERT_EQ(rn->maxBodyIndex, 1);
  ASSERT_TRUE(rn->ReMeshforAdaptive().ok()) << log.str();
  EXPECT_EQ(Slurp("adaptive_stack_up_info.txt"),
            "surface 3 layer 1 body number 3\nsurface 5 layer 1 body number 4\n"
            "surface 3 layer 2 body number 5\nsurface 5 layer 2 body number 6\n");
  EXPECT_EQ(rn->boundaryParents, TwoBody(false, true).parents) << "nothing is rebuilt";
  std::set<int> bodies;
  for (const auto& [b, list] : rn->layerElementsOfFace)
    for (std::size_t l = 0; l < list.size(); ++l) {
      const int body = rn->volumeElements[static_cast<std::size_t>(list[l])].back() + 1;
      const int surface = rn->boundaryElements[static_cast<std::size_t>(b)].back() + 1;
      EXPECT_EQ(body, (surface == 3 ? 3 : 4) + 2 * static_cast<int>(l));
    }
}

// The same box with every other element listed left-handed (mirrored), the
// face normals from the mesh set-up's own matching: the layers, the volume
// and every element come out as from the right-handed listing, each element
// still listed as it was given.
TEST_F(Remesh, ElementsListedLeftHandedGetTheSameLayers) {
  const auto Mirrored = [](std::vector<int> row) {
    if (row.size() == 9) return std::vector<int>{row[0], row[3], row[2], row[1], row[4], row[7], row[6], row[5], row[8]};
    std::swap(row[1], row[2]);
    return row;
  };
  for (const bool hex : {false, true}) {
    SCOPED_TRACE(hex ? "hexahedra" : "tetrahedra");
    const adapttest::BoxMesh right = Box({3, 3, 3, 1, 1, 1, hex});
    adapttest::BoxMesh left = right;
    for (std::size_t e = 0; e < left.elements.size(); e += 2) left.elements[e] = Mirrored(left.elements[e]);
    std::vector<std::unique_ptr<ReadNew>> runs;
    for (const adapttest::BoxMesh* m : {&right, static_cast<const adapttest::BoxMesh*>(&left)}) {
      SharedDir dir;
      coretest::CapturedLog log;
      auto rn = Load(*m, [](ReadNew& r) { r.adaptiveBoundaries = {{2, 0}}; });
      for (std::size_t b = 0; b < m->faces.size(); ++b) {
        const std::vector<int>& f = m->faces[b];
        ASSERT_TRUE(rn->MatchElements(m->parents[b], static_cast<int>(b), f[0], f[1], f[2]));
      }
      ASSERT_TRUE(rn->ReMeshforAdaptive().ok()) << log.str();
      runs.push_back(std::move(rn));
    }
    const ReadNew& a = *runs[0];
    const ReadNew& b = *runs[1];
    ASSERT_EQ(a.meshNodeCoords.size(), b.meshNodeCoords.size());
    for (std::size_t p = 0; p < a.meshNodeCoords.size(); ++p)
      for (std::size_t d = 0; d < 3; ++d) ASSERT_NEAR(a.meshNodeCoords[p][d], b.meshNodeCoords[p][d], 1e-14) << "node " << p;
    ASSERT_EQ(a.volumeElements.size(), b.volumeElements.size());
    for (std::size_t e = 0; e < a.volumeElements.size(); ++e) {
      const bool mirrored = e < right.elements.size() && e % 2 == 0;
      EXPECT_EQ(b.volumeElements[e], mirrored ? Mirrored(a.volumeElements[e]) : a.volumeElements[e]) << "element " << e;
    }
    double volume = 0.0;  // the left-handed elements' own volumes are negative
    for (const auto& row : b.volumeElements) volume += std::fabs(tarrow::adapt::ExactVolume(b.meshNodeCoords, row));
    EXPECT_NEAR(volume, adapttest::TotalVolume(a.meshNodeCoords, a.volumeElements), 1e-12);
  }
}

TEST_F(Remesh, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    adapttest::BoxMesh mesh;
    std::function<void(ReadNew&)> cfg;
    std::function<void()> disk;  // prepares the directory after the read
    const char* message;
  } cases[] = {
      {"no layer", Box({}), [](ReadNew& r) { r.adaptiveBoundaries = {{2, 0}}; r.adaptiveLayerCount = 0; }, nullptr,
       "the layer count 0 is below 1"},
      {"no thickness", Box({}), [](ReadNew& r) { r.adaptiveBoundaries = {{2, 0}}; r.adaptiveLayerLength = 0; },
       nullptr, "total layer thickness"},
      {"quadratic basis", Box({}), [](ReadNew& r) { r.adaptiveBoundaries = {{2, 0}}; r.quadraticBasis = true; },
       nullptr, "\"QuadraticBasis = True\""},
      {"layered face without parent", Box({}),
       [](ReadNew& r) {
         r.adaptiveBoundaries = {{2, 0}};
         for (std::size_t b = 0; b < r.boundaryElements.size(); ++b)
           if (r.boundaryElements[b].back() == 2) r.boundaryParents[b] = -1;
       },
       nullptr, "(boundary 3) is layered but no volume element lies behind it"},
      {"coating without a vacuum-side element", TwoBody(false, false),
       [](ReadNew& r) { r.vacuumBoundary = 5; }, nullptr, "has no vacuum-side element"},
      {"a coating on a surface element matched to no face", TwoBody(false, false),
       [](ReadNew&) { coatingList[0].boundaryElement = -1; }, nullptr,
       "surface element 1 matches no boundary element of the volume mesh"},
      {"zero coatings", TwoBody(false, false),
       [](ReadNew&) {
         for (PROPERTY& p : coatingStore) p.thickness = 0.0;
       },
       nullptr, "the largest coating thickness must be above 0"},
      {"a face meeting the layers at one corner", Box({3, 3, 3, 1, 1, 1, true}),
       [](ReadNew& r) {
         // Only the floor quadrilateral at the corner is layered; its
         // diagonal neighbour on the floor touches it at one node.
         r.adaptiveBoundaries = {{7, 0}};
         r.boundaryKinds.resize(8, {{"Regular", 0.0}});
         for (auto& row : r.boundaryElements)
           if (row.back() == 2 && std::find(row.begin(), row.end() - 1, 0) != row.end() - 1) row.back() = 7;
       },
       nullptr, "Code 080923b: boundary element"},
      {"layers thicker than the cells in front of them", Box({}),
       [](ReadNew& r) {
         r.adaptiveBoundaries = {{2, 0}};
         r.adaptiveLayerLength = 0.5;
       },
       nullptr, "would have a non-positive Jacobian at its corner"},
      {"an unwritable file", Box({}), [](ReadNew& r) { r.adaptiveBoundaries = {{2, 0}}; },
       [] {
         if (kMyRank == 0) fs::create_directory("durava.pts.partial");
       },
       "could not write durava.pts"},
      {"no saved copy of the mesh", Box({}), [](ReadNew& r) { r.adaptiveBoundaries = {{2, 0}}; },
       [] {
         if (kMyRank == 0) fs::remove("durava_orig.elmt");
       },
       "no saved copy (durava_orig.elmt)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedDir dir;
    coretest::CapturedLog log;
    const adapttest::BoxMesh& m = c.mesh;
    const bool surface = std::string(c.name).find("coating") != std::string::npos;
    auto rn = Load(m, [&](ReadNew& r) {
      if (surface) Coat(r, m, 0.01, 0.02);
    });
    c.cfg(*rn);
    if (c.disk) c.disk();
    WMPI_Barrier(WMPI_COMM_WORLD);
    const std::string pts = Slurp("durava.pts"), elmt = Slurp("durava.elmt"), tables = Tables(*rn);
    const tarrow::RunStatus refused = rn->ReMeshforAdaptive();
    EXPECT_FALSE(refused.ok());
    if (kMyRank == 0) {
      EXPECT_TRUE(log.Has(c.message)) << log.str();
      // The driver's stop names what the log does.
      EXPECT_NE(refused.message().find(c.message), std::string::npos) << refused.message();
    }
    EXPECT_EQ(Slurp("durava.pts"), pts);
    EXPECT_EQ(Slurp("durava.elmt"), elmt);
    EXPECT_EQ(Tables(*rn), tables);
    EXPECT_FALSE(fs::exists("durava.elmt.partial"));
  }
}

}  // namespace
