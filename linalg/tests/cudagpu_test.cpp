// GPU scatter-add: runs where a CUDA device exists and reports itself skipped
// elsewhere; without a device the registry refuses to register.
#include <gtest/gtest.h>

#include <stdexcept>

#include "linalg/cudagpu.h"

namespace {

TEST(CUDAGPU, WithoutADeviceRegistrationIsRefused) {
  if (CUDAGPU::DeviceAvailable()) GTEST_SKIP() << "a CUDA device is present";
  CUDAGPU gpu;
  DoubleBuffer a{-1, {1.0}};
  EXPECT_THROW(gpu.DoubleRegister(a), std::runtime_error);
  EXPECT_EQ(a.first, -1);
}

TEST(CUDAGPU, IdsCountRegistrationsAndAreNeverReused) {
  if (!CUDAGPU::DeviceAvailable()) GTEST_SKIP() << "no CUDA device on this machine";
  CUDAGPU gpu;
  DoubleBuffer a{-1, {1.0}}, b{-1, {2.0}}, c{-1, {3.0}}, d{-1, {4.0}};
  gpu.DoubleRegister(a);
  gpu.DoubleRegister(b);
  gpu.DoubleRegister(c);
  EXPECT_EQ(a.first, 0);
  EXPECT_EQ(b.first, 1);
  EXPECT_EQ(c.first, 2);
  gpu.DoubleClean(b);
  gpu.DoubleRegister(d);
  EXPECT_EQ(d.first, 3);
  IntBuffer e{-1, {0}};
  gpu.IntegerRegister(e);
  EXPECT_EQ(e.first, 0);
}

TEST(CUDAGPU, VectorAdditionAccumulatesFusedProductsAtomically) {
  if (!CUDAGPU::DeviceAvailable()) GTEST_SKIP() << "no CUDA device on this machine";
  CUDAGPU gpu;
  {
    DoubleBuffer a{0, {0.0}}, b{0, {1, 2, 3}}, c{0, {1, 1, 1}}, d{0, {2, 2, 2}};
    IntBuffer e{0, {0, 0, 0}};
    for (auto* buf : {&a, &b, &c, &d}) gpu.DoubleRegister(*buf);
    gpu.IntegerRegister(e);
    gpu.VectorAddition(a, b, c, d, e, 3);
    gpu.DoubleTransfer(a);
    EXPECT_EQ(a.second[0], 12.0);  // (1 + 2) + (2 + 2) + (3 + 2)
  }
  // 513 elements need a second block with one active thread; n = 0 adds nothing.
  const int n = 513;
  DoubleBuffer a{0, std::vector<double>(2, 0.0)}, b{0, std::vector<double>(n, 1.0)},
      c{0, std::vector<double>(n, 0.5)}, d{0, std::vector<double>(n, 2.0)};
  IntBuffer e{0, std::vector<int>(n)};
  for (int i = 0; i < n; ++i) e.second[i] = i % 2;
  for (auto* buf : {&a, &b, &c, &d}) gpu.DoubleRegister(*buf);
  gpu.IntegerRegister(e);
  gpu.VectorAddition(a, b, c, d, e, n);
  gpu.VectorAddition(a, b, c, d, e, 0);
  gpu.DoubleTransfer(a);
  EXPECT_EQ(a.second[0], 2.0 * 257);
  EXPECT_EQ(a.second[1], 2.0 * 256);
}

}  // namespace
