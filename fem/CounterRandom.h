// A counter-based random generator (Philox4x32 with 10 rounds): each output
// block is a bijection of its 128-bit counter under a 64-bit key, so a draw
// is made from what it belongs to (a node, an event) instead of from the
// place of the caller in a stream, and is the same on every rank, in any
// order and on any number of ranks.
#pragma once

#include <array>
#include <cstdint>

namespace tarrow {

using PhiloxCounter = std::array<std::uint32_t, 4>;
using PhiloxKey = std::array<std::uint32_t, 2>;

constexpr PhiloxCounter Philox4x32(PhiloxCounter c, PhiloxKey k) {
  constexpr std::uint64_t kM0 = 0xD2511F53u, kM1 = 0xCD9E8D57u;
  constexpr std::uint32_t kW0 = 0x9E3779B9u, kW1 = 0xBB67AE85u;
  for (int round = 0; round < 10; ++round) {
    if (round > 0) k = {k[0] + kW0, k[1] + kW1};
    const std::uint64_t p0 = kM0 * c[0], p1 = kM1 * c[2];
    c = {static_cast<std::uint32_t>(p1 >> 32) ^ c[1] ^ k[0], static_cast<std::uint32_t>(p1),
         static_cast<std::uint32_t>(p0 >> 32) ^ c[3] ^ k[1], static_cast<std::uint32_t>(p0)};
  }
  return c;
}

// A uniform number in [0, 1) for (seed, item, event): the first 64 bits of
// the block times 2^-64, the largest double below 1 where that rounds to 1.
constexpr double CounterDraw(std::uint64_t seed, std::uint64_t item, std::uint64_t event) {
  const PhiloxCounter out =
      Philox4x32({static_cast<std::uint32_t>(item), static_cast<std::uint32_t>(item >> 32),
                  static_cast<std::uint32_t>(event), static_cast<std::uint32_t>(event >> 32)},
                 {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)});
  const std::uint64_t x = (static_cast<std::uint64_t>(out[0]) << 32) | out[1];
  const double r = static_cast<double>(x) * 0x1p-64;
  return r < 1.0 ? r : 0.9999999999999999;
}

}  // namespace tarrow
