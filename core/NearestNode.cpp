#include "core/NearestNode.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace tarrow {

namespace {
constexpr std::int32_t kLeafSize = 8;
}

NearestNodeIndex::NearestNodeIndex(std::vector<Point3> points) : points_(std::move(points)) {
  order_.resize(points_.size());
  std::iota(order_.begin(), order_.end(), 0);
  nodes_.reserve(2 * points_.size() / kLeafSize + 2);
  if (!points_.empty()) Build(0, static_cast<std::int32_t>(points_.size()));
}

std::int32_t NearestNodeIndex::Build(std::int32_t begin, std::int32_t end) {
  const auto self = static_cast<std::int32_t>(nodes_.size());
  nodes_.push_back({begin, end, -1, -1, 0, 0.0});
  if (end - begin <= kLeafSize) return self;
  Point3 lo = points_[order_[begin]], hi = lo;
  for (std::int32_t i = begin; i < end; ++i)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], points_[order_[i]][a]);
      hi[a] = std::max(hi[a], points_[order_[i]][a]);
    }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  const std::int32_t mid = begin + (end - begin) / 2;
  std::nth_element(order_.begin() + begin, order_.begin() + mid, order_.begin() + end,
                   [&](std::int32_t x, std::int32_t y) { return points_[x][axis] < points_[y][axis]; });
  // Left holds coordinates <= split, right >= split.
  const double split = points_[order_[mid]][axis];
  const std::int32_t left = Build(begin, mid);
  const std::int32_t right = Build(mid, end);
  nodes_[self].left = left;
  nodes_[self].right = right;
  nodes_[self].axis = axis;
  nodes_[self].split = split;
  return self;
}

void NearestNodeIndex::Search(std::int32_t n, const Point3& q, double& best,
                              std::int32_t& bestIndex) const {
  const Node& node = nodes_[n];
  if (node.left < 0) {
    for (std::int32_t i = node.begin; i < node.end; ++i) {
      const std::int32_t p = order_[i];
      const double d = SquaredDistance(points_[p], q);
      if (d < best || (d == best && p < bestIndex)) {
        best = d;
        bestIndex = p;
      }
    }
    return;
  }
  const double diff = q[node.axis] - node.split;
  const std::int32_t nearSide = diff <= 0.0 ? node.left : node.right;
  const std::int32_t farSide = diff <= 0.0 ? node.right : node.left;
  Search(nearSide, q, best, bestIndex);
  if (!(diff * diff > best)) Search(farSide, q, best, bestIndex);
}

int NearestNodeIndex::Nearest(const Point3& query) const {
  if (points_.empty()) return -1;
  double best = std::numeric_limits<double>::infinity();
  std::int32_t index = -1;
  Search(0, query, best, index);
  return index;
}

}  // namespace tarrow
