// Surfaces of the bodies, nearest boundary elements of the volume elements
// and boundary lines of hexahedron faces: mesh operations no run path calls.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "root/ReadNew.h"

namespace {

using Point = std::array<double, 3>;

Point At(const MeshRecord& m, int node) { return m.meshNodeCoords[static_cast<std::size_t>(node)]; }

std::vector<double> AsVector(const Point& p) { return {p[0], p[1], p[2]}; }

}  // namespace

void MeshRecord::FindVolumeBoundary() {
  if (!volumeBoundarySwitch) return;
  const ReadNew& rn = RootOf(*this);
  const std::size_t bodies = rn.bodySources.size();
  volumeBoundaryFaces.resize(bodies);
  volumeBoundaryFaceElements.resize(bodies);
  volumeBoundaryAreaX.resize(bodies);
  volumeBoundaryAreaY.resize(bodies);
  volumeBoundaryAreaZ.resize(bodies);

  // Per body: how many of its elements hold each face (the sorted node triple).
  std::vector<std::map<std::array<int, 3>, int>> counts(bodies);
  std::vector<std::vector<std::array<int, 3>>> candidates(bodies);
  std::vector<std::vector<int>> owners(bodies);
  const auto key = [](std::array<int, 3> t) {
    std::sort(t.begin(), t.end());
    return t;
  };
  bool reported = false;
  for (std::size_t e = 0; e < volumeElements.size(); ++e) {
    const auto& row = volumeElements[e];
    const std::size_t nodes = row.size() - 1;
    if (row.empty() || (nodes != 8 && nodes != 6 && nodes != 4)) continue;
    const int W = row.back();
    if (W < 0 || static_cast<std::size_t>(W) >= bodies) {
      if (!reported) *kGCout << "FindVolumeBoundary: element " << e << " has body " << W + 1
                             << ", which durava.call does not define; such elements are left out" << std::endl;
      reported = true;
      continue;
    }
    const auto uW = static_cast<std::size_t>(W);
    for (const auto& t : ElementTriangles(std::vector<int>(row.begin(), row.end() - 1))) {
      const std::array<int, 3> face{t[0], t[1], t[2]};
      candidates[uW].push_back(face);
      owners[uW].push_back(static_cast<int>(e));
      ++counts[uW][key(face)];
    }
  }
  for (std::size_t W = 0; W < bodies; ++W)
    for (std::size_t f = 0; f < candidates[W].size(); ++f) {
      const auto& face = candidates[W][f];
      if (counts[W][key(face)] > 1) continue;  // shared inside the body
      const Point p0 = At(*this, face[0]), p1 = At(*this, face[1]), p2 = At(*this, face[2]);
      const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
      const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
      const double u[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      const double A = TriangularArea(AsVector(p0), AsVector(p1), AsVector(p2));
      const double s = length > 0.0 ? A / length : 0.0;  // a face without a normal has no area
      volumeBoundaryFaces[W].push_back(face);
      volumeBoundaryFaceElements[W].push_back(owners[W][f]);
      volumeBoundaryAreaX[W].push_back(s * u[0]);
      volumeBoundaryAreaY[W].push_back(s * u[1]);
      volumeBoundaryAreaZ[W].push_back(s * u[2]);
    }
}

void MeshRecord::FindNearBoundary() {
  const ReadNew& rn = RootOf(*this);
  std::vector<Point> centroids;
  centroids.reserve(boundaryElements.size());
  for (const auto& row : boundaryElements) {
    // A line element has two nodes, then its boundary number.
    const std::size_t nodes = std::min<std::size_t>(row.size() - 1, 3);
    Point c{0, 0, 0};
    for (std::size_t s = 0; s < nodes; ++s)
      for (int d = 0; d < 3; ++d) c[static_cast<std::size_t>(d)] += At(*this, row[s])[static_cast<std::size_t>(d)] / nodes;
    centroids.push_back(c);
  }
  nearBoundaryElements.assign(volumeElements.size(), std::array<int, 10>{});
  if (static_cast<std::size_t>(kMyRank) < rn.rankElements.size())
    for (const int e : rn.rankElements[static_cast<std::size_t>(kMyRank)]) {
      if (e < 0 || static_cast<std::size_t>(e) >= volumeElements.size()) continue;
      const std::vector<double> c = ElementCenter(e);
      std::map<double, int> nearest;
      for (std::size_t k = 0; k < centroids.size(); ++k) {
        const double dx = c[0] - centroids[k][0], dy = c[1] - centroids[k][1], dz = c[2] - centroids[k][2];
        // A jitter below 1e-12 separates equal distances.
        const double d = dx * dx + dy * dy + dz * dz + (std::rand() % 100) * 1e-12 / 100;
        nearest.emplace(d, static_cast<int>(k));
      }
      auto& list = nearBoundaryElements[static_cast<std::size_t>(e)];
      list.fill(-1);  // fewer than ten boundary elements leave the rest unset
      std::size_t i = 0;
      for (auto it = nearest.begin(); it != nearest.end() && i < list.size(); ++it) list[i++] = it->second;
    }
  if (kWorldSize > 1 && !nearBoundaryElements.empty()) {
    // Only the owner fills an element's list, so the sum hands it to every rank.
    std::vector<int> flat(nearBoundaryElements.size() * 10);
    for (std::size_t e = 0; e < nearBoundaryElements.size(); ++e)
      std::copy(nearBoundaryElements[e].begin(), nearBoundaryElements[e].end(), flat.begin() + static_cast<std::ptrdiff_t>(10 * e));
    WMPI_Allreduce(flat.data(), flat.data(), static_cast<int>(flat.size()), WMPI_INT, WMPI_SUM, kFEMComm);
    for (std::size_t e = 0; e < nearBoundaryElements.size(); ++e)
      std::copy(flat.begin() + static_cast<std::ptrdiff_t>(10 * e), flat.begin() + static_cast<std::ptrdiff_t>(10 * e + 10),
                nearBoundaryElements[e].begin());
  }
}

void MeshRecord::BoundaryFind(std::vector<int> nodes, int axis, double value, int boundary) {
  static constexpr int kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {1, 2, 6, 5},
                                       {0, 4, 7, 3}, {0, 1, 5, 4}, {2, 3, 7, 6}};
  if (nodes.size() < 8 || axis < 0 || axis > 2) return;
  for (const auto& face : kFaces) {
    bool inPlane = true;
    for (const int s : face)
      inPlane = inPlane && At(*this, nodes[static_cast<std::size_t>(s)])[static_cast<std::size_t>(axis)] == value;
    if (!inPlane) continue;
    *kGCout << "145       " << boundary << "       1       0     404       ";
    for (const int s : face) *kGCout << nodes[static_cast<std::size_t>(s)] + 1 << "      ";
    *kGCout << std::endl;
  }
}
