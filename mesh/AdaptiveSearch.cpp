// Plain and indexed forms of the facing search and of the volume push. Both
// forms evaluate a candidate through the same function, so the indexed one
// can only differ by skipping candidates, and it skips only what a bound
// with a rounding margin excludes.
#include "mesh/AdaptiveSearch.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarrow::adapt {

namespace {

constexpr int kLeafSize = 8;
// Relative slack on every bound: far above the few roundings each bound and
// each candidate value carries.
constexpr double kSlack = 1e-9;

double Length(const Point& d) { return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); }
double Dot3(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A lower bound of every distance that a candidate in a box at `nearest`
// can compute: the differences of coordinates of magnitude `scale` round
// by about 1e-16 of it.
double Nearer(double nearest, double scale) {
  return std::max(0.0, nearest * (1.0 - kSlack) - 1e-14 * (scale + nearest));
}

// Squared distance from q to the box, and the largest distance.
void BoxDistances(const PointTree::Node& n, const Point& q, double& nearest2, double& farthest) {
  double near2 = 0.0, far2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double below = n.lo[k] - q[k], above = q[k] - n.hi[k];
    const double gap = below > 0.0 ? below : above > 0.0 ? above : 0.0;
    near2 += gap * gap;
    const double reach = std::max(std::fabs(q[k] - n.lo[k]), std::fabs(n.hi[k] - q[k]));
    far2 += reach * reach;
  }
  nearest2 = near2;
  farthest = std::sqrt(far2);
}

// Best-first walk over the tree by box distance. `visit(node, nearest)`
// returns whether to open the node; leaves are handed to `leaf`.
struct HeapEntry {
  double nearest2;
  std::int32_t node;
  bool operator<(const HeapEntry& o) const { return nearest2 > o.nearest2; }
};

template <class Open, class Leaf>
void Walk(const PointTree& tree, const Point& q, std::vector<HeapEntry>& heap, Open open, Leaf leaf) {
  const auto& nodes = tree.nodes();
  if (nodes.empty()) return;
  heap.clear();
  double n2 = 0.0, far = 0.0;
  BoxDistances(nodes[0], q, n2, far);
  heap.push_back({n2, 0});
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end());
    const HeapEntry top = heap.back();
    heap.pop_back();
    const PointTree::Node& node = nodes[static_cast<std::size_t>(top.node)];
    BoxDistances(node, q, n2, far);
    const int verdict = open(node, std::sqrt(n2), far);
    if (verdict < 0) break;  // nothing farther can win
    if (verdict == 0) continue;
    if (node.left < 0) {
      leaf(node);
      continue;
    }
    for (std::int32_t child : {node.left, node.right}) {
      BoxDistances(nodes[static_cast<std::size_t>(child)], q, n2, far);
      heap.push_back({n2, child});
      std::push_heap(heap.begin(), heap.end());
    }
  }
}

// Candidate j of face b: false when its centroid is not on b's normal side.
bool FaceScore(const Point& cb, const Point& probe, const Point& nb, const Point& cj, const Point& nj,
               double& score) {
  const double d1 = Length({cj[0] - cb[0], cj[1] - cb[1], cj[2] - cb[2]});
  const double d2 = Length({cj[0] - probe[0], cj[1] - probe[1], cj[2] - probe[2]});
  if (!(d2 <= d1)) return false;
  const double a = Dot3(nb, nj);
  const Point diff{cb[0] - cj[0], cb[1] - cj[1], cb[2] - cj[2]};
  const double len = Length(diff) + 1e-12;
  const Point u{diff[0] / len, diff[1] / len, diff[2] / len};
  const double w = Dot3(nb, u);
  score = std::fabs(w) * a / (d1 + 1e-12);
  return true;
}

Point Probe(const Point& c, const Point& n) {
  return {c[0] + 1e-6 * n[0], c[1] + 1e-6 * n[1], c[2] + 1e-6 * n[2]};
}

void Prepare(const FaceGeometry& faces, FaceMatches& out) {
  out.match.assign(faces.centroid.size(), -1);
  out.gap.assign(faces.centroid.size(), 0.0);
}

// The proposal of surface node p (of a face with normal n and gap g) to node
// i; false when p is not closer than g.
bool Proposal(const Point& xp, const Point& xi, const Point& n, double g, double L, Point& v, double& s) {
  const Point diff{xp[0] - xi[0], xp[1] - xi[1], xp[2] - xi[2]};
  const double d = Length(diff);
  if (!(d < g)) return false;
  const double len = d + 1e-12;
  const Point u{diff[0] / len, diff[1] / len, diff[2] / len};
  const double c = Dot3(n, u);
  const double x = (c + 1.0) / 0.75;
  const double w = std::exp(-(x * x));
  const double f = (g - d) * L / g * w;
  v = {n[0] * f, n[1] * f, n[2] * f};
  s = Dot3(v, v);
  return true;
}

}  // namespace

void PointTree::Build(const std::vector<Point>& points) {
  points_ = points;
  items_.resize(points.size());
  std::iota(items_.begin(), items_.end(), 0);
  nodes_.clear();
  nodes_.reserve(2 * points.size() / kLeafSize + 2);
  if (!points.empty()) BuildRange(0, static_cast<std::int32_t>(points.size()), 0);
}

std::int32_t PointTree::BuildRange(std::int32_t begin, std::int32_t end, int depth) {
  const auto index = static_cast<std::int32_t>(nodes_.size());
  nodes_.push_back({});
  Node n;
  n.begin = begin;
  n.end = end;
  n.lo = n.hi = points_[static_cast<std::size_t>(items_[static_cast<std::size_t>(begin)])];
  for (std::int32_t i = begin; i < end; ++i) {
    const Point& p = points_[static_cast<std::size_t>(items_[static_cast<std::size_t>(i)])];
    for (int k = 0; k < 3; ++k) {
      n.lo[k] = std::min(n.lo[k], p[k]);
      n.hi[k] = std::max(n.hi[k], p[k]);
    }
  }
  if (end - begin > kLeafSize) {
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (n.hi[k] - n.lo[k] > n.hi[axis] - n.lo[axis]) axis = k;
    const std::int32_t mid = begin + (end - begin) / 2;
    std::nth_element(items_.begin() + begin, items_.begin() + mid, items_.begin() + end,
                     [&](std::int32_t a, std::int32_t b) {
                       const double pa = points_[static_cast<std::size_t>(a)][axis];
                       const double pb = points_[static_cast<std::size_t>(b)][axis];
                       return pa < pb || (pa == pb && a < b);
                     });
    n.left = BuildRange(begin, mid, depth + 1);
    n.right = BuildRange(mid, end, depth + 1);
  }
  nodes_[static_cast<std::size_t>(index)] = n;
  return index;
}

void FacingSearchPlain(const FaceGeometry& faces, const std::vector<char>& mapped, FaceMatches& out) {
  Prepare(faces, out);
  const std::size_t m = faces.centroid.size();
  for (std::size_t b = 0; b < m; ++b) {
    if (!mapped[b] || !faces.usable[b]) continue;
    const Point& cb = faces.centroid[b];
    const Point& nb = faces.normal[b];
    const Point probe = Probe(cb, nb);
    int best = -1;
    double bestScore = 0.0;
    for (std::size_t j = 0; j < m; ++j) {
      if (!faces.usable[j]) continue;
      double score = 0.0;
      if (!FaceScore(cb, probe, nb, faces.centroid[j], faces.normal[j], score)) continue;
      if (best < 0 || score < bestScore) {
        best = static_cast<int>(j);
        bestScore = score;
      }
    }
    if (best >= 0) {
      out.match[b] = best;
      const Point& cj = faces.centroid[static_cast<std::size_t>(best)];
      out.gap[b] = Length({cj[0] - cb[0], cj[1] - cb[1], cj[2] - cb[2]});
    }
  }
}

void FacingSearchIndexed(const FaceGeometry& faces, const std::vector<char>& mapped, FaceMatches& out) {
  Prepare(faces, out);
  const std::size_t m = faces.centroid.size();
  std::vector<Point> points;
  std::vector<std::int32_t> faceOf;
  double maxNormal = 0.0;
  for (std::size_t j = 0; j < m; ++j) {
    if (!faces.usable[j]) continue;
    points.push_back(faces.centroid[j]);
    faceOf.push_back(static_cast<std::int32_t>(j));
    maxNormal = std::max(maxNormal, Length(faces.normal[j]));
  }
  PointTree tree;
  tree.Build(points);
  std::vector<HeapEntry> heap;
  for (std::size_t b = 0; b < m; ++b) {
    if (!mapped[b] || !faces.usable[b]) continue;
    const Point& cb = faces.centroid[b];
    const Point& nb = faces.normal[b];
    const Point probe = Probe(cb, nb);
    const double nb2 = Dot3(nb, nb);
    // |score| <= |n_b|^2 max|n_j| / (d + 1e-12): the bound that ends the walk.
    const double scoreScale = nb2 * maxNormal * (1.0 + kSlack);
    const double scale = std::fabs(cb[0]) + std::fabs(cb[1]) + std::fabs(cb[2]);
    int best = -1;
    double bestScore = 0.0;
    const auto open = [&](const PointTree::Node& node, double nearest, double farthest) {
      if (best >= 0 && bestScore < 0.0) {
        const double lowest = -scoreScale / (Nearer(nearest, scale) + 1e-12);
        if (lowest > bestScore) return -1;
      }
      // Considered candidates satisfy (c_j - c_b) . n_b >= 5e-7 |n_b|^2 up
      // to the rounding of the two distances; a box wholly below that
      // margin holds none.
      double reach = 0.0;
      for (int k = 0; k < 3; ++k)
        reach += std::max(nb[k] * (node.lo[k] - cb[k]), nb[k] * (node.hi[k] - cb[k]));
      const double margin = 8e-9 * farthest * (farthest + scale) + 1e-14 * (farthest + scale);
      return reach < 5e-7 * nb2 - margin ? 0 : 1;
    };
    const auto leaf = [&](const PointTree::Node& node) {
      for (std::int32_t i = node.begin; i < node.end; ++i) {
        const std::int32_t j = faceOf[static_cast<std::size_t>(tree.items()[static_cast<std::size_t>(i)])];
        double score = 0.0;
        if (!FaceScore(cb, probe, nb, faces.centroid[static_cast<std::size_t>(j)],
                       faces.normal[static_cast<std::size_t>(j)], score))
          continue;
        if (best < 0 || score < bestScore || (score == bestScore && j < best)) {
          best = j;
          bestScore = score;
        }
      }
    };
    Walk(tree, cb, heap, open, leaf);
    if (best >= 0) {
      out.match[b] = best;
      const Point& cj = faces.centroid[static_cast<std::size_t>(best)];
      out.gap[b] = Length({cj[0] - cb[0], cj[1] - cb[1], cj[2] - cb[2]});
    }
  }
}

void DeformPlain(const PushSources& s, const std::vector<char>& moving, std::vector<Point>& coords) {
  const auto slots = static_cast<std::size_t>(s.slotCount);
  std::vector<Point> push(slots);
  std::vector<double> length2(slots);
  for (std::size_t i = 0; i < coords.size(); ++i) {
    if (!moving[i]) continue;
    std::fill(push.begin(), push.end(), Point{0.0, 0.0, 0.0});
    std::fill(length2.begin(), length2.end(), 0.0);
    const Point xi = coords[i];
    for (std::size_t f = 0; f < s.faceNodes.size(); ++f) {
      const auto k = static_cast<std::size_t>(s.faceSlot[f]);
      for (int p : s.faceNodes[f]) {
        Point v;
        double sq = 0.0;
        if (!Proposal(coords[static_cast<std::size_t>(p)], xi, s.faceNormal[f], s.faceGap[f], s.layerLength, v, sq))
          continue;
        if (sq > length2[k]) {
          push[k] = v;
          length2[k] = sq;
        }
      }
    }
    Point total{0.0, 0.0, 0.0};
    for (const Point& v : push)
      for (int c = 0; c < 3; ++c) total[c] += v[c];
    for (int c = 0; c < 3; ++c) coords[i][c] += total[c];
  }
}

void DeformIndexed(const PushSources& s, const std::vector<char>& moving, std::vector<Point>& coords) {
  const auto slots = static_cast<std::size_t>(s.slotCount);
  // One tree per slot over its (face, node) sources, in plain-scan order.
  struct Source {
    std::int32_t face;
    std::int32_t node;
  };
  std::vector<std::vector<Source>> sources(slots);
  for (std::size_t f = 0; f < s.faceNodes.size(); ++f) {
    if (!(s.faceGap[f] > 0.0)) continue;  // proposes nothing: no node is closer than its gap
    for (int p : s.faceNodes[f])
      sources[static_cast<std::size_t>(s.faceSlot[f])].push_back({static_cast<std::int32_t>(f), p});
  }
  std::vector<PointTree> trees(slots);
  // Per slot and tree node: the largest gap and normal length below it.
  std::vector<std::vector<double>> maxGap(slots), maxNormal(slots);
  for (std::size_t k = 0; k < slots; ++k) {
    std::vector<Point> points;
    points.reserve(sources[k].size());
    for (const Source& src : sources[k]) points.push_back(coords[static_cast<std::size_t>(src.node)]);
    trees[k].Build(points);
    const auto& nodes = trees[k].nodes();
    maxGap[k].assign(nodes.size(), 0.0);
    maxNormal[k].assign(nodes.size(), 0.0);
    for (std::size_t t = nodes.size(); t-- > 0;) {
      const PointTree::Node& n = nodes[t];
      if (n.left < 0) {
        for (std::int32_t i = n.begin; i < n.end; ++i) {
          const Source& src = sources[k][static_cast<std::size_t>(trees[k].items()[static_cast<std::size_t>(i)])];
          const auto f = static_cast<std::size_t>(src.face);
          maxGap[k][t] = std::max(maxGap[k][t], s.faceGap[f]);
          maxNormal[k][t] = std::max(maxNormal[k][t], Length(s.faceNormal[f]));
        }
      } else {
        const auto l = static_cast<std::size_t>(n.left), r = static_cast<std::size_t>(n.right);
        maxGap[k][t] = std::max(maxGap[k][l], maxGap[k][r]);
        maxNormal[k][t] = std::max(maxNormal[k][l], maxNormal[k][r]);
      }
    }
  }
  std::vector<HeapEntry> heap;
  std::vector<Point> push(slots);
  const double L = s.layerLength;
  for (std::size_t i = 0; i < coords.size(); ++i) {
    if (!moving[i]) continue;
    const Point xi = coords[i];
    const double scale = std::fabs(xi[0]) + std::fabs(xi[1]) + std::fabs(xi[2]);
    for (std::size_t k = 0; k < slots; ++k) {
      push[k] = {0.0, 0.0, 0.0};
      double best2 = 0.0;
      std::int32_t bestOrder = -1;  // source position in plain-scan order
      const auto& nodes = trees[k].nodes();
      const auto open = [&](const PointTree::Node& node, double nearest, double) {
        const auto t = static_cast<std::size_t>(&node - nodes.data());
        const double g = maxGap[k][t];
        const double near = Nearer(nearest, scale);
        if (near >= g) return 0;
        // |v| <= max|n| (g - d) L / g with w <= 1; a box that cannot reach
        // the longest push so far is skipped (an equal one could win a tie).
        const double reach = maxNormal[k][t] * (g - near) * std::fabs(L) / g * (1.0 + kSlack);
        return bestOrder >= 0 && reach * reach < best2 ? 0 : 1;
      };
      const auto leaf = [&](const PointTree::Node& node) {
        for (std::int32_t it = node.begin; it < node.end; ++it) {
          const std::int32_t order = trees[k].items()[static_cast<std::size_t>(it)];
          const Source& src = sources[k][static_cast<std::size_t>(order)];
          const auto f = static_cast<std::size_t>(src.face);
          Point v;
          double sq = 0.0;
          if (!Proposal(coords[static_cast<std::size_t>(src.node)], xi, s.faceNormal[f], s.faceGap[f], L, v, sq))
            continue;
          // The plain scan keeps the first strictly longest push.
          if (!(sq > 0.0)) continue;
          if (sq > best2 || (sq == best2 && order < bestOrder)) {
            best2 = sq;
            bestOrder = order;
            push[k] = v;
          }
        }
      };
      Walk(trees[k], xi, heap, open, leaf);
    }
    Point total{0.0, 0.0, 0.0};
    for (const Point& v : push)
      for (int c = 0; c < 3; ++c) total[c] += v[c];
    for (int c = 0; c < 3; ++c) coords[i][c] += total[c];
  }
}

}  // namespace tarrow::adapt
