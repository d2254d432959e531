// Sub-tetrahedron records of a 10^6-hexahedron box: building them
// (TE4Divisions), and the charge scatter's per-particle work on them: find the
// record of the element that holds the point and form its four weights, one
// point per element, points sorted by element, with and without asking for
// the lists ahead. BM_RecordStream reads the same records once, summing
// every double: the memory-bound reference.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mesh/ElementShapes.h"
#include "mesh/MeshRecord.h"

namespace {

constexpr int kCells = 100;  // per side: 10^6 hexahedra

struct Box {
  MeshRecord mesh;
  std::vector<int> elements;
  std::vector<std::array<double, 3>> points;  // one inside each element
  Box() {
    const int n = kCells + 1;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-0.15, 0.15), inside(0.3, 0.7);
    auto node = [n](int i, int j, int k) { return i + n * (j + n * k); };
    mesh.meshNodeCoords.resize(static_cast<std::size_t>(n) * n * n);
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
          mesh.meshNodeCoords[static_cast<std::size_t>(node(i, j, k))] = {i + jitter(rng), j + jitter(rng),
                                                                           k + jitter(rng)};
    for (int k = 0; k < kCells; ++k)
      for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
          elements.push_back(static_cast<int>(mesh.volumeElements.size()));
          mesh.volumeElements.push_back({node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                                         node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                                         node(i, j + 1, k + 1), 0});
          // A point near the cell's centre: inside the jittered element.
          points.push_back({i + inside(rng), j + inside(rng), k + inside(rng)});
        }
  }
};

Box& TheBox() {
  static Box box;
  return box;
}

// FNV-1a over every list's length and its records' bytes, in list order: equal
// labels of two builds mean bitwise equal tables.
std::string RecordHash(const MeshRecord& mesh) {
  std::uint64_t h = 14695981039346656037ull;
  auto mix = [&h](std::uint64_t word) { h = (h ^ word) * 1099511628211ull; };
  for (std::size_t e = 0; e < mesh.subTetLists.size(); ++e) {
    mix(mesh.subTetLists[e].size());
    for (const TE4SubStruct& r : mesh.subTetLists[e])
      for (std::size_t at = 0; at < sizeof r; at += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, reinterpret_cast<const char*>(&r) + at, sizeof word);
        mix(word);
      }
  }
  char text[32];
  std::snprintf(text, sizeof text, "records %016llx", static_cast<unsigned long long>(h));
  return text;
}

void BM_TE4Divisions(benchmark::State& state) {
  Box& box = TheBox();
  for (auto _ : state) FillSubTetLists(box.elements, box.mesh);
  const std::size_t records = box.mesh.subTetLists.entryCount();
  state.counters["records"] = static_cast<double>(records);
  state.counters["bytes/record"] =
      static_cast<double>(box.mesh.subTetLists.bytes()) / static_cast<double>(records);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records * state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(RecordHash(box.mesh));
}
BENCHMARK(BM_TE4Divisions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// With kAhead, each element first asks for the lists kAhead elements on, as
// a scatter over particles sorted by element would; without, the loop leaves
// the fetching to the hardware prefetchers.
template <std::size_t kAhead>
void BM_LocateAndWeigh(benchmark::State& state) {
  Box& box = TheBox();
  if (box.mesh.subTetLists.size() != box.elements.size()) FillSubTetLists(box.elements, box.mesh);
  std::size_t evaluations = 0, missed = 0;
  const std::size_t n = box.points.size();
  for (auto _ : state) {
    double total = 0.0;
    for (std::size_t e = 0; e < n; ++e) {
      if (kAhead > 0 && e + kAhead < n) box.mesh.subTetLists.Prefetch(e + kAhead);
      const double* P = box.points[e].data();
      bool found = false;
      for (const TE4SubStruct& r : box.mesh.subTetLists[e]) {
        double w[4];
        r.Weights(P, w);
        ++evaluations;
        // One branch per record: the containing record is found at random.
        const bool inside = (w[0] >= 0) & (w[1] >= 0) & (w[2] >= 0) & (w[3] >= 0) & (w[0] <= 1) & (w[1] <= 1) &
                            (w[2] <= 1) & (w[3] <= 1);
        if (inside) {
          total += w[0] + w[1] + w[2] + w[3];
          found = true;
          break;
        }
      }
      missed += !found;
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
  state.counters["records/point"] =
      static_cast<double>(evaluations) / static_cast<double>(box.points.size() * state.iterations());
  state.counters["missed"] = static_cast<double>(missed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LocateAndWeigh<0>)->Name("BM_LocateAndWeigh")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LocateAndWeigh<2>)->Name("BM_LocateAndWeighAhead")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordStream(benchmark::State& state) {
  Box& box = TheBox();
  if (box.mesh.subTetLists.size() != box.elements.size()) FillSubTetLists(box.elements, box.mesh);
  std::size_t records = 0;
  for (auto _ : state) {
    // Four sums, so that the adds keep up with memory instead of queueing
    // on one chain.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (std::size_t e = 0; e < box.mesh.subTetLists.size(); ++e)
      for (const TE4SubStruct& r : box.mesh.subTetLists[e]) {
        const double* d = &r.faceNormals[0][0];
        for (int i = 0; i < 20; i += 4) {
          s0 += d[i];
          s1 += d[i + 1];
          s2 += d[i + 2];
          s3 += d[i + 3];
        }
        ++records;
      }
    benchmark::DoNotOptimize((s0 + s1) + (s2 + s3));
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["GB/s"] = benchmark::Counter(192.0 * static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
