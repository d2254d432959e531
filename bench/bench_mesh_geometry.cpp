// Shape objects plus the full per-owned-node term set, stored, for each
// element kind on one core, beside a triad (a = b + s c) measured by the same
// program. The mesh rows, type lists and index maps are built beforehand (the
// mesh set-up's work); the timed part is what the geometry adds: renewing the
// shape object and FillBaseTerms, on a set-up again and on a first set-up. BM_TableBytes builds the tables once for a
// 10^6-tetrahedron box and reports bytes per owned node against the payload
// m (32 + 48 n_e): the tetrahedra's gradient products are formed by their
// readers, not stored.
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
  double held = bytes(m.rowBasisIntegrals) + bytes(m.rowMassTerms) + m.rowGradGradTerms.HeldBytes() +
                bytes(m.rowNodeOwners) + bytes(m.rowNodeSlots) + bytes(m.rowElementOwners) +
                bytes(m.rowElementSlots) + bytes(m.rowTermIndex.rowStart) + bytes(m.rowTermIndex.pairStart);
  for (const auto& t : m.rowBasisGradTerms) held += bytes(t);
  return held;
}

// The shape object of `kind` renewed as the mesh set-up renews it.
void RenewKind(MeshRecord& m, int kind) {
  switch (kind) {
    case 8: RenewShape(m.eightNodeShape, m.meshNodeCoords, m.hexElements); break;
    case 6: RenewShape(m.sixNodeShape, m.meshNodeCoords, m.wedgeElements); break;
    case 4: RenewShape(m.fourNodeShape, m.meshNodeCoords, m.tetElements); break;
    default: RenewShape(m.tenNodeShape, m.meshNodeCoords, m.tet10Elements); break;
  }
}

// What a first set-up starts from: no shape object and no row tables.
void Forget(MeshRecord& m) {
  m.eightNodeShape.reset();
  m.sixNodeShape.reset();
  m.fourNodeShape.reset();
  m.tenNodeShape.reset();
  m.rowTermIndex = {};
  m.rowBasisIntegrals = {};
  m.rowMassTerms = {};
  for (auto& t : m.rowBasisGradTerms) t = {};
  m.rowGradGradTerms = {};
  m.rowNodeOwners = {};
  m.rowNodeSlots = {};
  m.rowElementOwners = {};
  m.rowElementSlots = {};
}

// kind = node count; n^3 cells of the box (6 tetrahedra or 2 wedges per cell).
// first = 0: the set-up again on the same mesh (a mesh motion), which renews
// the shape object and the tables in their storage; first = 1: a first
// set-up, whose storage is all fresh (faulted in while it is filled).
void BM_ShapeAndTerms(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const bool first = state.range(2) != 0;
  MeshRecord m;
  FemMatrix f;
  Box(m, kind, n, 0.2);
  OnePart(f, m);
  OwnedRows(m, f.rankNodes[0]);
  BuildShapes(m);
  FillBaseTermTables(f, 0, m);
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      Forget(m);
      state.ResumeTiming();
    }
    RenewKind(m, kind);
    FillBaseTermTables(f, 0, m);
    benchmark::DoNotOptimize(m.rowGradGradTerms.pairCode.data());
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
    ->ArgNames({"kind", "n", "first"})
    ->ArgsProduct({{4}, {24}, {0, 1}})   // 82,944 tetrahedra
    ->ArgsProduct({{8}, {30}, {0, 1}})   // 27,000 hexahedra
    ->ArgsProduct({{6}, {30}, {0, 1}})   // 54,000 wedges
    ->ArgsProduct({{10}, {18}, {0, 1}})  // 34,992 ten-node tetrahedra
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
    benchmark::DoNotOptimize(m.rowGradGradTerms.pairCode.data());
  }
  double payload = 0;
  for (const auto& row : m.nodeElements) payload += static_cast<double>(row.size()) * (32 + 48 * 4);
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
