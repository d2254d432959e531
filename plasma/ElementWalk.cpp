#include "plasma/ElementWalk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "linalg/VectorOps.h"

namespace tarrow {

namespace {

// Elements a walk keeps as visited: a push that crosses more is stopped
// (WalkResult::overflow) instead of allocating.
constexpr std::size_t kVisitedMax = 256;

// A neighbour's plane of the face it shares with c is c's plane of that
// face facing the other way, rounded apart from it: an end inside c's plane
// by more than that rounding lies outside the neighbour, whose planes
// (seldom in the cache) then need no test. The margin, relative to the
// plane's size and the end's distance from it, is far above the rounding of
// either distance for any face whose corner angles exceed about 1e-6.
constexpr double kClearlyInside = 1e-9;

// Bit k: the end q may lie in the neighbour across face record k of c. All
// bits where c is not a tetrahedron (plane k is record k only there).
std::uint32_t MayHold(const FaceTables& ft, int c, std::size_t records, const double* q) {
  const auto planes = ft.PlanesOf(c);
  if (planes.size() != 4 || records != 4) return ~0u;
  std::uint32_t may = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const FacePlane& pl = planes[k];
    const double r[3] = {q[0] - pl.p[0], q[1] - pl.p[1], q[2] - pl.p[2]};
    const double d = (r[0] * pl.n[0] + r[1] * pl.n[1]) + r[2] * pl.n[2];
    const double n1 = std::abs(pl.n[0]) + std::abs(pl.n[1]) + std::abs(pl.n[2]);
    const double r1 = std::abs(r[0]) + std::abs(r[1]) + std::abs(r[2]);
    if (!(d < -kClearlyInside * n1 * (r1 + std::sqrt(n1)))) may |= 1u << k;
  }
  return may;
}

// Where the segment leaves element c: the face record, its neighbour not
// yet entered, and the crossing's parameter along from -> to; face -1 when
// no face is found.
struct Exit {
  int face = -1;
  double t = 0.0;
};

// A tetrahedron's exit from its own planes: of the planes `to` is outside
// of (a point on a plane is outside, as PlaneOutside), the one the segment
// crosses first at or after `entry`, the parameter it entered c at (a plane
// crossed before that was crossed outside c's face); when rounding leaves
// none there, the first of the others. A start a rounding outside a plane
// crosses it at once. With `inside` set, c holds `to` (no plane has it
// outside) and no exit is sought. One sweep over the planes the inside test
// reads anyway: no corner coordinates, no ray.
template <class Seen>
[[gnu::always_inline]] inline Exit PlaneExit(std::span<const FacePlane> planes, std::span<const FaceRecord> records,
                                             const double* from, const double* to, double entry, const Seen& seen,
                                             bool& inside) {
  inside = true;
  // Crossing parameters kept as fractions -a / (b - a), b - a > 0: no
  // division until the chosen one. [0]: at or after the entry; [1]: before.
  int face[2] = {-1, -1};
  double num[2] = {0.0, 0.0}, den[2] = {1.0, 1.0};
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    const FacePlane& pl = planes[k];
    const double b = (to[0] - pl.p[0]) * pl.n[0] + (to[1] - pl.p[1]) * pl.n[1] + (to[2] - pl.p[2]) * pl.n[2];
    if (!(b >= 0.0)) continue;
    inside = false;
    const int n = records[k].neighbour;
    if (n >= 0 && seen(n)) continue;
    const double a =
        std::min(0.0, (from[0] - pl.p[0]) * pl.n[0] + (from[1] - pl.p[1]) * pl.n[1] + (from[2] - pl.p[2]) * pl.n[2]);
    const double kNum = -a, kDen = b - a;
    const std::size_t w = kNum >= entry * kDen ? 0 : 1;
    if (face[w] < 0 || kNum * den[w] < num[w] * kDen) face[w] = static_cast<int>(k), num[w] = kNum, den[w] = kDen;
  }
  const std::size_t w = face[0] >= 0 ? 0 : 1;
  Exit best;
  best.face = face[w];
  if (best.face >= 0) best.t = den[w] > 0.0 ? num[w] / den[w] : 0.0;
  return best;
}

// The exit of any element by its faces' triangles (plane k is record k only
// where every face is a triangle): the first face, in record order, the
// segment crosses, by the ray test, with its crossing point in `hit`. The
// parameter is left at 0: a tetrahedron entered next then rules out none of
// its planes by the entry.
template <class Seen>
Exit RayExit(const PicDomain& d, std::span<const FaceRecord> records, const ApproachRay& ray, const Seen& seen,
             double hit[3]) {
  const auto& xyz = d.mesh.meshNodeCoords;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const FaceRecord& f = records[i];
    if (f.neighbour >= 0 && seen(f.neighbour)) continue;
    if (TestApproach(ray, xyz[static_cast<std::size_t>(f.nodes[0])], xyz[static_cast<std::size_t>(f.nodes[1])],
                     xyz[static_cast<std::size_t>(f.nodes[2])], hit))
      return {static_cast<int>(i), 0.0};
  }
  return {};
}

// The walk from `start` (not negative), whose element does not hold `to`:
// `to` is outside of its plane `outside`. The start's neighbours are tried
// first, as the face order would (an end that rounding puts in two elements
// goes to a neighbour of the start that holds it); past them the walk steps
// through the faces the segment leaves by, each element entered at most
// once. `hintTried`: the neighbour across `outside` is known not to hold
// `to` (EnterFirstNeighbour said so), and is not tested again.
WalkResult WalkOut(const PicDomain& d, int start, const double* from, const double* to, int outside,
                   bool hintTried) {
  WalkResult r;
  const FaceTables& ft = d.faces;
  std::array<int, kVisitedMax> visited;
  std::size_t nVisited = 0;
  visited[nVisited++] = start;
  const auto seen = [&](int e) { return std::find(visited.begin(), visited.begin() + nVisited, e) != visited.begin() + nVisited; };
  {
    const auto records = ft.FacesOf(start);
    if (records.empty()) {
      r.element = start;
      return r;
    }
    // Plane k is face record k only where every face is a triangle (one
    // record per plane); a quadrilateral face has one plane and two records.
    std::size_t first = records.size();
    if (outside >= 0 && ft.PlanesOf(start).size() == first) first = static_cast<std::size_t>(outside);
    if (first < records.size() && !hintTried) {
      const int n = records[first].neighbour;
      if (n >= 0 && InsideElement(ft, n, to)) {
        r.element = n;
        return r;
      }
    }
    // Past the hint, which nearly always holds the end: the neighbours ruled
    // out are worth the planes' arithmetic.
    const std::uint32_t may = MayHold(ft, start, records.size(), to);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const int n = records[i].neighbour;
      if (i != first && n >= 0 && (i >= 32 || (may >> i & 1u)) && InsideElement(ft, n, to)) {
        r.element = n;
        return r;
      }
    }
  }
  ApproachRay ray{};  // set up at the first element that is no tetrahedron
  bool rayReady = false;
  int c = start;
  double entry = 0.0;  // where the segment entered c, along it
  for (;;) {
    const auto records = ft.FacesOf(c);
    if (records.empty()) break;
    const auto planes = ft.PlanesOf(c);
    Exit exit;
    double hit[3];
    const bool byPlanes = planes.size() == 4 && records.size() == 4;
    if (byPlanes) {
      bool inside = false;
      exit = PlaneExit(planes, records, from, to, entry, seen, inside);
      // The start does not hold the end (its caller's test); an element
      // entered since is tested here, by the same planes.
      if (inside && c != start) break;
    } else {
      if (c != start && InsideElement(ft, c, to)) break;
      if (!rayReady) {
        ray = RayOf(from, to);
        rayReady = true;
      }
      exit = RayExit(d, records, ray, seen, hit);
    }
    if (exit.face < 0) break;
    const FaceRecord& f = records[static_cast<std::size_t>(exit.face)];
    if (f.neighbour < 0) {
      if (byPlanes)
        for (int k = 0; k < 3; ++k) hit[k] = from[k] + exit.t * (to[k] - from[k]);
      r.wall = true;
      r.hitElement = c;
      r.hitFace = exit.face;
      r.farElement = f.farElement;
      r.hitPoint = {hit[0], hit[1], hit[2]};
      return r;
    }
    if (nVisited == kVisitedMax) {
      r.overflow = true;
      break;
    }
    visited[nVisited++] = f.neighbour;
    ++r.crossings;
    c = f.neighbour;
    entry = exit.t;
  }
  r.element = c;
  return r;
}

}  // namespace

WalkResult Walk(const PicDomain& d, int start, const double* from, const double* to) {
  WalkResult r;
  if (start < 0) return r;
  const int outside = PlaneOutside(d.faces, start, to);
  if (outside < 0) {
    r.element = start;
    return r;
  }
  return WalkOut(d, start, from, to, outside, false);
}

int ElemTracking(const PicDomain& d, const double* from, const double* to, int start) {
  const WalkResult r = Walk(d, start, from, to);
  return r.wall ? -1 : r.element;
}

void TrackOut(const PicDomain& d, ParticleStore& s, std::size_t j, WallMode mode, const ReflectionHook& reflect,
              int outside) {
  const int start = s.element[j];
  const double to[3] = {s.x[j], s.y[j], s.z[j]};
  const double from[3] = {s.oldX[j], s.oldY[j], s.oldZ[j]};
  const WalkResult r = WalkOut(d, start, from, to, outside, true);
  if (!r.wall) {
    s.element[j] = r.element;
    return;
  }
  s.hitElement[j] = r.hitElement;
  s.hitFace[j] = r.hitFace;
  s.hitBoundary[j] = r.farElement;
  s.hitPointX[j] = r.hitPoint[0];
  s.hitPointY[j] = r.hitPoint[1];
  s.hitPointZ[j] = r.hitPoint[2];
  if (mode == WallMode::kLose) {
    s.element[j] = -1;
    return;
  }
  if (!reflect) throw std::logic_error("ElemTracking: a wall hit needs the wall reflection, which is not bound");
  reflect(j);
}

}  // namespace tarrow
