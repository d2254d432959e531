// Shape objects plus the full per-owned-node term set, stored, for each
// element kind on one core, beside a triad (a = b + s c) measured by the same
// program. The mesh rows, type lists and index maps are built beforehand (the
// mesh set-up's work); the timed part is what the geometry adds: building the
// shape object and FillBaseTerms. BM_TableBytes builds the tables once for a
// 10^6-tetrahedron box and reports bytes per owned node against the payload
// m (24 + 120 n_e).
#include <benchmark/benchmark.h>

#include "bench/Triad.h"

#include <vector>

#include "mesh/tests/BaseTermsSupport.h"

namespace {

using namespace basetest;

using tarrow::bench::BM_Triad;
BENCHMARK(BM_Triad)->Unit(benchmark::kMillisecond)->UseRealTime();

double TableBytes(const MeshRecord& m) {
  auto bytes = [](const auto& v) { return static_cast<double>(v.capacity() * sizeof(v[0])); };
  double held = bytes(m.rowBasisIntegrals) + bytes(m.rowMassTerms) + bytes(m.rowGradGradTerms) +
                bytes(m.rowNodeOwners) + bytes(m.rowNodeSlots) + bytes(m.rowElementOwners) +
                bytes(m.rowElementSlots) + bytes(m.rowTermIndex.rowStart) + bytes(m.rowTermIndex.pairStart);
  for (const auto& t : m.rowBasisGradTerms) held += bytes(t);
  return held;
}

// kind = node count; n^3 cells of the box (6 tetrahedra or 2 wedges per cell).
void BM_ShapeAndTerms(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  MeshRecord m;
  FemMatrix f;
  Box(m, kind, n, 0.2);
  OnePart(f, m);
  OwnedRows(m, f.rankNodes[0]);
  BuildShapes(m);
  for (auto _ : state) {
    switch (kind) {
      case 8: m.eightNodeShape = std::make_unique<EightNode>(m.meshNodeCoords, m.hexElements); break;
      case 6: m.sixNodeShape = std::make_unique<SixNode>(m.meshNodeCoords, m.wedgeElements); break;
      case 4: m.fourNodeShape = std::make_unique<FourNode>(m.meshNodeCoords, m.tetElements); break;
      default: m.tenNodeShape = std::make_unique<TenNode>(m.meshNodeCoords, m.tet10Elements); break;
    }
    FillBaseTermTables(f, 0, m);
    benchmark::DoNotOptimize(m.rowGradGradTerms.data());
    benchmark::ClobberMemory();
  }
  const double elements = static_cast<double>(m.volumeElements.size());
  state.counters["elements/s"] = benchmark::Counter(elements * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["stored GB/s"] = benchmark::Counter(TableBytes(m) * static_cast<double>(state.iterations()) / 1e9,
                                                     benchmark::Counter::kIsRate);
  state.counters["elements"] = elements;
}
BENCHMARK(BM_ShapeAndTerms)
    ->Args({4, 24})   // 82,944 tetrahedra
    ->Args({8, 30})   // 27,000 hexahedra
    ->Args({6, 30})   // 54,000 wedges
    ->Args({10, 18})  // 34,992 ten-node tetrahedra
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TableBytes(benchmark::State& state) {
  MeshRecord m;
  FemMatrix f;
  Box(m, 4, 55);  // 998,250 tetrahedra
  OnePart(f, m);
  OwnedRows(m, f.rankNodes[0]);
  BuildShapes(m);
  for (auto _ : state) {
    m.fourNodeShape = std::make_unique<FourNode>(m.meshNodeCoords, m.tetElements);
    FillBaseTermTables(f, 0, m);
    benchmark::DoNotOptimize(m.rowGradGradTerms.data());
  }
  double payload = 0;
  for (const auto& row : m.nodeElements) payload += static_cast<double>(row.size()) * (24 + 120 * 4);
  const double nodes = static_cast<double>(m.nodeElements.size());
  state.counters["elements/s"] = benchmark::Counter(
      static_cast<double>(m.volumeElements.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/node"] = TableBytes(m) / nodes;
  state.counters["payload/node"] = payload / nodes;
  state.counters["held/payload"] = TableBytes(m) / payload;
}
BENCHMARK(BM_TableBytes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
