// The rotation between the particle model's frame and a sheath's face frame.
#pragma once

#include <array>

namespace tarrow {

// v turned by the angle whose cosine and sine are given about the unit axis k.
inline std::array<double, 3> RotatedAbout(const std::array<double, 3>& v, const std::array<double, 3>& k, double cosT,
                                          double sinT) {
  const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
  const std::array<double, 3> kxv{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
  std::array<double, 3> r{};
  for (int i = 0; i < 3; ++i) r[i] = v[i] * cosT + kxv[i] * sinT + k[i] * kv * (1.0 - cosT);
  return r;
}

}  // namespace tarrow
