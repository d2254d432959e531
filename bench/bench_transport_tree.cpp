// The transport's element search tree on jittered tetrahedron boxes of about
// 10^6 and 10^5 elements: building it (root set-up and split) and finding the
// element of random points in the mesh box, against the scan of every
// element that the tree replaces (same points, 10^5 elements), and the
// background field that charged tracks query at the same points. The counters
// give the tree's memory per element (nodes, and the flat copy the search
// descends), its nodes and the elements it lists.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cmath>
#include <random>

#include "core/Globals.h"
#include "transport/VoskBackgroundField.h"
#include "transport/VoskRunAction.h"
#include "transport/tests/TransportMeshes.h"

namespace {

using namespace transporttest;

struct Scene {
  BoxMesh mesh;
  std::unique_ptr<OctTree> tree;
  std::unique_ptr<Extract> extract;  // the mapping's element tables, for the background field
  std::vector<std::array<double, 3>> points;  // independent, uniform in the box
  std::vector<std::array<double, 3>> tracks;  // straight tracks of steps a tenth of a cell long
};

// A jittered box of n^3 cubes, six tetrahedra each, with random points in it.
Scene Make(int n) {
  Scene s;
  s.mesh = MakeBox(Kind::Tet, n);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2), unit(0.0, 1.0);
  for (auto& p : s.mesh.nodes)
    for (double& v : p)
      if (v > 0.0 && v < n) v += jitter(rng);
  for (int i = 0; i < 1 << 16; ++i) s.points.push_back({n * unit(rng), n * unit(rng), n * unit(rng)});
  std::normal_distribution<double> gauss;
  while (s.tracks.size() < (1u << 16)) {
    std::array<double, 3> p{n * unit(rng), n * unit(rng), n * unit(rng)}, d{gauss(rng), gauss(rng), gauss(rng)};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int step = 0; step < 200 && p[0] > 0 && p[0] < n && p[1] > 0 && p[1] < n && p[2] > 0 && p[2] < n; ++step) {
      s.tracks.push_back(p);
      for (int a = 0; a < 3; ++a) p[a] += 0.1 * d[a] / len;
    }
  }
  s.tracks.resize(1u << 16);
  return s;
}

Scene& Large() {
  static Scene s = Make(55);  // 998250 tetrahedra
  return s;
}
Scene& Small() {
  static Scene s = Make(26);  // 105456 tetrahedra
  return s;
}

// Maps scene s, whose element tables then become the process-wide ones.
void Select(Scene& s) {
  static Scene* current = nullptr;
  if (current == &s) return;
  char dir[] = "/tmp/td_bench_tree_XXXXXX";
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(mkdtemp(dir));
  std::ostringstream quiet;
  std::ostream* log = kGCout;
  kGCout = &quiet;
  Mapped m = MapCase(CaseOf(s.mesh));
  kGCout = log;
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
  if (!m.ok) std::fprintf(stderr, "mapping failed: %s\n", m.extract->status.message().c_str());
  s.tree = std::move(m.tree);
  s.extract = std::move(m.extract);
  current = &s;
}

void TreeCounters(benchmark::State& state, const BaseTree& root, std::size_t elements) {
  double bytes = 0.0, nodes = 0.0, listed = 0.0;
  std::vector<const BaseTree*> stack{&root};
  while (!stack.empty()) {
    const BaseTree* t = stack.back();
    stack.pop_back();
    ++nodes;
    listed += static_cast<double>(t->elements.size());
    bytes += sizeof(OctTree) + t->elements.capacity() * sizeof(std::uint32_t) +
             t->searchEntries.capacity() * sizeof(BaseTree::SearchEntry) +
             t->children.capacity() * sizeof(std::unique_ptr<BaseTree>);
    for (const auto& c : t->children)
      if (c) stack.push_back(c.get());
  }
  double faces = 0.0;
  for (std::size_t e = 0; e < kElmoments.size(); ++e) faces += static_cast<double>(kElmoments[e].size());
  const double flat = static_cast<double>(root.flatNodes.capacity() * sizeof(BaseTree::FlatNode) +
                                         root.flatCellFirst.capacity() * sizeof(std::uint32_t) +
                                         root.flatEntries.capacity() * sizeof(BaseTree::SearchEntry));
  state.counters["tree_bytes_per_element"] = bytes / static_cast<double>(elements);
  state.counters["flat_search_bytes_per_element"] = flat / static_cast<double>(elements);
  state.counters["face_bytes_per_element"] = faces * sizeof(FaceRecord) / static_cast<double>(elements);
  state.counters["tree_nodes"] = nodes;
  state.counters["listed_per_element"] = listed / static_cast<double>(elements);
}

void BM_TreeBuild(benchmark::State& state) {
  Scene& s = state.range(0) == 6 ? Large() : Small();
  Select(s);
  const std::size_t elements = s.mesh.elements.size();
  for (auto _ : state) {
    state.PauseTiming();
    kElcoords.Release();
    kElcoords.Reserve(elements, 4 * elements);
    for (const auto& row : s.mesh.elements) {
      Point3 p[4];
      for (int k = 0; k < 4; ++k) p[k] = s.mesh.nodes[static_cast<std::size_t>(row[static_cast<std::size_t>(k)])];
      kElcoords.AddElement(p);
    }
    kMasterObjects.clear();
    OctTree tree;
    state.ResumeTiming();
    tree.isRoot = true;
    tree.depth = 1;
    tree.SetNodeNumber();
    tree.AssignList();
    tree.BuildTree();
    benchmark::DoNotOptimize(tree.children.data());
    state.PauseTiming();
    TreeCounters(state, tree, elements);
    kElcoords.Release();
    std::vector<BaseObjects>().swap(kMasterObjects);
    state.ResumeTiming();
  }
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_TreeBuild)->Arg(6)->Arg(5)->Iterations(3)->Unit(benchmark::kMillisecond);

// range(0): 6 for 10^6 elements, 5 for 10^5; range(1): 0 independent points,
// 1 successive steps of tracks.
void BM_SearchElement(benchmark::State& state) {
  Scene& s = state.range(0) == 6 ? Large() : Small();
  Select(s);
  const auto& points = state.range(1) ? s.tracks : s.points;
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const auto& p = points[i++ & (points.size() - 1)];
    const int e = s.tree->SearchElement(p[0], p[1], p[2]);
    found += e >= 0;
    benchmark::DoNotOptimize(e);
  }
  state.counters["found_fraction"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["elements"] = static_cast<double>(s.mesh.elements.size());
  TreeCounters(state, *s.tree, s.mesh.elements.size());
}
BENCHMARK(BM_SearchElement)->Args({6, 0})->Args({5, 0})->Args({6, 1})->Args({5, 1});

// The background field at the same points as BM_SearchElement (one search and
// the element's mean of the nodal field); its budget is 1.5 searches.
// range(1): 0 the steady look-ups, where each element's mean was formed by
// an earlier look-up after the field map; 1 every look-up the first after a
// field map (the mean formed from the element's nodes each time).
void BM_BackgroundField(benchmark::State& state) {
  Scene& s = state.range(0) == 6 ? Large() : Small();
  Select(s);
  VoskRunAction run;
  run.fExtract = s.extract.get();
  run.fTree = s.tree.get();
  const auto nodes = static_cast<std::size_t>(s.extract->nodeCount);
  run.fNodeField.assign(nodes, {1.0, 2.0, 3.0});
  const VoskBackgroundField field(&run);
  std::size_t i = 0;
  double field6[6];
  for (auto _ : state) {
    const auto& p = s.points[i++ & (s.points.size() - 1)];
    const double point[4] = {p[0] * 1000.0, p[1] * 1000.0, p[2] * 1000.0, 0.0};  // mesh metres to mm
    if (state.range(1)) run.NodeFieldChanged();
    field.GetFieldValue(point, field6);
    benchmark::DoNotOptimize(field6);
  }
  state.counters["elements"] = static_cast<double>(s.mesh.elements.size());
}
BENCHMARK(BM_BackgroundField)->Args({6, 0})->Args({5, 0})->Args({6, 1});

// The first element holding the point, scanning every element in order.
void BM_ScanAllElements(benchmark::State& state) {
  Scene& s = Small();
  Select(s);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = s.points[i++ & (s.points.size() - 1)];
    int e = -1;
    for (std::size_t k = 0; k < kElmoments.size() && e < 0; ++k)
      if (ElementCheck(p[0], p[1], p[2], static_cast<int>(k))) e = static_cast<int>(k);
    benchmark::DoNotOptimize(e);
  }
  state.counters["elements"] = static_cast<double>(s.mesh.elements.size());
}
BENCHMARK(BM_ScanAllElements)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
