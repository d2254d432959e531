#include "transport/SurfaceFilter.h"

#include <algorithm>
#include <numeric>

#include "core/Property.h"

namespace {
constexpr std::uint32_t kLeafSize = 4;
}

void SurfaceFilter::Build(const std::vector<std::vector<int>>& elements, const std::vector<std::vector<double>>& nodes,
                          const std::vector<LPROPERTY>& records, double shift) {
  Clear();
  triangles_.resize(elements.size());
  std::vector<std::array<double, 6>> boxes(elements.size());
  double extent = 0.0;
  for (std::size_t j = 0; j < elements.size(); ++j) {
    Triangle& t = triangles_[j];
    t.normal = {0.0, 0.0, 0.0};
    if (j < records.size() && records[j].extraValues1.size() >= 3)
      t.normal = {records[j].extraValues1[0], records[j].extraValues1[1], records[j].extraValues1[2]};
    bool usable = elements[j].size() >= 3;
    for (int c = 0; usable && c < 3; ++c) {
      const int node = elements[j][static_cast<std::size_t>(c)];
      usable = node >= 1 && static_cast<std::size_t>(node) <= nodes.size() &&
               nodes[static_cast<std::size_t>(node - 1)].size() >= 3;
      if (usable) {
        const std::vector<double>& p = nodes[static_cast<std::size_t>(node - 1)];
        t.corners[static_cast<std::size_t>(c)] = {p[0], p[1], p[2]};
      }
    }
    if (!usable) continue;  // no box: never offered
    std::array<double, 6>& b = boxes[j];
    b = {HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Point& p : t.corners)
      for (int k = 0; k < 3; ++k) {
        const double moved = p[k] + shift * t.normal[k];
        b[k] = std::min({b[k], p[k], moved});
        b[k + 3] = std::max({b[k + 3], p[k], moved});
      }
    for (int k = 0; k < 3; ++k) extent = std::max({extent, std::abs(b[k]), std::abs(b[k + 3])});
    order_.push_back(static_cast<std::uint32_t>(j));
  }
  // Far above the rounding of the crossing test, far below any element.
  const double pad = 1e-9 * extent + 1e-30;
  for (std::array<double, 6>& b : boxes)
    for (int k = 0; k < 3; ++k) {
      b[k] -= pad;
      b[k + 3] += pad;
    }
  if (order_.empty()) return;
  nodes_.reserve(2 * order_.size() / kLeafSize + 1);
  BuildNode(0, static_cast<std::uint32_t>(order_.size()), boxes, 0);
}

std::uint32_t SurfaceFilter::BuildNode(std::uint32_t first, std::uint32_t count,
                                       const std::vector<std::array<double, 6>>& boxes, std::size_t depth) {
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({});
  Node n{};
  for (int k = 0; k < 3; ++k) {
    n.lo[k] = HUGE_VAL;
    n.hi[k] = -HUGE_VAL;
  }
  double centreLo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, centreHi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (std::uint32_t i = first; i < first + count; ++i) {
    const std::array<double, 6>& b = boxes[order_[i]];
    for (int k = 0; k < 3; ++k) {
      n.lo[k] = std::min(n.lo[k], b[k]);
      n.hi[k] = std::max(n.hi[k], b[k + 3]);
      const double c = 0.5 * (b[k] + b[k + 3]);
      centreLo[k] = std::min(centreLo[k], c);
      centreHi[k] = std::max(centreHi[k], c);
    }
  }
  if (count <= kLeafSize || depth + 2 >= kMaxDepth) {
    n.first = first;
    n.count = count;
    nodes_[index] = n;
    return index;
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (centreHi[k] - centreLo[k] > centreHi[axis] - centreLo[axis]) axis = k;
  const std::uint32_t half = count / 2;
  std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
                   [&](std::uint32_t x, std::uint32_t y) {
                     return boxes[x][axis] + boxes[x][axis + 3] < boxes[y][axis] + boxes[y][axis + 3];
                   });
  n.count = 0;
  n.first = BuildNode(first, half, boxes, depth + 1);
  n.right = BuildNode(first + half, count - half, boxes, depth + 1);
  nodes_[index] = n;
  return index;
}
