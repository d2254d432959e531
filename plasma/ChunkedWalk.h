// The move phase's loop shape shared by the passes and the bench: slots are
// moved a chunk at a time and only then are the chunk's leavers walked.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "plasma/ElementWalk.h"

namespace tarrow {

// Slots moved before their leavers are walked: the chunk's store lines stay
// in L1/L2 until the walks read them back.
inline constexpr int kMoveChunk = 256;
// Walks ahead whose neighbour's planes are asked for: a fifth of the
// particles leave their element each step, mostly into one thousands of
// elements away in the element-sorted store, whose planes are seldom in the
// cache; one walk at a time, each of those misses stalled the loop.
inline constexpr int kWalkAhead = 6;

// Asks for the planes of the neighbour across face `k` of element e, the
// element a leaver's walk tests first.
[[gnu::always_inline]] inline void PrefetchNeighbourPlanes(const FaceTables& f, int e, int k) {
  const auto records = f.FacesOf(e);
  if (static_cast<std::size_t>(k) >= records.size()) return;
  const int n = records[static_cast<std::size_t>(k)].neighbour;
  if (n < 0) return;
  const auto planes = f.PlanesOf(n);
  const FacePlane* from = planes.data();
  const FacePlane* to = planes.data() + planes.size();
  const auto last = reinterpret_cast<std::uintptr_t>(to);
  for (auto at = reinterpret_cast<std::uintptr_t>(from) & ~std::uintptr_t{63}; at < last; at += 64) {
#if defined(__x86_64__)
    // A loop of nothing but __builtin_prefetch is deleted as free of effects.
    asm volatile("prefetcht0 %0" : : "m"(*reinterpret_cast<const char*>(at)));
#else
    __builtin_prefetch(reinterpret_cast<const void*>(at));
#endif
  }
}

// Slots [first, end): `move(j)` moves slot j (false: a dead slot, left
// alone), the start element's plane test follows, and `done(j)` finishes
// every moved slot once its element is known. The leavers are walked after
// the chunk's moves, in slot order: a wall's draws, tallies and hooks see the
// slots in the order of one fused loop, as neither `move` nor the plane test
// draws or tallies, and a walk reads only its own slot.
template <class Move, class Done>
[[gnu::always_inline]] inline void MoveChunk(const PicDomain& d, ParticleStore& s, int first, int end, WallMode mode,
                                             const ReflectionHook& wall, Move&& move, Done&& done) {
  std::array<int, kMoveChunk> slot, outside;
  int n = 0;
  for (int i = first; i < end; ++i) {
    const auto j = static_cast<std::size_t>(i);
    if (!move(j)) continue;
    const int e = s.element[j];
    if (e >= 0) {
      const double to[3] = {s.x[j], s.y[j], s.z[j]};
      const int k = PlaneOutside(d.faces, e, to);
      if (k >= 0) {
        slot[static_cast<std::size_t>(n)] = i;
        outside[static_cast<std::size_t>(n)] = k;
        ++n;
        continue;
      }
    }
    done(j);
  }
  for (int m = 0; m < std::min(n, kWalkAhead); ++m)
    PrefetchNeighbourPlanes(d.faces, s.element[static_cast<std::size_t>(slot[static_cast<std::size_t>(m)])],
                            outside[static_cast<std::size_t>(m)]);
  for (int m = 0; m < n; ++m) {
    if (const int a = m + kWalkAhead; a < n)
      PrefetchNeighbourPlanes(d.faces, s.element[static_cast<std::size_t>(slot[static_cast<std::size_t>(a)])],
                              outside[static_cast<std::size_t>(a)]);
    const auto j = static_cast<std::size_t>(slot[static_cast<std::size_t>(m)]);
    const int k = outside[static_cast<std::size_t>(m)];
    if (!EnterFirstNeighbour(d.faces, s, j, k)) TrackOut(d, s, j, mode, wall, k);
    done(j);
  }
}

// MoveChunk over the store from its first index. The end is read again per
// chunk: a wall hook may append slots, which are then moved too.
template <class Move, class Done>
[[gnu::always_inline]] inline void MoveAndWalk(const PicDomain& d, ParticleStore& s, WallMode mode,
                                               const ReflectionHook& wall, Move&& move, Done&& done) {
  for (int c = s.firstIndex; c < s.particleCount;) {
    const int end = std::min(c + kMoveChunk, s.particleCount);
    MoveChunk(d, s, c, end, mode, wall, move, done);
    c = end;
  }
}

}  // namespace tarrow
