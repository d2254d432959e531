/*
 * Sizes and copies the particle store through ForEachArray, growing by a factor so that repeated
 * additions seldom reallocate.
 */
#include "plasma/ParticleStore.h"

namespace tarrow {

namespace {

void ResizeAll(ParticleStore& s, std::size_t n) {
  s.ForEachArray([n](auto& a, auto fill) { a.resize(n, static_cast<typename std::decay_t<decltype(a)>::value_type>(fill)); });
}

}  // namespace

void ParticleStore::SizeFirst(std::size_t slots) { ResizeAll(*this, slots); }

void ParticleStore::SizeAgain(std::size_t n) {
  // A capacity of 100 is enough for n = 50, while n = 51 grows it to 153.
  if (capacity() / 2 < n) ResizeAll(*this, 3 * n);
}

void ParticleStore::Reserve(std::size_t slots) {
  if (capacity() < slots) ResizeAll(*this, slots + slots / 2);
}

void ParticleStore::CopySlot(std::size_t from, std::size_t to) {
  ForEachArray([from, to](auto& a, auto) { a[to] = a[from]; });
}

}  // namespace tarrow
