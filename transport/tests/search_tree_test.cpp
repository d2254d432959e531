// The element search tree: the element it finds against the grid arithmetic
// of box meshes and against a scan of every element, the tree its build makes
// against a build that scans every object, and the boundary cases of the
// octant choice, the climb, the limits and reversed elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "core/tests/CoreTestSupport.h"
#include "transport/tests/TransportMeshes.h"

namespace {

using namespace transporttest;
using coretest::CapturedLog;
using coretest::ScratchDir;

int ScanAll(double x, double y, double z) {
  for (std::size_t e = 0; e < kElmoments.size(); ++e)
    if (ElementCheck(x, y, z, static_cast<int>(e))) return static_cast<int>(e);
  return -1;
}

int TreeDepth(const BaseTree& node) {
  int d = node.depth;
  for (const auto& c : node.children)
    if (c) d = std::max(d, TreeDepth(*c));
  return d;
}

int TreeNodes(const BaseTree& node) {
  int n = 1;
  for (const auto& c : node.children)
    if (c) n += TreeNodes(*c);
  return n;
}

TEST(SearchTree, FindsTheElementOfTheGridOnEveryKind) {
  ScratchDir dir;
  const struct {
    const char* what;
    Kind kind;
    int n;  // about 1e5 elements each
  } cases[] = {{"tetrahedra", Kind::Tet, 26}, {"wedges", Kind::Wedge, 37}, {"hexahedra", Kind::Hex, 46}};
  for (const auto& c : cases) {
    CapturedLog log;
    std::srand(7);
    const BoxMesh mesh = MakeBox(c.kind, c.n, {-1.25, 0.5, 3.0}, {0.7, 1.1, 0.9});
    const Mapped m = MapCase(CaseOf(mesh));
    ASSERT_TRUE(m.ok) << c.what << ": " << m.extract->status.message();
    // The mapping's own check against the scan of every element.
    EXPECT_TRUE(log.Has("Final Tolerance Check (Target is 100%):\n")) << c.what;
    EXPECT_TRUE(log.Has("\n100%\n")) << c.what;

    std::mt19937_64 rng(11);
    const auto& b = m.extract->domainBox;
    std::uniform_real_distribution<double> ux(b[0] - 0.5, b[1] + 0.5), uy(b[2] - 0.5, b[3] + 0.5),
        uz(b[4] - 0.5, b[5] + 0.5);
    int wrong = 0, scanWrong = 0, found = 0;
    for (int i = 0; i < 100000; ++i) {
      const std::array<double, 3> p{ux(rng), uy(rng), uz(rng)};
      const int e = m.tree->SearchElement(p[0], p[1], p[2]);
      wrong += e != ExpectedElement(mesh, p);
      found += e >= 0;
      if (i < 400) scanWrong += e != ScanAll(p[0], p[1], p[2]);
    }
    EXPECT_EQ(wrong, 0) << c.what;
    EXPECT_EQ(scanWrong, 0) << c.what;
    EXPECT_GT(found, 50000) << c.what << ": most points lie in the mesh";
  }
}

// Every element of a box listed in mirrored node order (left-handed) holds
// the points it holds listed right-handed, on every kind. The tetrahedra are
// jittered; the faces of four corners are kept plane, since their face planes
// pass through three of the corners, which the mirror changes.
TEST(SearchTree, NodeOrderNeverChangesWhatAnElementHolds) {
  ScratchDir dir;
  CapturedLog log;
  const struct {
    Kind kind;
    std::vector<int> mirror;  // position k of the mirrored row takes node mirror[k]
  } cases[] = {{Kind::Tet, {0, 2, 1, 3}}, {Kind::Wedge, {3, 4, 5, 0, 1, 2}}, {Kind::Hex, {4, 5, 6, 7, 0, 1, 2, 3}}};
  for (const auto& c : cases) {
    BoxMesh right = MakeBox(c.kind, 4, {-1.25, 0.5, 3.0}, {0.7, 1.1, 0.9});
    if (c.kind == Kind::Tet) Jitter(right, 3);
    BoxMesh left = right;
    for (std::size_t e = 0; e < left.elements.size(); ++e)
      for (std::size_t k = 0; k < c.mirror.size(); ++k)
        left.elements[e][k] = right.elements[e][static_cast<std::size_t>(c.mirror[k])];
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-0.1, 1.1);
    std::vector<int> found[2];
    std::vector<std::array<double, 3>> points(20000);
    for (auto& p : points)
      for (std::size_t a = 0; a < 3; ++a) p[a] = right.o[a] + 4 * right.h[a] * u(rng);
    for (int side = 0; side < 2; ++side) {
      const Mapped m = MapCase(CaseOf(side == 0 ? right : left));
      ASSERT_TRUE(m.ok) << m.extract->status.message();
      for (const auto& p : points) found[side].push_back(m.tree->SearchElement(p[0], p[1], p[2]));
    }
    EXPECT_EQ(found[0], found[1]) << PerCell(c.kind) << " elements per cell";
    EXPECT_GT(std::count(found[1].begin(), found[1].end(), -1), 4000) << "points outside the box";
    EXPECT_LT(std::count(found[1].begin(), found[1].end(), -1), 10000) << "points inside it";
  }
}

// The search as first specified: down the nodes, then up through the parents.
int WalkDownAndUp(const BaseTree& root, double x, double y, double z) {
  if (x < minxnode || x > maxxnode || y < minynode || y > maxynode || z < minznode || z > maxznode) return -1;
  for (const BaseTree* node = root.DownSearch(x, y, z); node; node = node->isRoot ? nullptr : node->parent)
    if (const int e = node->ElMatch(x, y, z); e >= 0) return e;
  return -1;
}

TEST(SearchTree, FlatSearchAnswersAsTheWalkDownTheNodes) {
  ScratchDir dir;
  CapturedLog log;
  BoxMesh mesh = MakeBox(Kind::Tet, 12);
  Jitter(mesh, 5);
  std::mt19937_64 rng(5);
  // The domain box leaves part of the mesh outside the root box, where the
  // search walks the nodes as before.
  const Mapped m = MapCase(CaseOf(mesh), {"1", "1", "1", "0.5 -1 0.25", "11 12 10.5"});
  ASSERT_TRUE(m.ok) << m.extract->status.message();
  ASSERT_FALSE(m.tree->flatNodes.empty());
  std::vector<std::array<double, 3>> points;
  std::uniform_real_distribution<double> u(-0.5, 12.5);
  for (int i = 0; i < 40000; ++i) points.push_back({u(rng), u(rng), u(rng)});
  // On the split planes of the nodes, where the octant choice turns, and on
  // the mesh's own grid planes, where elements meet.
  for (const BaseTree::FlatNode& n : m.tree->flatNodes)
    for (int a = 0; a < 3; ++a) {
      std::array<double, 3> p{u(rng), u(rng), u(rng)};
      p[static_cast<std::size_t>(a)] = n.half[a];
      points.push_back(p);
      p[static_cast<std::size_t>(a)] = n.lo[a];
      points.push_back(p);
    }
  for (int i = 0; i < 3000; ++i) points.push_back({u(rng), u(rng), static_cast<double>(i % 12)});
  int differ = 0, found = 0;
  for (const auto& p : points) {
    const int e = m.tree->SearchElement(p[0], p[1], p[2]);
    differ += e != WalkDownAndUp(*m.tree, p[0], p[1], p[2]);
    found += e >= 0;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(found, static_cast<int>(points.size()) / 2);
}

// The build as first specified: every child scans all of kMasterObjects.
void BuildByFullScan(BaseTree& node) {
  if (node.elements.size() <= MIN_SIZE || node.depth >= static_cast<int>(MAX_DEPTH)) {
    node.isLeaf = true;
    return;
  }
  node.isLeaf = true;
  for (int i = 0; i < node.childCount; ++i) {
    const Bounding box = node.DivideTreeWise(i + 1);
    std::set<std::uint32_t> inside;
    for (const BaseObjects& o : kMasterObjects)
      if (BaseTree::RegionCheck(box, o)) inside.insert(o.element);
    if (inside.empty()) continue;
    node.isLeaf = false;
    auto child = std::make_unique<OctTree>(box, std::vector<std::uint32_t>(inside.begin(), inside.end()), &node);
    node.children[static_cast<std::size_t>(i)] = std::move(child);
    BuildByFullScan(*node.children[static_cast<std::size_t>(i)]);
  }
}

void ExpectSameTree(const BaseTree& a, const BaseTree& b, int& nodes) {
  ++nodes;
  std::vector<std::uint32_t> ea = a.elements, eb = b.elements;
  std::sort(ea.begin(), ea.end());
  std::sort(eb.begin(), eb.end());
  ASSERT_EQ(ea, eb) << "depth " << a.depth;
  ASSERT_EQ(a.isLeaf, b.isLeaf);
  ASSERT_EQ(a.box, b.box);
  ASSERT_EQ(a.children.size(), b.children.size());
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    ASSERT_EQ(a.children[i] == nullptr, b.children[i] == nullptr) << "slot " << i << " at depth " << a.depth;
    if (a.children[i]) ExpectSameTree(*a.children[i], *b.children[i], nodes);
  }
}

TEST(SearchTree, ScanOfTheParentsObjectsBuildsTheSameTreeAsAScanOfAll) {
  // Jittered nodes: elements straddle the box planes at every level.
  BoxMesh mesh = MakeBox(Kind::Tet, 9);
  Jitter(mesh, 3);
  // One node exactly on the root's midplanes.
  mesh.nodes[static_cast<std::size_t>(mesh.Node(4, 4, 4))] = {4.5, 4.5, 4.5};
  for (const std::uint32_t depth : {3u, 6u}) {
    CapturedLog log;
    kElcoords.Release();
    for (const auto& row : mesh.elements) {
      std::vector<Point3> points;
      for (std::size_t k = 0; k + 1 < row.size(); ++k) points.push_back(mesh.nodes[static_cast<std::size_t>(row[k])]);
      kElcoords.AddElement(points);
    }
    kGlobMinx = kGlobMiny = kGlobMinz = 0.0;
    kGlobMaxx = kGlobMaxy = kGlobMaxz = 9.0;
    MAX_DEPTH = depth;
    MIN_SIZE = 1;
    OctTree built, reference;
    for (OctTree* t : {&built, &reference}) {
      kMasterObjects.clear();
      t->OctFirst();
      t->AssignList();
    }
    built.BuildTree();
    BuildByFullScan(reference);
    int nodes = 0;
    ExpectSameTree(built, reference, nodes);
    EXPECT_GT(nodes, depth == 3 ? 60 : 1000) << "depth " << depth;
    EXPECT_FALSE(log.Has("ERROR IN MOVING OBJECT POINTERS"));
  }
  kElcoords.Release();
  kMasterObjects.clear();
  MAX_DEPTH = 6;
}

TEST(SearchTree, OctantChoiceAtMidplanesAndNearTheBox) {
  OctTree node;
  node.box = {0, 2, 0, 2, 0, 2};
  node.SetHalves();
  const struct {
    const char* what;
    std::array<double, 3> p;
    int octant;
    bool message;
  } cases[] = {
      {"x on the midplane goes low", {1, 0.5, 0.5}, 1, false},
      {"all three on midplanes", {1, 1, 1}, 1, false},
      {"upper x only", {1.5, 1, 0.5}, 2, false},
      {"upper y only", {0.5, 1.5, 1}, 3, false},
      {"upper z only", {0.5, 0.5, 1.5}, 5, false},
      {"the upper corner", {2, 2, 2}, 8, false},
      {"just below x, snapped", {-0.0015, 0.5, 0.5}, 1, false},
      {"just above x, snapped", {2.0015, 1.5, 0.5}, 4, false},
      {"just above z, snapped", {0.5, 0.5, 2.0019}, 5, false},
      {"farther out", {-0.01, 1.5, 0.5}, 1, true},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    EXPECT_EQ(node.WhichNode(c.p[0], c.p[1], c.p[2]), c.octant) << c.what;
    EXPECT_EQ(log.Has("COULD NOT FIND PROPER MAPPING TO SUBOCTANT, RETURNING SUBOCTANT1\n-0.01 1.5 0.5\n"),
              c.message)
        << c.what;
  }
  for (int n = 1; n <= 8; ++n) {
    const Bounding b = node.DivideTreeWise(n);
    const double mid[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    EXPECT_EQ(node.WhichNode(mid[0], mid[1], mid[2]), n) << "the centre of octant " << n;
  }
  CapturedLog log;
  EXPECT_EQ(node.DivideTreeWise(9), node.DivideTreeWise(1));
  EXPECT_TRUE(log.Has("i has wrong value in divide_oct_wise, using i = 0\n"));
}

// Tetrahedra of a small case, each as four corners (oriented by the caller).
MeshCase Tets(const std::vector<std::array<std::array<double, 3>, 4>>& tets) {
  MeshCase c;
  for (const auto& t : tets) {
    std::vector<int> row;
    for (const auto& p : t) {
      row.push_back(static_cast<int>(c.nodes.size()));
      c.nodes.push_back(p);
    }
    row.push_back(0);
    c.elements.push_back(row);
  }
  return c;
}

using Tet = std::array<std::array<double, 3>, 4>;
const Tet kUp{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Tet kDown{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};

TEST(SearchTree, BoundaryCasesOfTheSearch) {
  ScratchDir dir;
  CapturedLog log;
  const Tet big{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}}};
  const Tet nearOrigin{{{0.1, 0.1, 0.1}, {0.3, 0.1, 0.1}, {0.1, 0.3, 0.1}, {0.1, 0.1, 0.3}}};
  const Tet inUpperSubBox{{{4, 4, 4}, {4.4, 4, 4}, {4, 4.4, 4}, {4, 4, 4.4}}};
  const Tet far{{{9, 9, 9}, {10, 9, 9}, {9, 10, 9}, {9, 9, 10}}};
  const Tet reversed{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};
  // Inscribed in the cube [0, 10]^3 with a corner in octants 1, 6, 4 and 7:
  // octant 2 holds part of it but none of its corners.
  const Tet inscribed{{{0, 0, 0}, {10, 0, 10}, {10, 10, 0}, {0, 10, 10}}};
  const struct {
    const char* what;
    std::vector<Tet> tets;
    std::array<double, 3> p;
    int element;
  } cases[] = {
      {"on the face two elements share", {kUp, kDown}, {0.25, 0.25, 0.0}, -1},
      {"just inside the lower one", {kUp, kDown}, {0.25, 0.25, -1e-9}, 1},
      {"in the root box, in no element", {kUp, far}, {5, 5, 5}, -1},
      {"in a leaf whose box lists none of the element's nodes: found one level up",
       {big, nearOrigin, inUpperSubBox, far}, {2.6, 2.6, 2.6}, 0},
      {"in an empty octant: found at the root", {inscribed, far}, {6, 4, 4}, 0},
      {"an element listed left-handed holds what it holds listed right-handed", {reversed}, {0.1, 0.1, 0.1}, 0},
      {"... and nothing outside", {reversed}, {0.6, 0.6, 0.1}, -1},
  };
  for (const auto& c : cases) {
    const Mapped m = MapCase(Tets(c.tets));
    ASSERT_TRUE(m.ok) << c.what;
    EXPECT_EQ(m.tree->SearchElement(c.p[0], c.p[1], c.p[2]), c.element) << c.what;
  }

  // The climb: the leaf reached lists only the small element.
  const Mapped m = MapCase(Tets({big, nearOrigin, inUpperSubBox, far}));
  const BaseTree* leaf = m.tree->DownSearch(2.6, 2.6, 2.6);
  EXPECT_TRUE(leaf->isLeaf);
  EXPECT_EQ(leaf->elements, std::vector<std::uint32_t>{2});
  EXPECT_EQ(m.tree->FastSearch(2.6, 2.6, 2.6), 0) << "the parent holds it";
  EXPECT_EQ(leaf->ElMatch(2.6, 2.6, 2.6), -1);

  // Outside the searched box: -1 at once, even where an element holds the point.
  const double kept = maxxnode;
  maxxnode = 5.0;
  EXPECT_EQ(m.tree->SearchElement(6, 1, 1), -1);
  EXPECT_EQ(m.tree->FastSearch(6, 1, 1), -1);
  maxxnode = kept;
  EXPECT_EQ(m.tree->SearchElement(6, 1, 1), 0);

  // The tables are process-wide: a new mapping replaces the one above.
  const Mapped open = MapCase(Tets({inscribed, far}));
  EXPECT_FALSE(open.tree->children[1]) << "octant 2 gets no element";
  EXPECT_EQ(open.tree->DownSearch(6, 4, 4), open.tree.get()) << "the descent stops at the root";
}

TEST(SearchTree, SizeAndDepthLimitsMakeLeaves) {
  ScratchDir dir;
  CapturedLog log;
  // Two elements apart: each child holds one, exactly MIN_SIZE, and is a leaf.
  const Mapped two = MapCase(Tets({kUp, {{{9, 9, 9}, {10, 9, 9}, {9, 10, 9}, {9, 9, 10}}}}));
  ASSERT_TRUE(two.ok);
  EXPECT_FALSE(two.tree->isLeaf);
  EXPECT_EQ(TreeDepth(*two.tree), 2);
  int slots = 0;
  for (const auto& c : two.tree->children) {
    if (!c) continue;
    ++slots;
    EXPECT_TRUE(c->isLeaf);
    EXPECT_EQ(c->elements.size(), 1u);
  }
  EXPECT_EQ(slots, 2) << "the other six octants keep empty slots";

  const MeshCase grid = CaseOf(MakeBox(Kind::Hex, 12));
  const auto geometry = [](const std::string& depth) {
    return std::vector<std::string>{"geometry", "1", "1", "0 0 0", "12 12 12", "1", depth};
  };
  const struct {
    const char* what;
    std::string line7;
    bool motion;
    int depth;
  } cases[] = {
      {"the default", "", false, 6},
      {"1 is raised to 2", "1", false, 2},
      {"3", "3", false, 3},
      {"mesh motion caps 8 at 4", "8", true, 4},
      {"mesh motion without a line 7", "", true, 4},
  };
  for (const auto& c : cases) {
    CapturedLog caseLog;
    MeshCase mc = grid;
    std::vector<std::string> lines = geometry(c.line7);
    if (c.line7.empty()) lines.resize(5);
    const std::string text = "Body 1 1\n";
    ExtractInputs in = mc.Inputs();
    Mapped m;
    std::ofstream("durava.call") << text;
    kCurrentfile = lines;
    m.extract->domainBox = {1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
    in.mesh.meshMotion = c.motion;
    ASSERT_TRUE(m.extract->ExtractFunc(in, *m.tree)) << c.what << ": " << m.extract->status.message();
    kCurrentfile.clear();
    EXPECT_EQ(MAX_DEPTH, static_cast<std::uint32_t>(c.depth)) << c.what;
    EXPECT_EQ(TreeDepth(*m.tree), c.depth) << c.what;
    EXPECT_EQ(kOctMake, TreeNodes(*m.tree)) << c.what << ": every node made is counted";
    EXPECT_TRUE(caseLog.Has("oct_make " + std::to_string(kOctMake) + "\n")) << c.what;
  }
}

TEST(SearchTree, KdTreeSplitsAlongTurningAxes) {
  ScratchDir dir;
  CapturedLog log;
  const BoxMesh mesh = MakeBox(Kind::Tet, 6, {0, 0, 0}, {1.0, 0.5, 2.0});
  const Mapped m = MapCase(CaseOf(mesh));
  ASSERT_TRUE(m.ok);
  // Rebuild the same element tables under a k-d root.
  kElcoords.Release();
  for (const auto& row : mesh.elements) {
    std::vector<Point3> points;
    for (std::size_t k = 0; k + 1 < row.size(); ++k) points.push_back(mesh.nodes[static_cast<std::size_t>(row[k])]);
    kElcoords.AddElement(points);
  }
  kMasterObjects.clear();
  KdTree root;
  EXPECT_EQ(root.axis, 1u);
  root.AssignList();
  root.BuildTree();
  std::function<void(const BaseTree&)> axes = [&](const BaseTree& node) {
    for (const auto& c : node.children)
      if (c) {
        EXPECT_EQ(c->axis, node.axis % 3 + 1);
        EXPECT_TRUE(c->isKd);
        axes(*c);
      }
  };
  axes(root);
  EXPECT_EQ(TreeDepth(root), 6);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int wrong = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::array<double, 3> p{6.0 * u(rng), 3.0 * u(rng), 12.0 * u(rng)};
    wrong += root.SearchElement(p[0], p[1], p[2]) != ExpectedElement(mesh, p);
  }
  EXPECT_EQ(wrong, 0);

  const Bounding lower = root.DivideTreeWise(1), upper = root.DivideTreeWise(2);
  EXPECT_EQ(lower[1], 3.0);
  EXPECT_EQ(upper[0], 3.0);
  EXPECT_EQ(root.WhichNode(3.0, 1, 1), 1) << "the midpoint goes low";
  EXPECT_EQ(root.WhichNode(3.5, 1, 1), 2);
  EXPECT_EQ(root.WhichNode(7.0, 1, 1), 1);
  EXPECT_TRUE(log.Has("could not find child node in which_kdtree_node\n"));
  kElcoords.Release();
  kMasterObjects.clear();
}

TEST(SearchTree, CleanTreeEmptiesAndCountsEveryNode) {
  ScratchDir dir;
  CapturedLog log;
  const Mapped m = MapCase(CaseOf(MakeBox(Kind::Wedge, 5)));
  const int nodes = TreeNodes(*m.tree);
  kOctDestroy = 0;
  m.tree->CleanTree();
  EXPECT_EQ(kOctDestroy, nodes);
  EXPECT_TRUE(m.tree->elements.empty());
  for (const auto& c : m.tree->children) EXPECT_FALSE(c);
  EXPECT_EQ(m.tree->SearchElement(1, 1, 1), -1);
}

}  // namespace
