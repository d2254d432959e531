// Nearest-node queries over a fixed point set, with the same answer as a
// scan in list order that keeps the first of equally near points.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarrow {

using Point3 = std::array<double, 3>;

// Squared distance, summed x, y, z in that order; every nearest-node search
// of the program compares this value.
inline double SquaredDistance(const Point3& a, const Point3& b) {
  const double dx = a[0] - b[0];
  const double dy = a[1] - b[1];
  const double dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// k-d tree over finite points. A branch is skipped only when its splitting
// plane alone is strictly farther than the best distance found; rounding is
// monotone, so no skipped point can be nearer or tie, and ties go to the
// lowest index exactly as in the scan.
class NearestNodeIndex {
 public:
  explicit NearestNodeIndex(std::vector<Point3> points);

  // Index of the nearest point (lowest index among equals); -1 when empty.
  int Nearest(const Point3& query) const;

  std::size_t size() const { return points_.size(); }

 private:
  struct Node {
    std::int32_t begin, end;  // range of order_ (leaf) or of the subtree
    std::int32_t left, right; // children, -1 for a leaf
    std::int32_t axis;
    double split;
  };
  std::int32_t Build(std::int32_t begin, std::int32_t end);
  void Search(std::int32_t node, const Point3& q, double& best, std::int32_t& bestIndex) const;

  std::vector<Point3> points_;
  std::vector<std::int32_t> order_;
  std::vector<Node> nodes_;
};

}  // namespace tarrow
