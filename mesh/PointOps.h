// Arithmetic on mesh points held as std::array<double, 3>, without allocation.
#pragma once

#include <array>
#include <cmath>

namespace point_ops {

using Point = std::array<double, 3>;

inline Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

inline Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline double Dot(const Point& a, const Point& b) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) sum += a[i] * b[i];
  return sum;
}

// (q - p) x (r - p): twice the area along the normal of the triangle p, q, r.
inline Point AreaVector(const Point& p, const Point& q, const Point& r) { return Cross(Sub(q, p), Sub(r, p)); }

// The unit vector of c, or (0, 0, 0) where c has no finite direction.
inline Point UnitOrZero(const Point& c) {
  const double length = std::sqrt(Dot(c, c));
  const Point u{c[0] / length, c[1] / length, c[2] / length};
  return length > 0.0 && std::isfinite(u[0] + u[1] + u[2]) ? u : Point{0.0, 0.0, 0.0};
}

}  // namespace point_ops
