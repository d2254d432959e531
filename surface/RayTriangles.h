// Segment/triangle tests against a fixed set of triangles (the surface
// elements, or the faces of their bounding box). Each triangle's verdict is
// the one FemMatrix::TestApproach gives, computed with the same operations in
// the same order; a bounding-volume hierarchy only skips triangles that the
// segment passes at a distance far beyond what rounding could bridge.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tarrow {

class RayTriangles {
 public:
  using Point3 = std::array<double, 3>;
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // The triangles, in order; triangle k keeps index k whatever the storage order.
  void Build(const std::vector<std::array<Point3, 3>>& triangles);
  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }

  // Whether the segment from O towards B hits a triangle other than `skip`
  // (a hit within 1e-10 of O, at B or beyond does not count).
  bool AnyHit(const Point3& O, const Point3& B, std::size_t skip = kNone) const;
  // The same test of every triangle in turn, without the hierarchy.
  bool AnyHitEveryTriangle(const Point3& O, const Point3& B, std::size_t skip = kNone) const;

 private:
  struct Segment {
    Point3 origin, dir;
    double length;
  };
  static Segment Prepare(const Point3& O, const Point3& B);
  // Hits among the stored triangles first .. first + count - 1.
  bool Range(const Segment& s, std::size_t first, std::size_t count, std::size_t skip) const;
  bool Reaches(const Segment& s, const double* box, double pad) const;
  std::uint32_t BuildNode(std::vector<std::size_t>& order, std::size_t first, std::size_t count,
                          const std::vector<std::array<Point3, 3>>& triangles);

  struct Node {
    double box[6];  // min x, y, z, max x, y, z, padded
    std::uint32_t first, count;  // a leaf's triangles; count 0: an inner node
    std::uint32_t left, right;
  };
  // Storage order = leaf order. Vertex 0 and the two edges from it.
  std::vector<double> t0x_, t0y_, t0z_, e1x_, e1y_, e1z_, e2x_, e2y_, e2z_;
  std::vector<std::size_t> index_;   // caller's index of each stored triangle
  std::vector<std::size_t> slotOf_;  // its inverse
  std::vector<Node> nodes_;
  Point3 centre_{};
  double extent_ = 0.0;  // diagonal of all triangles' box
};

// The triangles of the first `count` elements of a node table and an element
// table of 1-based node numbers.
std::vector<std::array<RayTriangles::Point3, 3>> ElementTriangleList(const std::vector<std::vector<double>>& nodes,
                                                                    const std::vector<std::vector<int>>& elements,
                                                                    std::size_t count);

}  // namespace tarrow
