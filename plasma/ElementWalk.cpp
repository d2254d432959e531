#include "plasma/ElementWalk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The walk from `start` (not negative), whose element does not hold `to`:
// `to` is outside of its plane `outside`. No element entered holds `to`
// (the start by `outside`, every other by its failed or ruled-out test as a
// neighbour), so entered neighbours are not tested again. `hintTried`: the
// neighbour across `outside` is known not to hold `to` (EnterFirstNeighbour
// said so), and is neither tested nor entered by its test.
WalkResult WalkOut(const PicDomain& d, int start, const double* from, const double* to, int outside,
                   bool hintTried) {
  WalkResult r;
  const FaceTables& ft = d.faces;
  std::array<int, kVisitedMax> visited;
  std::size_t nVisited = 0;
  visited[nVisited++] = start;
  const auto seen = [&](int e) { return std::find(visited.begin(), visited.begin() + nVisited, e) != visited.begin() + nVisited; };
  const auto& xyz = d.mesh.meshNodeCoords;
  int c = start;
  // Plane k is face record k only where every face is a triangle (one record
  // per plane); a quadrilateral face has one plane and two records.
  std::size_t first = ft.FacesOf(start).size();
  if (outside >= 0 && ft.PlanesOf(start).size() == first) first = static_cast<std::size_t>(outside);
  ApproachRay ray{};  // set up at the first face-crossing test
  bool rayReady = false;
  for (;;) {
    const auto records = ft.FacesOf(c);
    if (records.empty()) break;
    if (first < records.size() && !hintTried) {
      const int n = records[first].neighbour;
      if (n >= 0 && InsideElement(ft, n, to)) {
        r.element = n;
        return r;
      }
    }
    // Past the hint, which nearly always holds the end: the walk's rare
    // part, where the neighbours ruled out are worth the planes' arithmetic.
    const std::uint32_t may = MayHold(ft, c, records.size(), to);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const int n = records[i].neighbour;
      if (i != first && n >= 0 && (i >= 32 || (may >> i & 1u)) && !seen(n) && InsideElement(ft, n, to)) {
        r.element = n;
        return r;
      }
    }
    first = records.size();  // the hint is the start element's only
    if (!rayReady) {
      ray = RayOf(from, to);
      rayReady = true;
    }
    int next = -1;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const FaceRecord& f = records[i];
      if (f.neighbour >= 0 && seen(f.neighbour)) continue;
      double hit[3];
      if (!TestApproach(ray, xyz[static_cast<std::size_t>(f.nodes[0])], xyz[static_cast<std::size_t>(f.nodes[1])],
                        xyz[static_cast<std::size_t>(f.nodes[2])], hit))
        continue;
      if (f.neighbour < 0) {
        r.wall = true;
        r.hitElement = c;
        r.hitFace = static_cast<int>(i);
        r.farElement = f.farElement;
        r.hitPoint = {hit[0], hit[1], hit[2]};
        return r;
      }
      next = f.neighbour;
      break;
    }
    if (next < 0) break;
    if (nVisited == kVisitedMax) {
      r.overflow = true;
      break;
    }
    visited[nVisited++] = next;
    ++r.crossings;
    c = next;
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
