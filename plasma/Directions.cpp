#include "plasma/Directions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fem/CounterRandom.h"

namespace tarrow {

namespace {

// The finaliser of splitmix64: every input bit reaches every output bit.
constexpr std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

double KeyedDraws::Uniform() { return CounterDraw(seed_, key_, event_++); }

std::uint64_t CreationKey(std::int64_t globalElement, int environment, std::int64_t step, std::int64_t pair) {
  std::uint64_t k = Mix(static_cast<std::uint64_t>(globalElement) + 0x9E3779B97F4A7C15ull);
  k = Mix(k ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(environment)));
  k = Mix(k ^ static_cast<std::uint64_t>(step));
  return Mix(k ^ static_cast<std::uint64_t>(pair));
}

std::uint64_t SplitKey(std::uint64_t parent, int half) { return Mix(parent ^ (0xA5A5A5A5ull + static_cast<std::uint64_t>(half))); }

std::array<double, 3> IsotropicDirection(double u1, double u2, double /*u3*/) {
  const double c = 2.0 * u1 - 1.0;
  const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
  const double phi = 2.0 * std::numbers::pi * u2;
  return {s * std::cos(phi), s * std::sin(phi), c};
}

std::array<double, 3> IsotropicDirection(DrawSource& draws) {
  const double u1 = draws.Uniform();
  const double u2 = draws.Uniform();
  const double u3 = draws.Uniform();
  return IsotropicDirection(u1, u2, u3);
}

}  // namespace tarrow
