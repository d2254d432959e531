#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "core/Globals.h"
#include "transport/OctTree.h"
#include "transport/VoskRunAction.h"

namespace {

// A walk that never reaches a conducting element ends after this many steps,
// so the search always ends.
constexpr int kMaxWalkSteps = 100000;

bool OppositeSigns(double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

}  // namespace

bool VoskRunAction::Exist(const std::string& path) {
  struct stat s{};
  return ::stat(path.c_str(), &s) == 0;
}

double VoskRunAction::CoordCond(const std::array<double, 3>& p) const {
  if (!DomainCheck(p[0], p[1], p[2])) return -1.0;
  const int e = fTree->SearchElement(p[0], p[1], p[2]);
  if (e < 0) return -1.0;
  return fExtract->elementMaterial[static_cast<std::size_t>(e)][3];
}

std::pair<int, double> VoskRunAction::NodeNum(const std::array<double, 3>& p) const {
  if (!DomainCheck(p[0], p[1], p[2])) return {-1, 0.0};
  const int e = fTree->SearchElement(p[0], p[1], p[2]);
  if (e < 0) return {-1, 0.0};
  const Extract& x = *fExtract;
  const auto& nodes = x.elementNodes[static_cast<std::size_t>(e)];
  if (nodes.empty()) return {-1, 0.0};
  int best = -1;
  double bestSq = 0.0;
  for (const int j : nodes) {
    const auto i = static_cast<std::size_t>(j - 1);
    const double dx = x.nodeX[i] - p[0], dy = x.nodeY[i] - p[1], dz = x.nodeZ[i] - p[2];
    const double d = dx * dx + dy * dy + dz * dz;
    if (best < 0 || d < bestSq) best = j - 1, bestSq = d;
  }
  return {best, nodes.size() == 1 ? bestSq : std::sqrt(bestSq)};
}

std::array<double, 3> VoskRunAction::RandStep(const std::array<double, 3>& from, std::array<double, 3>& d,
                                               double length) const {
  const double x = d[0], y = d[1], z = d[2];
  const double r = std::sqrt(x * x + y * y);
  double phi = 0.0, theta = 0.0;
  if (r == 0.0) {
    theta = std::acos(z / std::abs(z));
  } else {
    phi = y == 0.0 ? std::acos(x / r) : x == 0.0 ? std::asin(y / r) : std::atan(y / x);
    theta = std::atan(r / z);
  }
  if (OppositeSigns(std::cos(theta), z)) theta += std::numbers::pi;
  if (OppositeSigns(std::cos(phi) * std::sin(theta), x)) phi -= std::numbers::pi;
  if (OppositeSigns(std::sin(theta) * std::sin(phi), y)) phi -= std::numbers::pi;
  const double r1 = std::rand(), r2 = std::rand();
  const double t = theta + r1 / 2147483647.0 * (std::numbers::pi / 2) - std::numbers::pi / 4;
  const double f = phi + r2 / 2147483647.0 * std::numbers::pi - std::numbers::pi / 2;
  d = {std::cos(f) * std::sin(t), std::sin(f) * std::sin(t), std::cos(t)};
  return {from[0] - length * d[0], from[1] - length * d[1], from[2] - length * d[2]};
}

std::vector<int> VoskRunAction::Branch(const std::array<double, 3>& start, std::vector<std::array<double, 3>>& points,
                                       std::vector<int>& seeds) const {
  std::vector<int> path;
  std::unordered_set<int> reached;
  const int first = NodeNum(start).first;
  if (first < 0) return path;
  path.push_back(first);
  reached.insert(first);
  std::array<double, 3> p = start;
  for (;;) {
    // Walk until a conducting element, the edge of the mesh or the step cap.
    for (int step = 0; step < kMaxWalkSteps && CoordCond(p) >= 0.0 && CoordCond(p) < 0.001; ++step) {
      std::array<double, 3> direction{0.0, 0.0, 1.0};
      p = RandStep(p, direction, 1e-5);
      const int node = NodeNum(p).first;
      if (node >= 0 && reached.insert(node).second) {
        path.push_back(node);
        points.push_back(p);  // each new node is a point to branch from later
      }
    }
    if (points.empty()) break;
    const std::size_t pick = static_cast<std::size_t>(std::rand()) % points.size();
    p = points[pick];
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(pick));
    seeds.push_back(static_cast<int>(path.size()));
  }
  return path;
}

void VoskRunAction::ArcCheck() {
  const Extract& x = *fExtract;
  std::vector<std::array<double, 3>> candidates;
  for (std::size_t e = 0; e < x.elementNodes.size(); ++e) {
    const auto& nodes = x.elementNodes[e];
    double value = 0.0;
    std::array<double, 3> centre{};
    if (!nodes.empty()) {
      double ex = 0, ey = 0, ez = 0;
      for (const int j : nodes) {
        const auto i = static_cast<std::size_t>(j - 1);
        ex += fNodeField[i][0], ey += fNodeField[i][1], ez += fNodeField[i][2];
        centre[0] += x.nodeX[i], centre[1] += x.nodeY[i], centre[2] += x.nodeZ[i];
      }
      const double n = static_cast<double>(nodes.size());
      ex /= n, ey /= n, ez /= n;
      for (double& c : centre) c /= n;
      value = std::sqrt(ex * ex + ey * ey + ez * ez) / 9.999999999999999e-10;
    }
    if (value > x.elementMaterial[e][0]) candidates.push_back(centre);
  }
  if (kElmerStart != 10) return;
  (void)std::rand();
  (void)std::rand();
  std::vector<std::array<double, 3>> points;
  std::vector<int> seeds{0};
  const std::vector<int> path = Branch({0.0, 0.0, 0.0113}, points, seeds);
  std::ostream& log = *kGCout;
  log << " nodemapping size " << path.size() << " " << seeds[0] << std::endl;
  const int length = std::max(0, seeds[0] + static_cast<int>(path.size()));
  log << "length " << length << std::endl;
  fNodeSets.resize(static_cast<std::size_t>(length));
  for (int j = 0; j < length; ++j) {
    auto& set = fNodeSets[static_cast<std::size_t>(j)];
    if (j > 0) set.insert(fNodeSets[static_cast<std::size_t>(j - 1)].begin(),
                          fNodeSets[static_cast<std::size_t>(j - 1)].end());
    const int k = j - seeds[0];
    if (k >= 0 && static_cast<std::size_t>(k) < path.size()) set.insert(path[static_cast<std::size_t>(k)]);
  }
  log << "final nodemapping information (size is " << 1 << " )" << std::endl;
  for (const int node : path) {
    const auto i = static_cast<std::size_t>(node);
    log << x.nodeX[i] << " " << x.nodeY[i] << " " << x.nodeZ[i] << " " << CoordCond({x.nodeX[i], x.nodeY[i], x.nodeZ[i]})
        << std::endl;
  }
}
