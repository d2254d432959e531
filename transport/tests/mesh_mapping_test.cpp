// The mesh-to-volume mapping: exact element volumes, the small-element
// report, the lines of "xyar9138.dat" and of "durava.call" it reads, the
// tables it fills, and every input it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "core/tests/CoreTestSupport.h"
#include "transport/tests/TransportMeshes.h"

namespace {

using namespace transporttest;
using coretest::CapturedLog;
using coretest::ScratchDir;

MeshCase OneElement(std::vector<std::array<double, 3>> nodes) {
  MeshCase c;
  c.nodes = std::move(nodes);
  std::vector<int> row;
  for (std::size_t k = 0; k < c.nodes.size(); ++k) row.push_back(static_cast<int>(k));
  row.push_back(0);
  c.elements = {row};
  return c;
}

const std::vector<std::array<double, 3>> kCube{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// The parallelepiped of edge vectors a, b, c from o, in hexahedron order.
std::vector<std::array<double, 3>> Parallelepiped(std::array<double, 3> o, std::array<double, 3> a,
                                                  std::array<double, 3> b, std::array<double, 3> c) {
  std::vector<std::array<double, 3>> p;
  for (const auto& w : std::vector<std::array<int, 3>>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                       {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}})
    p.push_back({o[0] + w[0] * a[0] + w[1] * b[0] + w[2] * c[0], o[1] + w[0] * a[1] + w[1] * b[1] + w[2] * c[1],
                 o[2] + w[0] * a[2] + w[1] * b[2] + w[2] * c[2]});
  return p;
}

TEST(MeshMapping, ElementVolumesAreExact) {
  ScratchDir dir;
  CapturedLog log;
  const std::array<double, 3> a{2, 0.5, 0}, b{0.3, 1.5, 0.2}, c{-0.4, 0.6, 3};
  const double sheared = std::abs(a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                                  a[2] * (b[0] * c[1] - b[1] * c[0]));
  const struct {
    const char* what;
    std::vector<std::array<double, 3>> nodes;
    double volume;
  } cases[] = {
      {"unit tetrahedron", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0 / 6.0},
      {"unit wedge", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, 0.5},
      {"unit cube", kCube, 1.0},
      {"sheared hexahedron", Parallelepiped({1, -2, 0.5}, a, b, c), sheared},
      {"flat hexahedron", Parallelepiped({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}), 1e-20},
  };
  for (const auto& k : cases) {
    const Mapped m = MapCase(OneElement(k.nodes));
    ASSERT_TRUE(m.ok) << k.what << ": " << m.extract->status.message();
    ASSERT_EQ(m.extract->elementVolume.size(), 1u) << k.what;
    EXPECT_NEAR(m.extract->elementVolume[0], k.volume, 1e-14 * std::max(1.0, k.volume)) << k.what;
  }
  Extract e;
  e.nodeX = {0, 1, 0, 0};
  e.nodeY = {0, 0, 1, 0};
  e.nodeZ = {0, 0, 0, 1};
  EXPECT_DOUBLE_EQ(e.VolTet(0, 2, 1, 3), 1.0 / 6.0) << "either orientation";
}

TEST(MeshMapping, SmallElementsAreListedWithTheirCorners) {
  ScratchDir dir;
  CapturedLog log;
  MeshCase c = CaseOf(MakeBox(Kind::Hex, 2));
  // A thin tetrahedron of volume 1e-16 at the end of the table.
  c.nodes.push_back({5, 5, 5});
  c.nodes.push_back({5.00001, 5, 5});
  c.nodes.push_back({5, 5.00001, 5});
  c.nodes.push_back({5, 5, 5.000006});
  const int n = static_cast<int>(c.nodes.size());
  c.elements.push_back({n - 4, n - 3, n - 2, n - 1, 0});
  ExtractInputs in = c.Inputs();
  in.mesh.minVolume = true;
  in.mesh.minVolumeValue = 1e-15;
  std::ofstream("durava.call") << "Body 1 1\n";
  Extract e;
  OctTree tree;
  e.domainBox = {1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
  ASSERT_TRUE(e.ExtractFunc(in, tree)) << e.status.message();
  EXPECT_EQ(e.smallElements, (std::unordered_set<int>{8}));
  EXPECT_EQ(e.elementVolume.size(), 9u) << "kept in every table";
  EXPECT_EQ(e.elementNodes.size(), 9u);
  EXPECT_TRUE(log.Has("BAD ELEMENT: 8\nCoordinate 0 5.00000e+00 5.00000e+00 5.00000e+00\n"
                      "Coordinate 1 5.00001e+00 5.00000e+00 5.00000e+00\n"));
  EXPECT_TRUE(log.Has("Coordinate 3 5.00000e+00 5.00000e+00 5.00001e+00\n"));
  EXPECT_EQ(log.str().find("BAD ELEMENT: 0"), std::string::npos);
  EXPECT_TRUE(log.Has("\n100%\n")) << "the log's own number format is back";

  // Without the switch no element is reported.
  CapturedLog quiet;
  in.mesh.minVolume = false;
  Extract plain;
  OctTree other;
  plain.domainBox = e.domainBox = {1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
  ASSERT_TRUE(plain.ExtractFunc(in, other));
  EXPECT_TRUE(plain.smallElements.empty());
  EXPECT_FALSE(quiet.Has("BAD ELEMENT"));
}

TEST(MeshMapping, GeometryFileLines) {
  ScratchDir dir;
  const MeshCase grid = CaseOf(MakeBox(Kind::Tet, 3));  // nodes in [0, 3]^3
  const std::array<double, 6> nodeBox{0, 3, 0, 3, 0, 3};
  const struct {
    const char* what;
    std::vector<std::string> lines;
    double scale;
    std::array<double, 6> box;
    bool ric;
    std::uint32_t depth;
    const char* logged;
  } cases[] = {
      {"no file", {}, 1.0, nodeBox, true, 6, "Final Scale and Unit Scale (volumetrics)\n1 1\n"},
      {"scales only", {"x", "2.5", "7"}, 2.5, nodeBox, true, 6, "Final Scale and Unit Scale (volumetrics)\n2.5 7\n"},
      {"four lines keep the node box", {"x", "2", "1", "-1 -1 -1"}, 2, nodeBox, true, 6,
       "Program default is that RIC is on/off: 1\n"},
      {"a box", {"x", "1", "1", "-1 -2 -3  # corner", "4 5 6"}, 1, {-1, 4, -2, 5, -3, 6}, true, 6, ""},
      {"conductivity off", {"x", "1", "1", "0 0 0", "3 3 3", "0"}, 1, nodeBox, false, 6,
       "User specified that RIC is on/off: 0\n"},
      {"depth 1 is raised to 2", {"x", "1", "1", "0 0 0", "3 3 3", "1", "1"}, 1, nodeBox, true, 2,
       "User Specified MAX_DEPTH for base_tree 2\n"},
      {"a k-d request builds an octree", {"x", "1", "1", "0 0 0", "3 3 3", "1", "5", "1"}, 1, nodeBox, true, 5,
       "User Specified kdtree\n"},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    const Mapped m = MapCase(grid, c.lines);
    ASSERT_TRUE(m.ok) << c.what << ": " << m.extract->status.message();
    EXPECT_EQ(m.extract->sourceScale, c.scale) << c.what;
    EXPECT_EQ(m.extract->domainBox, c.box) << c.what;
    EXPECT_EQ(m.extract->ricEnabled, c.ric) << c.what;
    EXPECT_EQ(MAX_DEPTH, c.depth) << c.what;
    EXPECT_TRUE(log.Has(c.logged)) << c.what << "\n" << log.str();
    EXPECT_EQ(m.tree->box, (Bounding{c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]})) << c.what;
    EXPECT_EQ(minxnode, 0.0) << c.what << ": the search box stays the node box";
    EXPECT_EQ(maxznode, 3.0) << c.what;
  }
}

TEST(MeshMapping, GeometryFileProblemsNameTheLine) {
  ScratchDir dir;
  CapturedLog log;
  const MeshCase grid = CaseOf(MakeBox(Kind::Hex, 2));
  const struct {
    std::vector<std::string> lines;
    const char* message;
  } cases[] = {
      {{"x", "scale"}, "Error in xyar9138.dat, line 2: the source scale must be a number"},
      {{"x", ""}, "Error in xyar9138.dat, line 2: the source scale must be a number"},
      {{"x", "1", "unit"}, "Error in xyar9138.dat, line 3: the unit scale must be a number"},
      {{"x", "1", "1", "0 0", "2 2 2"}, "Error in xyar9138.dat, line 4: the lower domain corner needs three numbers"},
      {{"x", "1", "1", "0 0 0", "2 two 2"}, "Error in xyar9138.dat, line 5: the upper domain corner needs three"},
      {{"x", "1", "1", "0 0 2", "2 2 2"}, "Error in xyar9138.dat, line 4: the domain's lower z is not below its"},
      {{"x", "1", "1", "0 3 0", "2 2 2"}, "the domain's lower y is not below its upper one on line 5"},
      {{"x", "1", "1", "0 0 0", "2 2 2", "yes"}, "Error in xyar9138.dat, line 6: the conductivity switch must be 0"},
      {{"x", "1", "1", "0 0 0", "2 2 2", "2"}, "line 6: the conductivity switch must be 0 or 1"},
      {{"x", "1", "1", "0 0 0", "2 2 2", "1", "-1"}, "Error in xyar9138.dat, line 7: the tree depth must be a whole"},
      {{"x", "1", "1", "0 0 0", "2 2 2", "1", "4.5"}, "line 7: the tree depth must be a whole number"},
      {{"x", "1", "1", "0 0 0", "2 2 2", "1", "17"}, "line 7: tree depth 17 is above the largest, 16"},
      {{"x", "1", "1", "0 0 0", "2 2 2", "1", "6", "kd"}, "Error in xyar9138.dat, line 8: the k-d tree request"},
  };
  for (const auto& c : cases) {
    const Mapped m = MapCase(grid, c.lines);
    EXPECT_FALSE(m.ok) << c.message;
    EXPECT_NE(m.extract->status.message().find(c.message), std::string::npos) << m.extract->status.message();
  }
}

TEST(MeshMapping, TimeStepControlsOfTheCaseFile) {
  ScratchDir dir;
  CapturedLog log;
  const MeshCase grid = CaseOf(MakeBox(Kind::Tet, 1));
  const struct {
    const char* what;
    std::string text;
    bool discharge;
    std::vector<std::int32_t> a;
    std::vector<double> b;
  } cases[] = {
      {"no lines", "Body 1 1\n", false, {1}, {1.0}},
      {"no lines, discharge model", "Body 1 1\n", true, {1000000}, {1.0}},
      {"both lines", "Timestep Controls A = list: 5 10\nTimestep Controls B = list: 2 3.5\n", false, {5, 10}, {2, 3.5}},
      {"a later line replaces", "Timestep Controls A = list: 5\nTimestep Controls A = list: 7 9\n"
                                "Timestep Controls B = list: 1 2\n", false, {7, 9}, {1, 2}},
      {"numbers among the first five words are skipped", "Timestep Controls A 4 5 6\nTimestep Controls B 1 2 3\n",
       false, {6}, {3}},
      {"text after the numbers ends them", "Timestep Controls A = list: 3 8 steps\n"
                                           "Timestep Controls B = list: 0.5 1.5 x\n", false, {3, 8}, {0.5, 1.5}},
  };
  for (const auto& c : cases) {
    ExtractInputs in = grid.Inputs();
    in.mesh.dischargeModel = c.discharge;
    std::ofstream("durava.call") << c.text;
    Extract e;
    OctTree tree;
    e.domainBox = {1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
    ASSERT_TRUE(e.ExtractFunc(in, tree)) << c.what << ": " << e.status.message();
    EXPECT_EQ(e.timestepControlsA, c.a) << c.what;
    EXPECT_EQ(e.timestepControlsB, c.b) << c.what;
  }

  const struct {
    std::string text;
    const char* message;
  } bad[] = {
      {"x\nTimestep Controls A = list: 5 10\n",
       "Error in durava.call, line 2: \"Timestep Controls A\" gives 2 step numbers and \"Timestep Controls B\" 1"},
      {"Timestep Controls A = list: 5 10\nTimestep Controls B = list: 1\n", "durava.call, line 1: \"Timestep Controls A\""},
      {"Timestep Controls A = list: 10 5\nTimestep Controls B = list: 1 2\n",
       "Error in durava.call, line 1: the step numbers of \"Timestep Controls A\" must ascend"},
      {"Timestep Controls A = list: 5 5\nTimestep Controls B = list: 1 2\n", "must ascend"},
      {"a\nb\nTimestep Controls B = list:\n", "Error in durava.call, line 3: a time-step control line needs its numbers"},
  };
  for (const auto& c : bad) {
    std::ofstream("durava.call") << c.text;
    Extract e;
    OctTree tree;
    e.domainBox = {1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
    EXPECT_FALSE(e.ExtractFunc(grid.Inputs(), tree)) << c.message;
    EXPECT_NE(e.status.message().find(c.message), std::string::npos) << e.status.message();
  }

  std::filesystem::remove("durava.call");
  Extract e;
  OctTree tree;
  EXPECT_FALSE(e.ExtractFunc(grid.Inputs(), tree));
  EXPECT_TRUE(log.Has("Error opening durava.call\n"));
  EXPECT_EQ(e.status.message().find("Error opening durava.call"), 0u);
}

TEST(MeshMapping, TablesOfTheTransportMesh) {
  ScratchDir dir;
  CapturedLog log;
  MeshCase c = CaseOf(MakeBox(Kind::Wedge, 1));  // two wedges
  c.bodies = {{0, 2}, {0, 1}};
  c.materials = {{1, 2, 3, 4, 5, 6, 7, 8}, {10, 20, 30, 40, 50, 60, 70, 80}};
  c.elements[1].back() = 1;
  c.fluxBins = {0.1, 1.0, 10.0};
  for (auto& a : c.areas) a = {0.5, 0.25};
  ExtractInputs in = c.Inputs();
  in.mesh.evaluateFlux = true;
  in.mesh.trackInfo = true;
  std::ofstream("durava.call") << "Body 1 2\nBody 1 1\n";
  Extract e;
  OctTree tree;
  e.domainBox = {1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
  ASSERT_TRUE(e.ExtractFunc(in, tree)) << e.status.message();
  EXPECT_EQ(e.elementCount, 2);
  EXPECT_EQ(e.nodeCount, 8);
  EXPECT_EQ(e.elementMaterial[0], (std::array<double, 4>{30, 10, 10, 20})) << "body 1 has material 2";
  EXPECT_EQ(e.elementMaterial[1], (std::array<double, 4>{3, 1, 1, 2}));
  EXPECT_EQ(e.elementNodes[0], (std::vector<int>{1, 2, 4, 5, 6, 8})) << "1-based";
  EXPECT_EQ(e.nodeElements[0], (std::vector<int>{0, 1}));
  EXPECT_EQ(e.nodeElements[1], (std::vector<int>{0}));
  EXPECT_EQ(e.nodeElements[2], (std::vector<int>{1}));
  EXPECT_EQ(e.elementDurava, (std::vector<double>{0, 0}));
  EXPECT_EQ(e.elementEnergy, (std::vector<double>{0, 0}));
  EXPECT_EQ(e.energyBinEdges, c.fluxBins);
  EXPECT_EQ(e.elementAreaY, (std::vector<double>{0.5, 0.25}));
  ASSERT_EQ(e.elementFlux.size(), 3u);
  EXPECT_EQ(e.elementFlux[2].size(), 4u) << "one list per bin and one beyond the last edge";
  EXPECT_EQ(e.elementFlux[2][3], (std::vector<double>{0, 0}));
  EXPECT_EQ(e.gridStep, (std::array<double, 3>{0.01, 0.01, 0.01}));
  EXPECT_EQ(e.elementTrackCounts.size(), 2u);
  EXPECT_EQ(kElmoments[0].size(), 5u);

  // The particle-in-cell tree: no volumes, but the tree.
  CapturedLog pic;
  const Mapped m = MapCase(c, {}, "Body 1 2\nBody 1 1\n", true);
  ASSERT_TRUE(m.ok);
  EXPECT_TRUE(m.extract->elementVolume.empty());
  EXPECT_EQ(m.tree->SearchElement(0.8, 0.2, 0.5), 0);
  EXPECT_EQ(m.tree->SearchElement(0.2, 0.8, 0.5), 1);
  EXPECT_TRUE(pic.Has("\n100%\n"));
}

TEST(MeshMapping, ElementsItRefuse) {
  ScratchDir dir;
  CapturedLog log;
  const MeshCase base = CaseOf(MakeBox(Kind::Tet, 1));  // six tetrahedra, 8 nodes
  const struct {
    const char* what;
    std::function<void(MeshCase&)> change;
    const char* message;
  } cases[] = {
      {"a ten-node tetrahedron",
       [](MeshCase& c) { c.elements.insert(c.elements.begin() + 2, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0}); },
       "Error in the volume element table, element 2 (0-based, mesh order): 11 entries: the transport takes only "
       "tetrahedra, wedges and hexahedra"},
      {"a node outside the table", [](MeshCase& c) { c.elements[4][2] = 8; },
       "element 4 (0-based, mesh order): node 8 is outside the 8 nodes of the node table"},
      {"a negative node", [](MeshCase& c) { c.elements[0][0] = -1; }, "element 0 (0-based, mesh order): node -1"},
      {"a body outside the list", [](MeshCase& c) { c.elements[5].back() = 1; },
       "element 5 (0-based, mesh order): body index 1 is outside the 1 bodies of durava.call"},
      {"a body without material", [](MeshCase& c) { c.bodies[0] = {0}; },
       "element 0 (0-based, mesh order): body 1 names material 0, outside the 1 materials of durava.call"},
      {"a material outside the list", [](MeshCase& c) { c.bodies[0] = {0, 2}; }, "body 1 names material 2"},
  };
  for (const auto& c : cases) {
    MeshCase mc = base;
    c.change(mc);
    const Mapped m = MapCase(mc);
    EXPECT_FALSE(m.ok) << c.what;
    EXPECT_NE(m.extract->status.message().find(c.message), std::string::npos) << c.what << ": " << m.extract->status.message();
  }

  // The particle-in-cell tree leaves such an element out, as reported.
  MeshCase mc = base;
  mc.elements.insert(mc.elements.begin() + 2, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0});
  CapturedLog pic;
  const Mapped m = MapCase(mc, {}, "Body 1 1\n", true);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.extract->elementCount, 6);
  EXPECT_TRUE(pic.Has("NO KNOWN VOLUME ELEMENT PROCESSED INDEX: -1\nNO KNOWN VOLUME ELEMENT PROCESSED INDEX: 11\n"));
}

TEST(MeshMapping, ABoxSmallerThanTheMeshLeavesOutsideElementsUnlisted) {
  ScratchDir dir;
  CapturedLog log;
  const BoxMesh mesh = MakeBox(Kind::Hex, 4);  // [0, 4]^3
  const Mapped m = MapCase(CaseOf(mesh), {"x", "1", "1", "0 0 0", "2 2 2"});
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.tree->SearchElement(0.5, 0.5, 0.5), 0);
  EXPECT_EQ(m.tree->SearchElement(1.5, 1.5, 1.5), ExpectedElement(mesh, {1.5, 1.5, 1.5})) << "a node at (2, 2, 2)";
  EXPECT_EQ(m.tree->SearchElement(3.5, 3.5, 3.5), -1) << "no node of that element lies in the box";
  EXPECT_TRUE(log.Has("COULD NOT FIND PROPER MAPPING TO SUBOCTANT")) << "the point passed the node-box test";
}

TEST(MeshMapping, EnergyBinsAndTheTimedTreeCheck) {
  const std::vector<double> edges{0.1, 1.0, 10.0};
  const struct {
    std::vector<double> edges;
    double e;
    int bin;
  } cases[] = {{edges, 0.05, 0}, {edges, 0.1, 1}, {edges, 0.5, 1}, {edges, 1.0, 2}, {edges, 9.99, 2},
               {edges, 10.0, 3}, {edges, 50.0, 3},  {{2.0}, 1.0, 0},   {{2.0}, 2.0, 1}, {{2.0}, 3.0, 1}};
  for (const auto& c : cases) EXPECT_EQ(Extract::WhichEnergyBin(c.e, c.edges), c.bin) << c.e;
  EXPECT_EQ(Extract::ScaleOff(7.4, 2.0), 8.0);
  EXPECT_EQ(Extract::ScaleOff(-2.5, 1.0), -3.0) << "halves away from zero";

  ScratchDir dir;
  CapturedLog log;
  const Mapped m = MapCase(CaseOf(MakeBox(Kind::Tet, 4)));
  ASSERT_TRUE(m.ok);
  EXPECT_GE(m.extract->GridCheck1(false, *m.tree), 0.0);
  EXPECT_TRUE(log.Has("Min Size 1 Search Time: "));
}

}  // namespace
