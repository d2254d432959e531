// The mesh set-up (MeshStruct without the mesh readers) on generated
// tetrahedral meshes of about 1.3e5 and 1e6 tetrahedra, on any number of
// ranks of one group:
//
//   mpirun -np 1 build/bench/bench_mesh_setup
//   mpirun -np 4 build/bench/bench_mesh_setup
//
// BM_Partitioner times the partitioner alone (4 parts, every rank);
// BM_MeshStruct times the whole set-up; ns_per_element is per tetrahedron of
// the mesh, so the two sizes compare directly. BM_SetUpSteps runs the same
// steps one by one and reports the seconds of each (on rank 0, after a
// barrier), the partitioner's own call apart from the rest of its step, and
// what each step added to the resident memory in its first pass
// (..._kept_B_per_node; memory freed by earlier benchmarks may be reused).
// peak_RSS_B_per_node is the process's peak, mesh generation included;
// setup_RSS_B_per_node what the set-up added to the peak after generation.

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/MpiBench.h"
#include "bench/ProcessMemory.h"
#include "core/Globals.h"
#include "fem/FemAll.h"
#include "mesh/MeshSetUp.h"
#include "mesh/tests/TetMeshes.h"
#include "platform/partition/MeshPartition.h"
#include "root/ReadNew.h"

namespace {

using meshtest::TetMesh;
using Clock = std::chrono::steady_clock;

// 6 n^3 tetrahedra: n = 28 gives 131,712, n = 55 gives 998,250.
const TetMesh& Mesh(int n) {
  static std::map<int, std::unique_ptr<TetMesh>> cache;
  auto& m = cache[n];
  if (!m) m = std::make_unique<TetMesh>(meshtest::CubeGrid(n));
  return *m;
}

double partitionerSeconds = 0.0;
tarrow::platform::MeshPartition TimedPartitioner(const std::vector<int>& cells, int perCell, int nodes, int parts) {
  const auto t0 = Clock::now();
  auto p = tarrow::platform::PartitionMeshNodal(cells, perCell, nodes, parts);
  partitionerSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
  return p;
}

// A root object holding the mesh as the readers leave it: the tetrahedra,
// each its own partition tetrahedron, and the outer surface as triangles.
std::unique_ptr<ReadNew> Loaded(const TetMesh& m) {
  auto rn = std::make_unique<ReadNew>();
  rn->comm = WMPI_COMM_WORLD;
  rn->rankCount = kWorldSize;
  rn->meshNodeCoords = m.coords;
  rn->volumeElements = m.elements;
  rn->partitionTets = m.elements;
  rn->partitionTetElement.reserve(m.elements.size());
  for (std::size_t e = 0; e < m.elements.size(); ++e) rn->partitionTetElement[static_cast<int>(e)] = static_cast<int>(e);
  const int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  for (const auto& t : m.elements)
    for (const auto& f : faces)
      for (int axis = 0; axis < 3; ++axis)
        for (double side : {0.0, 1.0}) {
          bool on = true;
          for (int k : f) on = on && m.coords[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])][static_cast<std::size_t>(axis)] == side;
          if (!on) continue;
          const int b = axis * 2 + (side > 0 ? 1 : 0);
          rn->boundaryElements.push_back({t[static_cast<std::size_t>(f[0])], t[static_cast<std::size_t>(f[1])], t[static_cast<std::size_t>(f[2])], b});
          for (int k : f) rn->meshBoundaryNodes.insert(t[static_cast<std::size_t>(k)]);
        }
  rn->maxBodyIndex = 1;
  rn->maxBoundaryIndex = 5;
  rn->bodySources = {{0, 1}, {0, 1}};
  rn->boundaryKinds.assign(6, BoundaryKind{{"Potential", 0.0}});
  rn->meshPartitioner = TimedPartitioner;
  return rn;
}

struct Quiet {
  std::ostringstream sink;
  std::ostream* saved = kGCout;
  Quiet() { kGCout = &sink; }
  ~Quiet() { kGCout = saved; }
};

// The partitioner alone, 4 parts, on the mesh's tetrahedra: its time and
// what it adds to the peak (run first, so that nothing before set the peak).
void BM_Partitioner(benchmark::State& state) {
  const TetMesh& m = Mesh(static_cast<int>(state.range(0)));
  std::vector<int> cells;
  cells.reserve(4 * m.elements.size());
  for (const auto& t : m.elements) cells.insert(cells.end(), t.begin(), t.begin() + 4);
  const double before = tarrow::bench::PeakResidentBytes();
  for (auto _ : state) {
    auto p = tarrow::platform::PartitionMeshNodal(cells, 4, m.nodeCount, 4);
    if (!p.ok) state.SkipWithError(p.error.c_str());
    benchmark::DoNotOptimize(p.nodeParts.data());
  }
  state.counters["tets"] = static_cast<double>(m.elements.size());
  state.counters["peak_added_MB"] = (tarrow::bench::PeakResidentBytes() - before) / 1e6;
}

void BM_MeshStruct(benchmark::State& state) {
  const TetMesh& m = Mesh(static_cast<int>(state.range(0)));
  Quiet quiet;
  auto rn = Loaded(m);
  const double before = tarrow::bench::PeakResidentBytes();
  partitionerSeconds = 0.0;
  for (auto _ : state) {
    rn->MeshStruct(false);
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  if (rn->callFileError) state.SkipWithError(quiet.sink.str().c_str());
  const double elements = static_cast<double>(m.elements.size());
  state.counters["tets"] = elements;
  state.counters["ns_per_element"] =
      benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["partitioner_s"] = partitionerSeconds / static_cast<double>(state.iterations());
  state.counters["peak_RSS_B_per_node"] = tarrow::bench::PeakResidentBytes() / m.nodeCount;
  state.counters["setup_RSS_B_per_node"] = (tarrow::bench::PeakResidentBytes() - before) / m.nodeCount;
}

// The steps of MeshStruct in its order, each timed on its own.
void BM_SetUpSteps(benchmark::State& state) {
  namespace s = tarrow::mesh;
  const TetMesh& m = Mesh(static_cast<int>(state.range(0)));
  Quiet quiet;
  auto rn = Loaded(m);
  std::vector<std::pair<const char*, double>> seconds;
  std::vector<double> kept;  // what each step of the first pass added to the resident memory
  auto step = [&](std::size_t i, const char* name, auto&& f) {
    WMPI_Barrier(WMPI_COMM_WORLD);
    const double resident = tarrow::bench::ResidentBytes();
    const auto t0 = Clock::now();
    f();
    WMPI_Barrier(WMPI_COMM_WORLD);
    if (seconds.size() <= i) {
      seconds.emplace_back(name, 0.0);
      kept.push_back(tarrow::bench::ResidentBytes() - resident);
    }
    seconds[i].second += std::chrono::duration<double>(Clock::now() - t0).count();
  };
  partitionerSeconds = 0.0;
  for (auto _ : state) {
    s::SetUpContext ctx;
    ctx.member = true;
    ctx.me = kMyRank;
    std::size_t i = 0;
    step(i++, "partition_s", [&] { s::PartitionMesh(*rn, ctx); });
    step(i++, "node_walk_s", [&] { s::OwnedNodeWalk(*rn, ctx); });
    step(i++, "node_layouts_s", [&] { s::ResetLayouts(*rn, ctx); });
    step(i++, "row_length_last_element_s", [&] {
      s::LastElements(*rn);
      s::MeanRowLength(*rn, ctx);
    });
    step(i++, "boundary_s", [&] { s::BoundarySetUp(*rn, false); });
    step(i++, "element_layout_s", [&] { s::BuildElementLayout(*rn, ctx); });
    step(i++, "index_tables_s", [&] {
      rn->PrecomputeElementIndices();
      rn->PrecomputeElementNodeIndices();
      rn->SourceSort();
    });
    step(i++, "interior_spacing_s", [&] { s::InteriorMinSpacing(*rn, ctx); });
    step(i++, "type_lists_shapes_s", [&] {
      s::ElementTypeLists(*rn);
      s::BuildShapes(*rn);
    });
    step(i++, "volumes_s", [&] {
      s::ElementVolumes(*rn);
      s::NodePatchVolumes(*rn, ctx);
    });
    step(i++, "base_terms_s", [&] { rn->FillBaseTerms(); });
    step(i++, "node_constraints_s", [&] { rn->NodeCst(); });
  }
  const auto n = static_cast<double>(state.iterations());
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    state.counters[seconds[i].first] = seconds[i].second / n;
    std::string memory = seconds[i].first;
    memory.replace(memory.size() - 1, 1, "kept_B_per_node");
    state.counters[memory] = kept[i] / m.nodeCount;
  }
  state.counters["partitioner_s"] = partitionerSeconds / n;
  state.counters["tets"] = static_cast<double>(m.elements.size());
}

}  // namespace

BENCHMARK(BM_Partitioner)->Arg(55)->ArgName("cubes")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MeshStruct)->Arg(28)->Arg(55)->ArgName("cubes")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetUpSteps)->Arg(28)->Arg(55)->ArgName("cubes")->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {}, reporter);
}
