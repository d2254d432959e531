// The macro-particle store: one array per particle field, all of one length
// (the capacity), so that the push and moment loops stream through contiguous
// memory. Slots [firstIndex, particleCount) hold particles; alive == 0 marks a
// hole until the next refresh closes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/SlotArray.h"

namespace tarrow {

// One particle's 3 x 3 velocity response, row major.
struct ResponseRow {
  double m[9];
  ResponseRow() = default;
  explicit ResponseRow(double v) {
    for (double& e : m) e = v;
  }
  bool operator==(const ResponseRow&) const = default;
};

// The response matrices of the store, one row of nine per slot: the
// implicit deposit writes and its kick reads one stream instead of nine.
// Entry e of every slot reads as a column, `[e][j]`.
struct ResponseRows {
  std::vector<ResponseRow> rows;

  // Entry e of every slot; Row is const for a const store.
  template <class Row>
  class Column {
   public:
    Column(Row* rows, std::size_t n, std::size_t e) : rows_(rows), n_(n), e_(e) {}
    auto& operator[](std::size_t j) const { return rows_[j].m[e_]; }
    bool empty() const { return n_ == 0; }
    std::size_t size() const { return n_; }
    operator std::vector<double>() const {
      std::vector<double> c(n_);
      for (std::size_t j = 0; j < n_; ++j) c[j] = rows_[j].m[e_];
      return c;
    }

   private:
    Row* rows_;
    std::size_t n_, e_;
  };

  Column<ResponseRow> operator[](std::size_t e) { return {rows.data(), rows.size(), e}; }
  Column<const ResponseRow> operator[](std::size_t e) const { return {rows.data(), rows.size(), e}; }
  // Every slot of a store of `slots` zeroed.
  void Assign(std::size_t slots) { rows.assign(slots, ResponseRow(0.0)); }
};

struct ParticleStore {
  SlotArray<int> alive, driftPending, element, previousElement, environment, hitElement, hitBoundary, hitFace;
  SlotArray<double> x, y, z, vx, vy, vz, oldX, oldY, oldZ, oldVx, oldVy, oldVz;
  SlotArray<double> speedFactor, mass, durava, weight, hitPointX, hitPointY, hitPointZ;
  std::array<SlotArray<double>, 3> particleField;
  // [vertex][0]: the sub-tetrahedron vertex at the particle's position,
  // [vertex][1]: at its start-of-push position.
  std::array<std::array<SlotArray<int>, 2>, 4> nodeIndex;
  std::array<std::array<SlotArray<double>, 2>, 4> nodeWeight;
  // Sized only with `withResponse`.
  ResponseRows responseMatrix;
  // Creation key of the particle: equal on any rank count for the same
  // particle, so that results can be compared particle by particle.
  SlotArray<std::uint64_t> key;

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
    Zip([&](auto fill, auto& a) { f(a, fill); }, *this);
  }
  // Calls f(fill, array of each store...) for every per-particle array, the
  // same array of every store together (the first store decides whether the
  // response matrix takes part).
  template <class F, class First, class... Rest>
  static void Zip(F&& f, First& first, Rest&... rest) {
    const auto each = [&](auto member, auto fill) { f(fill, first.*member, (rest.*member)...); };
    for (auto m : {&ParticleStore::alive, &ParticleStore::driftPending}) each(m, 1);
    for (auto m : {&ParticleStore::element, &ParticleStore::previousElement, &ParticleStore::hitElement,
                   &ParticleStore::hitBoundary, &ParticleStore::hitFace})
      each(m, -1);
    each(&ParticleStore::environment, 0);
    for (auto m : {&ParticleStore::x, &ParticleStore::y, &ParticleStore::z, &ParticleStore::vx, &ParticleStore::vy,
                   &ParticleStore::vz, &ParticleStore::oldX, &ParticleStore::oldY, &ParticleStore::oldZ,
                   &ParticleStore::oldVx, &ParticleStore::oldVy, &ParticleStore::oldVz, &ParticleStore::mass,
                   &ParticleStore::durava, &ParticleStore::weight, &ParticleStore::hitPointX,
                   &ParticleStore::hitPointY, &ParticleStore::hitPointZ})
      each(m, 0.0);
    each(&ParticleStore::speedFactor, 1.0);
    for (std::size_t i = 0; i < 3; ++i) f(0.0, first.particleField[i], rest.particleField[i]...);
    for (std::size_t i = 0; i < 4; ++i)
      for (std::size_t l = 0; l < 2; ++l) {
        f(0, first.nodeIndex[i][l], rest.nodeIndex[i][l]...);
        f(0.0, first.nodeWeight[i][l], rest.nodeWeight[i][l]...);
      }
    if (first.withResponse) f(ResponseRow(0.0), first.responseMatrix.rows, rest.responseMatrix.rows...);
    each(&ParticleStore::key, std::uint64_t{0});
  }
};

}  // namespace tarrow
