#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "plasma/SurfaceTables.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

using test::TetBox;

TEST(NodeMinEdges, ShortestEdgeOfAStretchedBoxAndAnUnusedNode) {
  TetBox b(3, 2, 2, 0.5);
  for (auto& p : b.nodes) p[2] *= 0.3;  // edges along z: 0.15, every other edge longer
  b.nodes.push_back({9.0, 9.0, 9.0});   // in no element
  const std::vector<double> e = NodeMinEdges(b.Mesh());
  ASSERT_EQ(e.size(), b.nodes.size());
  for (std::size_t n = 0; n + 1 < e.size(); ++n) EXPECT_NEAR(e[n], 0.15, 1e-15) << "node " << n;
  EXPECT_EQ(e.back(), kNoEdge);
  EXPECT_NEAR(MinEdgeLength(e), 0.15, 1e-15);
  EXPECT_EQ(MinEdgeLength({}), kNoEdge);
}

// The elements of a 2 x 2 x 2 box whose centre lies at x > 0.5 form body 1,
// a barrier: the plane x = 0.5 holds 2 x 2 squares of 2 triangles each.
struct Barrier {
  TetBox b{2, 2, 2, 0.5};
  std::vector<char> barrier{0, 1};
  Barrier() {
    for (auto& el : b.elements) {
      double cx = 0.0;
      for (int k = 0; k < 4; ++k) cx += b.nodes[static_cast<std::size_t>(el[static_cast<std::size_t>(k)])][0] / 4;
      el.back() = cx > 0.5 ? 1 : 0;
    }
  }
  std::vector<std::vector<int>> Parts(int parts) const {
    std::vector<std::vector<int>> r(static_cast<std::size_t>(parts));
    const std::size_t ne = b.elements.size();
    for (std::size_t e = 0; e < ne; ++e) r[e * static_cast<std::size_t>(parts) / ne].push_back(static_cast<int>(e));
    return r;
  }
};

TEST(DragFaces, PlasmaFacesTowardTheBarrierSameOnAnyPartition) {
  const Barrier m;
  const PicDomain d = MakePicDomain(m.b.Mesh(), std::vector<int>(m.b.elements.size(), 0), 0, m.barrier);
  const DragFaces one = BuildDragFaces(d, m.Parts(1), m.barrier, 2);
  ASSERT_EQ(one.faces.size(), 8u);
  EXPECT_EQ(one.counts, std::vector<int>{8});
  for (const auto& f : one.faces)
    for (int n : f) EXPECT_EQ(m.b.nodes[static_cast<std::size_t>(n)][0], 0.5);
  // Every barrier record of a plasma element names its drag face; no other record does.
  std::set<int> named;
  for (std::size_t e = 0; e < m.b.elements.size(); ++e) {
    const auto records = d.faces.FacesOf(static_cast<int>(e));
    for (std::size_t r = 0; r < records.size(); ++r) {
      const int k = one.Of(d.faces, static_cast<int>(e), static_cast<int>(r));
      if (records[r].farElement >= 0 && d.BodyOf(static_cast<int>(e)) == 0) {
        ASSERT_GE(k, 0);
        EXPECT_EQ(one.faces[static_cast<std::size_t>(k)], records[r].nodes);
        named.insert(k);
      } else {
        EXPECT_EQ(k, -1);
      }
    }
  }
  EXPECT_EQ(named.size(), 8u);
  ASSERT_EQ(one.tally.size(), 3u);
  for (const auto& xyz : one.tally)
    for (const auto& c : xyz) EXPECT_EQ(c, std::vector<double>(8, 0.0));

  for (int parts : {2, 3}) {
    const DragFaces p = BuildDragFaces(d, m.Parts(parts), m.barrier, 2);
    EXPECT_EQ(p.faces, one.faces) << parts << " parts: block parts keep the element order";
    EXPECT_EQ(static_cast<std::size_t>(parts), p.counts.size());
    int sum = 0;
    for (int c : p.counts) sum += c;
    EXPECT_EQ(sum, 8);
  }
  // Without a barrier body there are no drag faces, one count of 0 per rank.
  const PicDomain open = MakePicDomain(m.b.Mesh(), std::vector<int>(m.b.elements.size(), 0), 0, {});
  const DragFaces none = BuildDragFaces(open, m.Parts(2), {}, 1);
  EXPECT_TRUE(none.faces.empty());
  EXPECT_EQ(none.counts, (std::vector<int>{0, 0}));
}

TEST(WallKeys, OpenSurfaceElementsAndEmissionBoundaries) {
  const TetBox b(2, 2, 2, 0.5);
  const PicMesh mesh = b.Mesh();
  const std::vector<double> areas(b.boundary.size(), 0.125);
  const BoundaryLists lists = BuildBoundaryLists(mesh, areas);
  // Species 1 leaves through boundary 0 (x = 0), species 0 through none.
  const std::vector<std::unordered_map<int, double>> open = {{}, {{0, 0.5}}};
  struct Case {
    bool on;
    std::size_t flagged1;
  } cases[] = {{true, 0}, {false, 0}};
  std::set<int> parents0(lists.parents[0].begin(), lists.parents[0].end());
  cases[0].flagged1 = parents0.size();
  for (const Case& c : cases) {
    const auto out = OpenSurfaceElements(lists, mesh, open, 2, c.on);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::count(out[0].begin(), out[0].end(), 1), 0);
    EXPECT_EQ(static_cast<std::size_t>(std::count(out[1].begin(), out[1].end(), 1)), c.flagged1);
    if (c.on) {
      for (int p : parents0) EXPECT_EQ(out[1][static_cast<std::size_t>(p)], 1);
    }
  }

  // The open faces' areas: the fraction times the open surface's area in all,
  // each parent element its own faces' share, whatever the owned elements.
  for (int parts : {1, 2}) {
    std::vector<int> rank(b.elements.size());
    for (std::size_t e = 0; e < rank.size(); ++e) rank[e] = static_cast<int>(e * static_cast<std::size_t>(parts) / rank.size());
    double total = 0.0;
    for (int r = 0; r < parts; ++r) {
      const PicDomain d = MakePicDomain(mesh, rank, r, {});
      const std::vector<OpenFaces> faces = OpenSurfaceFaces(lists, d, open, 2);
      ASSERT_EQ(faces.size(), 2u);
      EXPECT_FALSE(faces[0].on);
      ASSERT_TRUE(faces[1].on);
      std::vector<double> area;
      faces[1].Areas(areas, area);
      ASSERT_EQ(area.size(), d.ownedElements.size());
      for (std::size_t k = 0; k < area.size(); ++k) {
        const int e = d.ownedElements[k];
        const auto held = std::count(lists.parents[0].begin(), lists.parents[0].end(), e);
        EXPECT_DOUBLE_EQ(area[k], 0.5 * 0.125 * static_cast<double>(held)) << "element " << e;
        total += area[k];
      }
    }
    EXPECT_DOUBLE_EQ(total, 0.5 * 0.125 * static_cast<double>(lists.elements[0].size())) << parts << " parts";
  }

  // 1-based boundary numbers; one beyond the mesh's boundaries keys nothing.
  const std::vector<char> sey = SeyElements(lists, b.boundary.size(), {{6, 0}, {9, 0}});
  for (std::size_t i = 0; i < b.boundary.size(); ++i) EXPECT_EQ(sey[i], b.boundary[i].back() == 5) << i;

  const std::vector<int> slots = DenseSurfaceSlots({{3, 7}, {-1, 2}, {1000, 4}}, b.boundary.size());
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], i == 3 ? 7 : -1);
}

}  // namespace
}  // namespace tarrow
