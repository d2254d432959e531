// The ray set's storage (vertex 0 and both edges per triangle, as separate
// coordinate arrays in leaf order, so that a leaf's tests run as one SIMD
// loop) and its hierarchy of boxes.
#include "surface/RayTriangles.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarrow {

namespace {

constexpr std::size_t kLeaf = 8;
// Rounding can move TestApproach's crossing point by far less than this
// fraction of the scene's size plus the origin's distance from it (even for a
// segment almost parallel to a triangle that passes its plane test); boxes
// are widened by it before a segment is said to miss them.
constexpr double kPadFraction = 1e-6;

}  // namespace

RayTriangles::Segment RayTriangles::Prepare(const Point3& O, const Point3& B) {
  // As TestApproach: the unit direction scales by sqrt(1 / |D|^2).
  const double Dx = B[0] - O[0], Dy = B[1] - O[1], Dz = B[2] - O[2];
  const double d2 = Dx * Dx + Dy * Dy + Dz * Dz;
  const double scale = std::sqrt(1.0 / d2);
  return {O, {scale * Dx, scale * Dy, scale * Dz}, std::sqrt(d2)};
}

bool RayTriangles::Range(const Segment& s, std::size_t first, std::size_t count, std::size_t skip) const {
  const double dx = s.dir[0], dy = s.dir[1], dz = s.dir[2], L = s.length;
  const double ox = s.origin[0], oy = s.origin[1], oz = s.origin[2];
  const double *t0x = t0x_.data(), *t0y = t0y_.data(), *t0z = t0z_.data();
  const double *e1x = e1x_.data(), *e1y = e1y_.data(), *e1z = e1z_.data();
  const double *e2x = e2x_.data(), *e2y = e2y_.data(), *e2z = e2z_.data();
  // Counted in a double: lanes as wide as the coordinates', so that the loop
  // vectorises (exact far beyond any triangle count).
  double hits = 0.0;
  const std::size_t end = first + count;
  // TestApproach's operations, operand for operand; its early returns become
  // the negated tests (which a not-a-number passes, as there).
#pragma omp simd reduction(+ : hits)
  for (std::size_t k = first; k < end; ++k) {
    const double px = dy * e2z[k] - dz * e2y[k], py = dz * e2x[k] - dx * e2z[k], pz = dx * e2y[k] - dy * e2x[k];
    const double det = e1x[k] * px + e1y[k] * py + e1z[k] * pz;
    const double inv = 1.0 / det;
    const double sx = ox - t0x[k], sy = oy - t0y[k], sz = oz - t0z[k];
    const double u = (px * sx + py * sy + pz * sz) * inv;
    const double qx = sy * e1z[k] - sz * e1y[k], qy = sz * e1x[k] - sx * e1z[k], qz = sx * e1y[k] - sy * e1x[k];
    const double v = (qx * dx + qy * dy + qz * dz) * inv;
    const double tau = (qx * e2x[k] + qy * e2y[k] + qz * e2z[k]) * inv;
    const bool hit = !((det > -1e-10) & (det < 1e-10)) & !(u < 0.0) & !(u > 1.0) & !(v < 0.0) & !(u + v > 1.0) &
                     (tau > 1e-10) & (tau < L);
    hits += hit ? 1.0 : 0.0;
  }
  if (hits == 0.0) return false;
  // The skipped triangle counts only when it is the one hit.
  if (skip < slotOf_.size()) {
    const std::size_t slot = slotOf_[skip];
    if (slot >= first && slot < end && Range(s, slot, 1, kNone)) hits -= 1.0;
  }
  return hits > 0.0;
}

bool RayTriangles::Reaches(const Segment& s, const double* box, double pad) const {
  double tmin = -pad, tmax = s.length + pad;
  for (int a = 0; a < 3; ++a) {
    const double lo = box[a] - pad, hi = box[a + 3] + pad, o = s.origin[a], d = s.dir[a];
    if (d == 0.0) {
      if (o < lo || o > hi) return false;
      continue;
    }
    double t1 = (lo - o) / d, t2 = (hi - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  return true;
}

bool RayTriangles::AnyHit(const Point3& O, const Point3& B, std::size_t skip) const {
  if (nodes_.empty()) return false;
  const Segment s = Prepare(O, B);
  const double away = std::hypot(O[0] - centre_[0], O[1] - centre_[1], O[2] - centre_[2]);
  const double pad = kPadFraction * (extent_ + away);
  std::uint32_t stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& n = nodes_[stack[--top]];
    if (!Reaches(s, n.box, pad)) continue;
    if (n.count > 0) {
      if (Range(s, n.first, n.count, skip)) return true;
    } else {
      stack[top++] = n.left;
      stack[top++] = n.right;
    }
  }
  return false;
}

bool RayTriangles::AnyHitEveryTriangle(const Point3& O, const Point3& B, std::size_t skip) const {
  const Segment s = Prepare(O, B);
  for (std::size_t first = 0; first < size(); first += 256)
    if (Range(s, first, std::min<std::size_t>(256, size() - first), skip)) return true;
  return false;
}

void RayTriangles::Build(const std::vector<std::array<Point3, 3>>& triangles) {
  nodes_.clear();
  const std::size_t n = triangles.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (n > 0) BuildNode(order, 0, n, triangles);
  for (auto* v : {&t0x_, &t0y_, &t0z_, &e1x_, &e1y_, &e1z_, &e2x_, &e2y_, &e2z_}) v->resize(n);
  index_ = order;
  slotOf_.assign(n, 0);
  for (std::size_t slot = 0; slot < n; ++slot) {
    const auto& t = triangles[order[slot]];
    slotOf_[order[slot]] = slot;
    t0x_[slot] = t[0][0], t0y_[slot] = t[0][1], t0z_[slot] = t[0][2];
    e1x_[slot] = t[1][0] - t[0][0], e1y_[slot] = t[1][1] - t[0][1], e1z_[slot] = t[1][2] - t[0][2];
    e2x_[slot] = t[2][0] - t[0][0], e2y_[slot] = t[2][1] - t[0][1], e2z_[slot] = t[2][2] - t[0][2];
  }
  if (n > 0) {
    const double* b = nodes_[0].box;
    centre_ = {(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
    extent_ = std::hypot(b[3] - b[0], b[4] - b[1], b[5] - b[2]);
  }
}

std::uint32_t RayTriangles::BuildNode(std::vector<std::size_t>& order, std::size_t first, std::size_t count,
                                      const std::vector<std::array<Point3, 3>>& triangles) {
  const auto at = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({});
  Node node{};
  double centreLo[3], centreHi[3];
  for (int a = 0; a < 3; ++a) {
    node.box[a] = centreLo[a] = HUGE_VAL;
    node.box[a + 3] = centreHi[a] = -HUGE_VAL;
  }
  for (std::size_t k = first; k < first + count; ++k)
    for (int a = 0; a < 3; ++a) {
      const auto& t = triangles[order[k]];
      node.box[a] = std::min({node.box[a], t[0][a], t[1][a], t[2][a]});
      node.box[a + 3] = std::max({node.box[a + 3], t[0][a], t[1][a], t[2][a]});
      const double c = t[0][a] + t[1][a] + t[2][a];
      centreLo[a] = std::min(centreLo[a], c);
      centreHi[a] = std::max(centreHi[a], c);
    }
  if (count <= kLeaf) {
    node.first = static_cast<std::uint32_t>(first);
    node.count = static_cast<std::uint32_t>(count);
    nodes_[at] = node;
    return at;
  }
  // Split at the median centroid along the widest spread of centroids.
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (centreHi[a] - centreLo[a] > centreHi[axis] - centreLo[axis]) axis = a;
  const std::size_t half = count / 2;
  const auto centre = [&](std::size_t k) {
    const auto& t = triangles[k];
    return t[0][axis] + t[1][axis] + t[2][axis];
  };
  std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(first),
                   order.begin() + static_cast<std::ptrdiff_t>(first + half),
                   order.begin() + static_cast<std::ptrdiff_t>(first + count),
                   [&](std::size_t x, std::size_t y) { return centre(x) < centre(y) || (centre(x) == centre(y) && x < y); });
  node.left = BuildNode(order, first, half, triangles);
  node.right = BuildNode(order, first + half, count - half, triangles);
  nodes_[at] = node;
  return at;
}

std::vector<std::array<RayTriangles::Point3, 3>> ElementTriangleList(const std::vector<std::vector<double>>& nodes,
                                                                    const std::vector<std::vector<int>>& elements,
                                                                    std::size_t count) {
  std::vector<std::array<RayTriangles::Point3, 3>> list(count);
  for (std::size_t e = 0; e < count; ++e)
    for (std::size_t k = 0; k < 3; ++k) {
      const std::vector<double>& p = nodes.at(static_cast<std::size_t>(elements.at(e).at(k) - 1));
      list[e][k] = {p.at(0), p.at(1), p.at(2)};
    }
  return list;
}

}  // namespace tarrow
