#include "core/SlotArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace {

std::uintptr_t InPage(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 4096; }

// The arrays one loop streams together must not start at one offset in a
// page: the mapped blocks a plain vector gets all do, and the store's pass
// ran at half speed for it.
TEST(SlotArray, LargeArraysStartOnDistinctLinesOfAPage) {
  std::vector<tarrow::SlotArray<double>> arrays(40);
  std::set<std::uintptr_t> offsets;
  for (auto& a : arrays) {
    a.assign(1 << 20, 1.5);
    EXPECT_EQ(InPage(a.data()) % 64, 0u);
    offsets.insert(InPage(a.data()));
  }
  EXPECT_EQ(offsets.size(), arrays.size());
  for (const auto& a : arrays) EXPECT_EQ(a.back(), 1.5);
}

// Growth, copies, swaps and small arrays keep the values; the sanitized
// build checks that every block goes back as it came.
TEST(SlotArray, GrowsCopiesAndSwapsLikeAVector) {
  tarrow::SlotArray<int> small = {1, 2, 3};
  tarrow::SlotArray<int> large(100000, 7);
  large.resize(300000, 9);
  EXPECT_EQ(large[99999], 7);
  EXPECT_EQ(large[299999], 9);
  tarrow::SlotArray<int> copy = large;
  std::swap(copy, small);
  EXPECT_EQ(small.size(), 300000u);
  EXPECT_EQ(copy, (tarrow::SlotArray<int>{1, 2, 3}));
  small.clear();
  small.shrink_to_fit();
  EXPECT_TRUE(small.empty());
}

}  // namespace
