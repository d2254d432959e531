// The two searches of the adaptive remeshing on a box inside a box: a
// structured grid of n^3 nodes (10^6 at n = 100), the outer sides and the
// surface of the middle block cut into triangles (about 1.3 10^5 faces), the
// block's faces layered. Each benchmark runs the indexed form over every
// item and the plain scan over a spread sample of them, checks that the two
// agree bitwise on the sample, and reports the time per item of each and
// their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "mesh/AdaptiveSearch.h"

namespace {

using namespace tarrow::adapt;

struct BoxInBox {
  int n = 0;
  std::vector<Point> nodes;
  std::vector<std::vector<int>> faces;
  std::vector<Point> normals;
  std::vector<char> layered;   // faces of the middle block
  std::vector<char> boundary;  // nodes of any face
};

// Node (i, j, k) of the grid on [0, 1]^3; the block spans [n/3, 2n/3].
BoxInBox Build(int n) {
  BoxInBox m;
  m.n = n;
  const auto id = [n](int i, int j, int k) { return (k * n + j) * n + i; };
  m.nodes.resize(static_cast<std::size_t>(n) * n * n);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        m.nodes[static_cast<std::size_t>(id(i, j, k))] = {double(i) / (n - 1), double(j) / (n - 1), double(k) / (n - 1)};
  const int lo = (n - 1) / 3, hi = 2 * (n - 1) / 3;
  // A square of the plane `axis` = c, split into two triangles.
  const auto square = [&](int axis, int c, int u, int v, double sign, bool block) {
    int q[4][3];
    const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
    for (int r = 0; r < 4; ++r) {
      q[r][axis] = c;
      q[r][(axis + 1) % 3] = u + du[r];
      q[r][(axis + 2) % 3] = v + dv[r];
    }
    const auto node = [&](int r) { return id(q[r][0], q[r][1], q[r][2]); };
    Point normal{0, 0, 0};
    normal[static_cast<std::size_t>(axis)] = sign;
    for (const auto& t : {std::vector<int>{node(0), node(1), node(2)}, std::vector<int>{node(0), node(2), node(3)}}) {
      m.faces.push_back({t[0], t[1], t[2], block ? 6 : axis});
      m.normals.push_back(normal);
      m.layered.push_back(block);
    }
  };
  for (int axis = 0; axis < 3; ++axis)
    for (int u = 0; u + 1 < n; ++u)
      for (int v = 0; v + 1 < n; ++v) {
        square(axis, 0, u, v, 1.0, false);
        square(axis, n - 1, u, v, -1.0, false);
      }
  for (int axis = 0; axis < 3; ++axis)
    for (int u = lo; u < hi; ++u)
      for (int v = lo; v < hi; ++v) {
        square(axis, lo, u, v, -1.0, true);
        square(axis, hi, u, v, 1.0, true);
      }
  m.boundary.assign(m.nodes.size(), 0);
  for (const auto& f : m.faces)
    for (int i = 0; i < 3; ++i) m.boundary[static_cast<std::size_t>(f[static_cast<std::size_t>(i)])] = 1;
  // The block's inside is no part of the volume: its nodes stay.
  for (int k = lo; k <= hi; ++k)
    for (int j = lo; j <= hi; ++j)
      for (int i = lo; i <= hi; ++i) m.boundary[static_cast<std::size_t>(id(i, j, k))] = 1;
  return m;
}

const BoxInBox& Mesh() {
  static const BoxInBox m = Build(100);
  return m;
}

FaceGeometry Geometry(const BoxInBox& m) {
  FaceGeometry g;
  for (std::size_t b = 0; b < m.faces.size(); ++b) {
    Point c{0, 0, 0};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) c[k] += m.nodes[static_cast<std::size_t>(m.faces[b][static_cast<std::size_t>(i)])][k];
    for (double& v : c) v *= 1.0 / 3.0;
    g.centroid.push_back(c);
  }
  g.normal = m.normals;
  g.usable.assign(m.faces.size(), 1);
  return g;
}

double Seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Report(benchmark::State& state, double indexedPerItem, double plainPerItem, bool same, std::size_t items,
            std::size_t sample) {
  state.counters["items"] = static_cast<double>(items);
  state.counters["sample"] = static_cast<double>(sample);
  state.counters["indexed_us_per_item"] = indexedPerItem * 1e6;
  state.counters["plain_us_per_item"] = plainPerItem * 1e6;
  state.counters["speedup"] = plainPerItem / indexedPerItem;
  state.counters["identical"] = same ? 1 : 0;
}

void BM_FacingSearch(benchmark::State& state) {
  const BoxInBox& m = Mesh();
  const FaceGeometry g = Geometry(m);
  std::size_t mapped = 0;
  for (char c : m.layered) mapped += c != 0;
  for (auto _ : state) {
    FaceMatches indexed, plain;
    auto t0 = std::chrono::steady_clock::now();
    FacingSearchIndexed(g, m.layered, indexed);
    const double ti = Seconds(t0);
    std::vector<char> sample(m.faces.size(), 0);
    std::size_t k = 0, taken = 0;
    for (std::size_t b = 0; b < m.faces.size(); ++b)
      if (m.layered[b] && k++ % 40 == 0) sample[b] = 1, ++taken;
    t0 = std::chrono::steady_clock::now();
    FacingSearchPlain(g, sample, plain);
    const double tp = Seconds(t0);
    bool same = true;
    for (std::size_t b = 0; b < m.faces.size(); ++b)
      if (sample[b]) same = same && plain.match[b] == indexed.match[b] && plain.gap[b] == indexed.gap[b];
    Report(state, ti / static_cast<double>(mapped), tp / static_cast<double>(taken), same, mapped, taken);
    state.counters["faces"] = static_cast<double>(m.faces.size());
  }
}
BENCHMARK(BM_FacingSearch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Deformation(benchmark::State& state) {
  const BoxInBox& m = Mesh();
  const FaceGeometry g = Geometry(m);
  FaceMatches matches;
  FacingSearchIndexed(g, m.layered, matches);
  PushSources s;
  s.slotCount = 1;
  s.layerLength = 0.01;
  for (std::size_t b = 0; b < m.faces.size(); ++b) {
    if (!m.layered[b]) continue;
    s.faceSlot.push_back(0);
    s.faceNormal.push_back(m.normals[b]);
    s.faceGap.push_back(matches.gap[b]);
    s.faceNodes.emplace_back(m.faces[b].begin(), m.faces[b].end() - 1);
  }
  std::vector<char> moving(m.nodes.size());
  std::size_t movers = 0;
  for (std::size_t i = 0; i < moving.size(); ++i) movers += (moving[i] = !m.boundary[i]) != 0;
  for (auto _ : state) {
    std::vector<Point> indexed = m.nodes, plain = m.nodes;
    auto t0 = std::chrono::steady_clock::now();
    DeformIndexed(s, moving, indexed);
    const double ti = Seconds(t0);
    std::vector<char> sample(m.nodes.size(), 0);
    std::size_t k = 0, taken = 0;
    for (std::size_t i = 0; i < moving.size(); ++i)
      if (moving[i] && k++ % 5000 == 0) sample[i] = 1, ++taken;
    t0 = std::chrono::steady_clock::now();
    DeformPlain(s, sample, plain);
    const double tp = Seconds(t0);
    bool same = true;
    for (std::size_t i = 0; i < sample.size(); ++i)
      if (sample[i]) same = same && std::memcmp(&plain[i], &indexed[i], sizeof(Point)) == 0;
    Report(state, ti / static_cast<double>(movers), tp / static_cast<double>(taken), same, movers, taken);
    state.counters["nodes"] = static_cast<double>(m.nodes.size());
  }
}
BENCHMARK(BM_Deformation)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
