#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "plasma/ElementWalk.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

using test::TetBox;

// Barycentric containment, independent of the face planes; `within`: by
// that much outside still counts.
bool Holds(const TetBox& b, int e, const double* q, double within = 0.0) {
  const auto& el = b.elements[static_cast<std::size_t>(e)];
  const auto P = [&](int k) { return b.nodes[static_cast<std::size_t>(el[static_cast<std::size_t>(k)])]; };
  const auto det = [](std::array<double, 3> a, std::array<double, 3> c, std::array<double, 3> d) {
    return a[0] * (c[1] * d[2] - c[2] * d[1]) - a[1] * (c[0] * d[2] - c[2] * d[0]) + a[2] * (c[0] * d[1] - c[1] * d[0]);
  };
  const auto sub = [](std::array<double, 3> a, std::array<double, 3> c) {
    return std::array<double, 3>{a[0] - c[0], a[1] - c[1], a[2] - c[2]};
  };
  const std::array<double, 3> Q{q[0], q[1], q[2]};
  const auto p0 = P(0), p1 = P(1), p2 = P(2), p3 = P(3);
  const double v = det(sub(p1, p0), sub(p2, p0), sub(p3, p0));
  const double w1 = det(sub(Q, p0), sub(p2, p0), sub(p3, p0)) / v, w2 = det(sub(p1, p0), sub(Q, p0), sub(p3, p0)) / v,
               w3 = det(sub(p1, p0), sub(p2, p0), sub(Q, p0)) / v;
  return w1 > -within && w2 > -within && w3 > -within && w1 + w2 + w3 < 1 + within;
}

// A store of one slot pushed from -> to, in element `start`.
template <class P>
ParticleStore OneSlot(const P& from, const P& to, int start) {
  ParticleStore s;
  s.SizeFirst(1);
  s.oldX[0] = from[0], s.oldY[0] = from[1], s.oldZ[0] = from[2];
  s.x[0] = to[0], s.y[0] = to[1], s.z[0] = to[2];
  s.element[0] = start;
  return s;
}

int Containing(const TetBox& b, const double* q, double within = 0.0) {
  for (std::size_t e = 0; e < b.elements.size(); ++e)
    if (Holds(b, static_cast<int>(e), q, within)) return static_cast<int>(e);
  return -1;
}

TEST(FaceTables, InteriorFacesNameEachOtherAndBoundaryFacesTheirBoundaryElement) {
  const TetBox b(2, 2, 2);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  int interior = 0, wall = 0;
  for (std::size_t e = 0; e < b.elements.size(); ++e) {
    ASSERT_EQ(d.faces.FacesOf(static_cast<int>(e)).size(), 4u);
    for (const FaceRecord& f : d.faces.FacesOf(static_cast<int>(e))) {
      if (f.neighbour >= 0) {
        ++interior;
        bool back = false;
        for (const FaceRecord& g : d.faces.FacesOf(f.neighbour)) back = back || g.neighbour == static_cast<int>(e);
        EXPECT_TRUE(back);
      } else {
        ++wall;
        ASSERT_GE(f.boundaryElement, 0);
        EXPECT_EQ(b.parents[static_cast<std::size_t>(f.boundaryElement)], static_cast<int>(e));
      }
    }
  }
  EXPECT_EQ(wall, static_cast<int>(b.boundary.size()));  // 6 sides x 4 cubes x 2 triangles
  EXPECT_EQ(wall, 48);
  EXPECT_EQ(interior + wall, 4 * 48);
  // Tetrahedra only: element e's records and planes are found at 4 e, the
  // ones its starts name.
  ASSERT_TRUE(d.faces.fourEach);
  for (std::size_t e = 0; e < b.elements.size(); ++e) {
    EXPECT_EQ(d.faces.FacesOf(static_cast<int>(e)).data(), d.faces.faces.data() + d.faces.faceStart[e]);
    EXPECT_EQ(d.faces.PlanesOf(static_cast<int>(e)).data(), d.faces.planes.data() + d.faces.planeStart[e]);
  }
  // Every centre is inside its own element and outside the others.
  for (std::size_t e = 0; e < b.elements.size(); ++e) {
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int a = 0; a < 3; ++a) c[a] += b.nodes[static_cast<std::size_t>(b.elements[e][static_cast<std::size_t>(k)])][static_cast<std::size_t>(a)] / 4;
    EXPECT_TRUE(InsideElement(d.faces, static_cast<int>(e), c));
    EXPECT_EQ(Containing(b, c), static_cast<int>(e));
  }
}

TEST(FaceTables, SameRecordsWhateverThePartition) {
  const TetBox b(3, 2, 2);
  const std::size_t n = b.elements.size();
  const PicDomain one = MakePicDomain(b.Mesh(), std::vector<int>(n, 0), 0, {});
  std::vector<int> halves(n);
  for (std::size_t e = 0; e < n; ++e) halves[e] = e < n / 2 ? 0 : 1;
  for (int r = 0; r < 2; ++r) {
    const PicDomain two = MakePicDomain(b.Mesh(), halves, r, {});
    EXPECT_EQ(two.faces, one.faces) << "rank " << r << " of 2";
    EXPECT_EQ(two.ownedElements.size(), r == 0 ? n / 2 : n - n / 2);
  }
}

TEST(FaceTables, BarrierBodyTurnsItsFacesIntoWalls) {
  TetBox b(2, 1, 1);
  for (std::size_t e = 6; e < 12; ++e) b.elements[e].back() = 1;  // the second cube
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {0, 1});
  int barrier = 0;
  for (std::size_t e = 0; e < 6; ++e)
    for (const FaceRecord& f : d.faces.FacesOf(static_cast<int>(e)))
      if (f.farElement >= 6) {
        ++barrier;
        EXPECT_EQ(f.neighbour, -1);
        EXPECT_EQ(f.boundaryElement, -1);
      }
  EXPECT_EQ(barrier, 2);  // the two triangles of the shared cube face
}

TEST(BoundaryLists, PerBoundaryAndPerElementWithTheirAreas) {
  const TetBox b(2, 2, 2);
  std::vector<double> areas(b.boundary.size(), 0.5);  // each boundary triangle of a unit cube face
  const BoundaryLists l = BuildBoundaryLists(b.Mesh(), areas);
  ASSERT_EQ(l.elements.size(), 6u);
  for (std::size_t s = 0; s < 6; ++s) {
    EXPECT_EQ(l.elements[s].size(), 8u) << s;
    for (std::size_t k = 0; k < l.elements[s].size(); ++k) {
      const int i = l.elements[s][k];
      EXPECT_EQ(b.boundary[static_cast<std::size_t>(i)].back(), static_cast<int>(s));
      EXPECT_EQ(l.parents[s][k], b.parents[static_cast<std::size_t>(i)]);
    }
  }
  EXPECT_DOUBLE_EQ(l.areaTotal, 24.0);
  std::size_t onFaces = 0;
  for (const auto& e : l.ofElement) onFaces += e.size();
  EXPECT_EQ(onFaces, b.boundary.size());
  // No boundary elements: no lists.
  const std::vector<std::vector<int>> none;
  const std::vector<int> noParents;
  const PicMesh bare{b.nodes, b.elements, b.volumes, none, noParents};
  EXPECT_TRUE(BuildBoundaryLists(bare, {}).elements.empty());
}

TEST(ElementWalk, PathThroughSeveralTetrahedraEndsInTheElementHoldingItsEnd) {
  const TetBox b(6, 1, 1);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  const double from[3] = {0.31, 0.52, 0.43}, to[3] = {5.62, 0.47, 0.58};
  const int start = Containing(b, from), end = Containing(b, to);
  ASSERT_GE(start, 0);
  ASSERT_GE(end, 0);
  const WalkResult r = Walk(d, start, from, to);
  EXPECT_FALSE(r.wall);
  EXPECT_EQ(r.element, end);
  EXPECT_GE(r.crossings, 5);
  EXPECT_EQ(ElemTracking(d, from, to, start), end);
  // Staying inside: the start element, no crossing.
  const double near[3] = {0.32, 0.52, 0.43};
  const WalkResult same = Walk(d, start, from, near);
  EXPECT_EQ(same.element, start);
  EXPECT_EQ(same.crossings, 0);
}

TEST(ElementWalk, BoundaryHitsRecordTheFaceAndThePoint) {
  const TetBox b(2, 2, 2);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  struct Case {
    const char* what;
    std::array<double, 3> from, to;
    int side;  // boundary index of the face it leaves through
    int axis;
    double at;
  } cases[] = {
      {"out through x = 0", {0.4, 0.3, 0.7}, {-0.6, 0.5, 0.9}, 0, 0, 0.0},
      {"out through z = 2 from the far cube", {1.3, 1.6, 1.1}, {1.5, 1.2, 2.9}, 5, 2, 2.0},
      {"out through y = 2 across two cubes", {0.4, 0.2, 0.3}, {0.8, 2.4, 0.7}, 3, 1, 2.0},
  };
  for (const Case& c : cases) {
    const int start = Containing(b, c.from.data());
    ASSERT_GE(start, 0) << c.what;
    EXPECT_EQ(ElemTracking(d, c.from.data(), c.to.data(), start), -1) << c.what;  // the pair overload's -1

    ParticleStore s = OneSlot(c.from, c.to, start);
    int reflected = 0;
    ElemTracking(d, s, 0, WallMode::kReflect, [&](std::size_t j) { reflected += j == 0; });
    EXPECT_EQ(reflected, 1) << c.what;
    ASSERT_GE(s.hitElement[0], 0) << c.what;
    const FaceRecord& f = d.faces.FacesOf(s.hitElement[0])[static_cast<std::size_t>(s.hitFace[0])];
    ASSERT_GE(f.boundaryElement, 0) << c.what;
    EXPECT_EQ(b.boundary[static_cast<std::size_t>(f.boundaryElement)].back(), c.side) << c.what;
    const double hit[3] = {s.hitPointX[0], s.hitPointY[0], s.hitPointZ[0]};
    EXPECT_NEAR(hit[c.axis], c.at, 1e-12) << c.what;
    EXPECT_EQ(s.hitBoundary[0], -1) << c.what;

    s.element[0] = start;
    ElemTracking(d, s, 0, WallMode::kLose, {});
    EXPECT_EQ(s.element[0], -1) << c.what;
  }
}

// A walk enters only the elements the segment passes through: for long
// random segments inside the box its crossings are the changes of element
// along the segment, sampled finely (a walk that took a face the segment
// does not leave by wanders through others and still ends right).
TEST(ElementWalk, CrossesOnlyTheElementsTheSegmentPassesThrough) {
  const TetBox b(4, 3, 3);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  std::mt19937_64 g(3u);
  std::uniform_real_distribution<double> u(0.05, 0.95);
  for (int n = 0; n < 40; ++n) {
    const double from[3] = {4 * u(g), 3 * u(g), 3 * u(g)}, to[3] = {4 * u(g), 3 * u(g), 3 * u(g)};
    const int start = Containing(b, from);
    ASSERT_GE(start, 0);
    int changes = 0, last = start;
    constexpr int kSamples = 4000;
    for (int i = 1; i <= kSamples; ++i) {
      const double f = static_cast<double>(i) / kSamples;
      const double q[3] = {from[0] + f * (to[0] - from[0]), from[1] + f * (to[1] - from[1]),
                           from[2] + f * (to[2] - from[2])};
      if (Holds(b, last, q)) continue;
      const int e = Containing(b, q);
      if (e < 0) continue;  // on a face: the next sample decides
      changes += 1;
      last = e;
    }
    const WalkResult r = Walk(d, start, from, to);
    ASSERT_FALSE(r.wall) << n;
    EXPECT_EQ(r.element, last) << n;
    EXPECT_EQ(r.crossings, changes) << n;
  }
}

// Paths that run along the cubes' diagonal planes, along their edges or
// through their corners cross faces exactly at edges and corners, where a
// walk by the faces' planes meets ties: it still ends in an element that
// holds the end (or at the wall it reaches), without stopping early or
// overflowing, and the store's tracking ends in the same element.
TEST(ElementWalk, PathsAlongFacesEdgesAndThroughCornersEndWhereTheEndIs) {
  const TetBox b(4, 3, 3);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  const struct {
    const char* what;
    std::array<double, 3> from, to;
    bool wall;
    std::array<double, 3> hit;  // on a wall
  } cases[] = {
      {"in a diagonal plane", {0.3, 0.3, 0.2}, {2.6, 2.6, 2.1}, false, {}},
      {"along the cubes' main diagonals", {0.5, 0.5, 0.5}, {2.5, 2.5, 2.5}, false, {}},
      {"along a cube edge", {1.0, 1.0, 0.2}, {1.0, 1.0, 2.7}, false, {}},
      {"on to a corner", {0.4, 0.3, 0.2}, {2.0, 2.0, 2.0}, false, {}},
      {"through corners off the diagonal", {0.2, 0.6, 1.4}, {3.8, 1.8, 2.6}, false, {}},
      {"out through the box's corner", {3.5, 2.5, 2.5}, {4.5, 3.5, 3.5}, true, {4.0, 3.0, 3.0}},
  };
  for (const auto& c : cases) {
    const int start = Containing(b, c.from.data(), 1e-12);
    ASSERT_GE(start, 0) << c.what;
    const WalkResult r = Walk(d, start, c.from.data(), c.to.data());
    EXPECT_FALSE(r.overflow) << c.what;
    ASSERT_EQ(r.wall, c.wall) << c.what;
    ParticleStore s = OneSlot(c.from, c.to, start);
    ElemTracking(d, s, 0, WallMode::kLose, {});
    if (c.wall) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.hitPoint[static_cast<std::size_t>(k)], c.hit[static_cast<std::size_t>(k)], 1e-12) << c.what;
      EXPECT_EQ(s.element[0], -1) << c.what;
      continue;
    }
    EXPECT_TRUE(Holds(b, r.element, c.to.data(), 1e-12)) << c.what << ": ends in " << r.element;
    EXPECT_EQ(s.element[0], r.element) << c.what;
  }
}

// The first step out of `start` trying the neighbours in face order: the
// neighbour holding `to`, or -1 when none does (the walk goes on).
int FaceOrderNeighbour(const PicDomain& d, int start, const double* to) {
  for (const FaceRecord& f : d.faces.FacesOf(start))
    if (f.neighbour >= 0 && InsideElement(d.faces, f.neighbour, to)) return f.neighbour;
  return -1;
}

// Steps of several lengths (in cube sides) from random points: the element
// the walk ends in holds the end by the barycentric test, is the one the
// face-order first step picks whenever a neighbour holds the end, and is
// the same through the store's tracking, which passes the failed plane on.
// With `snap` coordinates of the end moved to within 1e-13 of the nearest
// cube face (one: a face, two: an edge, three: a corner), the end lies
// where the planes of several elements nearly meet and rounding decides:
// the walk must still end in the face-order neighbour wherever one holds it.
TEST(ElementWalk, LeavingThroughTheFailedPlaneEndsWhereTheFaceOrderWould) {
  const TetBox b(4, 3, 3);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  std::mt19937_64 g(11u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const struct {
    double step;
    int snap;
  } cases[] = {{0.1, 0}, {0.4, 0}, {1.3, 0}, {0.1, 1}, {0.4, 1}, {0.1, 2}, {0.4, 2}, {0.4, 3}};
  for (const auto& c : cases) {
    const double step = c.step;
    int left = 0, firstStep = 0;
    for (int n = 0; n < 4000; ++n) {
      const double from[3] = {4 * u(g), 3 * u(g), 3 * u(g)};
      double to[3] = {from[0] + step * (2 * u(g) - 1), from[1] + step * (2 * u(g) - 1),
                      from[2] + step * (2 * u(g) - 1)};
      for (int k = 0; k < c.snap; ++k) to[k] = std::round(to[k]) + 1e-13 * (2 * u(g) - 1);
      const int start = Containing(b, from);
      ASSERT_GE(start, 0);
      if (InsideElement(d.faces, start, to)) continue;
      const bool inBox = to[0] > 0 && to[0] < 4 && to[1] > 0 && to[1] < 3 && to[2] > 0 && to[2] < 3;
      if (c.snap > 0 && !inBox) continue;  // on the box's own faces: no element of either side to pick
      ++left;
      const WalkResult r = Walk(d, start, from, to);
      ASSERT_EQ(r.wall, !inBox) << "step " << step << " snap " << c.snap << " n " << n;
      if (!inBox) continue;
      if (c.snap == 0) {
        EXPECT_EQ(r.element, Containing(b, to)) << "step " << step << " n " << n;
      }
      const int faceOrder = FaceOrderNeighbour(d, start, to);
      if (faceOrder >= 0) {
        ++firstStep;
        EXPECT_EQ(r.element, faceOrder) << "step " << step << " snap " << c.snap << " n " << n;
      }
      ParticleStore s = OneSlot(from, to, start);
      ElemTracking(d, s, 0, WallMode::kLose, {});
      EXPECT_EQ(s.element[0], r.element) << "step " << step << " snap " << c.snap << " n " << n;
    }
    // Every length leaves the start element often, often into a face neighbour.
    EXPECT_GT(left, 100) << "step " << step << " snap " << c.snap;
    EXPECT_GT(firstStep, 20) << "step " << step << " snap " << c.snap;
  }
}

}  // namespace
}  // namespace tarrow
