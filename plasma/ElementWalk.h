// Element tracking: which element holds a particle after its push, found by
// walking from its element through face neighbours along the path, and
// whether the path left the plasma through a boundary face.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "plasma/ParticleStore.h"
#include "plasma/PicDomain.h"

namespace tarrow {

// The first face plane of element e that q is not inside of ((q - p).n >= 0:
// a point on a plane is outside), -1 when q lies inside every one; an element
// without planes holds every point. Inline: the test of the start element is
// most of a push's tracking.
[[gnu::always_inline]] inline int PlaneOutside(const FaceTables& faces, int e, const double* q) {
  const auto planes = faces.PlanesOf(e);
  const auto outside = [&](std::size_t k) {
    const FacePlane& pl = planes[k];
    return (q[0] - pl.p[0]) * pl.n[0] + (q[1] - pl.p[1]) * pl.n[1] + (q[2] - pl.p[2]) * pl.n[2] >= 0.0;
  };
  // A tetrahedron's four planes with a known count: no loop left to run.
  if (planes.size() == 4) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k)
      if (outside(k)) return static_cast<int>(k);
    return -1;
  }
  for (std::size_t k = 0; k < planes.size(); ++k)
    if (outside(k)) return static_cast<int>(k);
  return -1;
}

[[gnu::always_inline]] inline bool InsideElement(const FaceTables& faces, int e, const double* q) {
  return PlaneOutside(faces, e, q) < 0;
}

struct WalkResult {
  int element = -1;    // the element holding the end, -1 past a boundary face
  bool wall = false;   // the path crossed a boundary face
  int hitElement = -1, hitFace = -1, farElement = -1;  // on a wall: where and which face
  std::array<double, 3> hitPoint{};
  int crossings = 0;     // interior faces crossed
  bool overflow = false;  // more elements than the walk keeps: stopped in `element`
};

// The walk from `start` along from -> to. Each element is entered at most
// once; the common case (the end still in `start`) is one plane test per face.
// Leaving `start`, the neighbour across the first plane the end is outside of
// is tried before the others: it nearly always holds the end, and the others'
// planes, which are seldom in the cache, are then not read. The choice differs
// from trying the neighbours in face order only for an end that rounding puts
// inside two neighbours.
WalkResult Walk(const PicDomain& d, int start, const double* from, const double* to);

// The element holding `to` on the walk from `start`; -1 when the segment
// leaves through a boundary face (nothing recorded) or start is negative.
int ElemTracking(const PicDomain& d, const double* from, const double* to, int start);

// What happens to a particle whose path crossed a boundary face.
enum class WallMode { kReflect = 0, kLose = 1 };
// Decides the fate of the particle in the slot after its wall hit was
// recorded (wall reflection, absorption; filled with the push).
using ReflectionHook = std::function<void(std::size_t slot)>;

// Slots are visited in store order, which the refresh leaves sorted by
// element, and every element's tables are first read by its first particle:
// a pass calls f(e) when slot j + kElementAhead starts element e, so that f
// can ask for e's tables while the slots in between are worked on (the
// hardware prefetchers alone leave the first particle of nearly every
// element waiting on memory).
inline constexpr std::size_t kElementAhead = 32;
template <class F>
[[gnu::always_inline]] inline void AheadOfElement(const ParticleStore& s, std::size_t j, F&& f) {
  const std::size_t a = j + kElementAhead;
  if (a >= static_cast<std::size_t>(s.particleCount)) return;
  const int e = s.element[a];
  if (e >= 0 && e != s.element[a - 1]) f(e);
}

// Asks for element e's face planes, which every push reads, and its face
// records, which a walk out of it reads, to be brought into the cache.
[[gnu::always_inline]] inline void PrefetchFaces(const FaceTables& faces, int e) {
  const auto k = static_cast<std::size_t>(e);
  if (k + 1 >= faces.planeStart.size() || k + 1 >= faces.faceStart.size()) return;
  const auto planes = faces.PlanesOf(e);
  const auto records = faces.FacesOf(e);
  const auto lines = [](const void* from, const void* to) {
    for (auto at = reinterpret_cast<std::uintptr_t>(from) & ~std::uintptr_t{63};
         at < reinterpret_cast<std::uintptr_t>(to); at += 64) {
#if defined(__x86_64__)
      // A loop of nothing but __builtin_prefetch is deleted as free of
      // effects; a volatile asm stays.
      asm volatile("prefetcht0 %0" : : "m"(*reinterpret_cast<const char*>(at)));
#else
      __builtin_prefetch(reinterpret_cast<const void*>(at));
#endif
    }
  };
  lines(planes.data(), planes.data() + planes.size());
  lines(records.data(), records.data() + records.size());
}

// ElemTracking past the start element, whose plane `outside` the end is
// outside of, after EnterFirstNeighbour found that the neighbour across it
// does not hold the end: the walk does not test it again.
void TrackOut(const PicDomain& d, ParticleStore& s, std::size_t j, WallMode mode, const ReflectionHook& reflect,
              int outside);

// The walk's first step, inline: slot j's end is outside plane `outside` of
// its element, and the neighbour across that face holds the end for most
// leavers (the walk tries it first, so the element taken is the walk's). On
// true the slot is in that neighbour; on false nothing is written and
// TrackOut walks. Saves the call and the walk's set-up where that one test
// decides.
[[gnu::always_inline]] inline bool EnterFirstNeighbour(const FaceTables& f, ParticleStore& s, std::size_t j,
                                                       int outside) {
  const int e = s.element[j];
  const auto records = f.FacesOf(e);
  // Plane k is face record k only where every face is a triangle.
  if (static_cast<std::size_t>(outside) >= records.size() || f.PlanesOf(e).size() != records.size()) return false;
  const int n = records[static_cast<std::size_t>(outside)].neighbour;
  if (n < 0) return false;
  const double to[3] = {s.x[j], s.y[j], s.z[j]};
  if (!InsideElement(f, n, to)) return false;
  s.element[j] = n;
  return true;
}

// Tracks slot j from (oldX, oldY, oldZ) to (x, y, z) starting in its element;
// on a boundary face records hitElement, hitFace, hitBoundary and the hit
// point, then calls `reflect` (kReflect; it must be set) or loses the
// particle (kLose: element -1). Most pushes end in their element: the slot
// then keeps it, and no walk record is built.
[[gnu::always_inline]] inline void ElemTracking(const PicDomain& d, ParticleStore& s, std::size_t j, WallMode mode,
                         const ReflectionHook& reflect) {
  const int start = s.element[j];
  if (start < 0) {
    s.element[j] = -1;
    return;
  }
  const double to[3] = {s.x[j], s.y[j], s.z[j]};
  const int outside = PlaneOutside(d.faces, start, to);
  if (outside >= 0 && !EnterFirstNeighbour(d.faces, s, j, outside)) TrackOut(d, s, j, mode, reflect, outside);
}

}  // namespace tarrow
