// The macro-particle store: one array per particle field, all of one length
// (the capacity), so that the push and moment loops stream through contiguous
// memory. Slots [firstIndex, particleCount) hold particles; alive == 0 marks a
// hole until the next refresh closes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarrow {

struct ParticleStore {
  std::vector<int> alive, driftPending, element, previousElement, environment, hitElement, hitBoundary, hitFace;
  std::vector<double> x, y, z, vx, vy, vz, oldX, oldY, oldZ, oldVx, oldVy, oldVz;
  std::vector<double> speedFactor, mass, durava, weight, hitPointX, hitPointY, hitPointZ;
  std::array<std::vector<double>, 3> particleField;
  // [vertex][0]: the sub-tetrahedron vertex at the particle's position,
  // [vertex][1]: at its start-of-push position.
  std::array<std::array<std::vector<int>, 2>, 4> nodeIndex;
  std::array<std::array<std::vector<double>, 2>, 4> nodeWeight;
  // Row-major 3 x 3 velocity response; sized only with `withResponse`.
  std::array<std::vector<double>, 9> responseMatrix;
  // Creation key of the particle: equal on any rank count for the same
  // particle, so that results can be compared particle by particle.
  std::vector<std::uint64_t> key;

  int particleCount = 0;
  int firstIndex = 0;
  bool withResponse = false;  // the implicit model with a background field runs

  std::size_t capacity() const { return alive.size(); }

  // Sizes every array to `slots` (start-up; 3 x requested / ranks).
  void SizeFirst(std::size_t slots);
  // Room for writing slot n: when capacity / 2 < n, every array grows to 3 n.
  // Existing slots keep their values; the store never shrinks.
  void SizeAgain(std::size_t n);
  // Room for writing slots [0, slots): grows (to 3/2 of it) only when short.
  void Reserve(std::size_t slots);
  // Slot `to` becomes a copy of slot `from`, in every array.
  void CopySlot(std::size_t from, std::size_t to);

  // Calls f(array, fill) for every per-particle array with the value a new
  // slot takes, so that sizing and copying cannot miss one.
  template <class F>
  void ForEachArray(F&& f) {
    for (auto* a : {&alive, &driftPending}) f(*a, 1);
    for (auto* a : {&element, &previousElement, &hitElement, &hitBoundary, &hitFace}) f(*a, -1);
    f(environment, 0);
    for (auto* a : {&x, &y, &z, &vx, &vy, &vz, &oldX, &oldY, &oldZ, &oldVx, &oldVy, &oldVz, &mass, &durava, &weight,
                    &hitPointX, &hitPointY, &hitPointZ})
      f(*a, 0.0);
    f(speedFactor, 1.0);
    for (auto& a : particleField) f(a, 0.0);
    for (auto& v : nodeIndex)
      for (auto& a : v) f(a, 0);
    for (auto& v : nodeWeight)
      for (auto& a : v) f(a, 0.0);
    if (withResponse)
      for (auto& a : responseMatrix) f(a, 0.0);
    f(key, std::uint64_t{0});
  }
};

}  // namespace tarrow
