// The surface elements near a transport step: a bounding-volume hierarchy
// over the surface triangles, each box covering the triangle and its copy
// moved along the element normal, so that the stepping action runs the
// crossing test (and the surface yield after it) only for elements whose box
// the step meets instead of for every element at every step. The boxes are
// padded far beyond rounding, so no crossing the test would find is lost.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct LPROPERTY;

class SurfaceFilter {
 public:
  using Point = std::array<double, 3>;
  struct Triangle {
    std::array<Point, 3> corners;  // the element's first three nodes, m
    Point normal;                  // the record's normal (zero when it has none)
  };

  // Over the first three nodes (1-based numbers into `nodes`) of every
  // element, with `shift` (m) the displacement along the normal that the
  // moved copy gets.
  void Build(const std::vector<std::vector<int>>& elements, const std::vector<std::vector<double>>& nodes,
             const std::vector<LPROPERTY>& records, double shift);
  void Clear() {
    triangles_.clear();
    nodes_.clear();
    order_.clear();
  }
  std::size_t size() const { return triangles_.size(); }
  const Triangle& operator[](std::size_t j) const { return triangles_[j]; }

  // Calls visit(j) once for every element j whose box the segment from a to
  // b meets; nothing for a segment with a coordinate that is not finite.
  template <class Visit>
  void ForEachNear(const Point& a, const Point& b, Visit&& visit) const {
    if (nodes_.empty()) return;
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(a[k]) || !std::isfinite(b[k])) return;
    const Point d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    std::uint32_t stack[kMaxDepth];
    std::size_t top = 0;
    stack[top++] = 0;
    while (top) {
      const Node& n = nodes_[stack[--top]];
      if (!Meets(n, a, d)) continue;
      if (n.count) {
        for (std::uint32_t i = n.first; i < n.first + n.count; ++i) visit(order_[i]);
      } else {
        stack[top++] = n.right;
        stack[top++] = n.first;  // the left child follows its parent
      }
    }
  }

 private:
  static constexpr std::size_t kMaxDepth = 128;
  struct Node {
    double lo[3], hi[3];
    std::uint32_t first;  // leaf: first entry of order_; inner: left child
    std::uint32_t count;  // leaf: its elements; inner: 0
    std::uint32_t right;  // inner: right child
  };
  // The segment a + t d, t in [0, 1], meets the node's box.
  static bool Meets(const Node& n, const Point& a, const Point& d) {
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 3; ++k) {
      if (d[k] == 0.0) {
        if (a[k] < n.lo[k] || a[k] > n.hi[k]) return false;
        continue;
      }
      const double inv = 1.0 / d[k];
      double ta = (n.lo[k] - a[k]) * inv, tb = (n.hi[k] - a[k]) * inv;
      if (ta > tb) std::swap(ta, tb);
      if (ta > t0) t0 = ta;
      if (tb < t1) t1 = tb;
      if (t0 > t1) return false;
    }
    return true;
  }
  std::uint32_t BuildNode(std::uint32_t first, std::uint32_t count, const std::vector<std::array<double, 6>>& boxes,
                          std::size_t depth);

  std::vector<Triangle> triangles_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> order_;
};
