// Mesh model on generated tetrahedral meshes of about 1e5 and 1e6 nodes: the
// mesh-file parse rate, the matrix structure for one and three values per
// node, the element index tables, and their memory.
//
//   mpirun -np 1 build/bench/bench_mesh
//   mpirun -np 4 build/bench/bench_mesh --benchmark_filter=MatrixStruct  (slabs per rank)
//
// Meshes: the unit cube cut into 6 n^3 tetrahedra, naturally numbered unless
// "shuffled". Counters: ns_per_element (MatrixStruct per volume element of the mesh),
// pattern_B_per_entry (both directions), B_per_record (index tables),
// peak_RSS_B_per_node (whole process, mesh generation included).

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/MpiBench.h"
#include "bench/ProcessMemory.h"
#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "mesh/MatrixStructure.h"
#include "mesh/tests/TetMeshes.h"
#include "root/ReadNew.h"

namespace {

namespace fs = std::filesystem;
using meshtest::TetMesh;

// Cubes per axis: 47^3 and 100^3 nodes.
int CubesFor(int nodesOrder) { return nodesOrder == 5 ? 46 : 99; }

// Natural numbering and order, or node numbers and elements shuffled (the
// worst case for memory locality).
const TetMesh& Mesh(int nodesOrder, bool shuffled = false) {
  static std::map<std::pair<int, bool>, std::unique_ptr<TetMesh>> cache;
  auto& m = cache[{nodesOrder, shuffled}];
  if (!m) m = std::make_unique<TetMesh>(meshtest::CubeGrid(CubesFor(nodesOrder), shuffled ? 11 : 0));
  return *m;
}

// The mesh files of a generated mesh, written once into a scratch directory.
struct MeshDirectory {
  fs::path dir;
  std::uintmax_t bytes = 0;
  explicit MeshDirectory(const TetMesh& m) {
    dir = fs::temp_directory_path() / ("td_bench_mesh_" + std::to_string(m.nodeCount) + "_" + std::to_string(kMyRank));
    fs::create_directories(dir);
    FILE* f = std::fopen((dir / "durava.pts").c_str(), "w");
    for (int v = 0; v < m.nodeCount; ++v) {
      const auto& p = m.coords[static_cast<std::size_t>(v)];
      std::fprintf(f, "%d -1 %.6e %.6e %.6e\n", v + 1, p[0], p[1], p[2]);
    }
    std::fclose(f);
    f = std::fopen((dir / "durava.elmt").c_str(), "w");
    for (std::size_t e = 0; e < m.elements.size(); ++e) {
      const auto& t = m.elements[e];
      std::fprintf(f, "%zu %d 504 %d %d %d %d\n", e + 1, t[4] + 1, t[0] + 1, t[1] + 1, t[2] + 1, t[3] + 1);
    }
    std::fclose(f);
    f = std::fopen((dir / "durava.bnd").c_str(), "w");
    int id = 0;
    for (const auto& t : m.elements)  // faces of the bottom plane z = 0
      if (m.coords[static_cast<std::size_t>(t[0])][2] == 0 && m.coords[static_cast<std::size_t>(t[1])][2] == 0 &&
          m.coords[static_cast<std::size_t>(t[2])][2] == 0)
        std::fprintf(f, "%d 1 1 0 303 %d %d %d\n", ++id, t[0] + 1, t[1] + 1, t[2] + 1);
    std::fclose(f);
    for (const char* name : {"durava.pts", "durava.elmt", "durava.bnd"}) bytes += fs::file_size(dir / name);
  }
  ~MeshDirectory() { fs::remove_all(dir); }
};

void BM_ParseMesh(benchmark::State& state) {
  const TetMesh& m = Mesh(static_cast<int>(state.range(0)));
  MeshDirectory files(m);
  const fs::path home = fs::current_path();
  fs::current_path(files.dir);
  kFEMComm = WMPI_COMM_WORLD;
  std::ostringstream quiet;
  std::ostream* log = kGCout;
  kGCout = &quiet;
  for (auto _ : state) {
    state.PauseTiming();
    auto rn = std::make_unique<ReadNew>();
    state.ResumeTiming();
    rn->FillNodes();
    rn->FillElements();
    rn->FillBoundary();
    benchmark::DoNotOptimize(rn->volumeElements.data());
    state.PauseTiming();
    if (rn->callFileError) state.SkipWithError("the generated mesh did not read");
    rn.reset();
    state.ResumeTiming();
  }
  kGCout = log;
  fs::current_path(home);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files.bytes));
  state.counters["nodes"] = m.nodeCount;
}

// Nodes dealt to the ranks in slabs; this rank builds its own part.
void SetUpGroup(FemMatrix& fm, const TetMesh& m) {
  const std::vector<int> owner = meshtest::DealNodes(m, kWorldSize, meshtest::Deal::Slabs);
  fm.rankCount = kWorldSize;
  fm.nodeCount = m.nodeCount;
  fm.ownerRank = owner;
  fm.rankNodes.assign(static_cast<std::size_t>(kWorldSize), {});
  for (int v = 0; v < m.nodeCount; ++v) {
    fm.rankNodes[static_cast<std::size_t>(owner[static_cast<std::size_t>(v)])].push_back(v);
  }
  fm.layouts.assign(5, init_parvector{});
}

void BM_MatrixStruct(benchmark::State& state) {
  const TetMesh& m = Mesh(static_cast<int>(state.range(0)), state.range(2) != 0);
  const int c = static_cast<int>(state.range(1));
  FemMatrix fm;
  SetUpGroup(fm, m);
  for (auto _ : state) {
    tarrow::mesh::BuildMatrixStructure(fm, m.elements, m.nodeCount, c, kMyRank);
    benchmark::ClobberMemory();
  }
  const auto L = static_cast<std::size_t>(c - 1);
  const double entries = static_cast<double>(fm.columnSlots[L].entryCount());
  state.counters["ns_per_element"] = benchmark::Counter(
      static_cast<double>(m.elements.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["pattern_B_per_entry"] =
      static_cast<double>(fm.columnSlots[L].bytes() + fm.slotColumns[L].bytes()) / entries;
  state.counters["entries"] = entries;
  state.counters["peak_RSS_B_per_node"] = tarrow::bench::PeakResidentBytes() / m.nodeCount;
}

void BM_IndexTables(benchmark::State& state) {
  const TetMesh& m = Mesh(static_cast<int>(state.range(0)));
  auto rn = std::make_unique<ReadNew>();
  SetUpGroup(*rn, m);
  rn->volumeElements = m.elements;
  // This rank owns the elements of its nodes' slab, each in its own slot.
  const auto& own = rn->rankNodes[static_cast<std::size_t>(kMyRank)];
  std::vector<int> position(static_cast<std::size_t>(m.nodeCount), -1);
  for (std::size_t k = 0; k < own.size(); ++k) position[static_cast<std::size_t>(own[k])] = static_cast<int>(k);
  rn->nodeElements.assign(own.size(), {});
  auto& layout = rn->layouts[4];
  layout.slotMaps.assign(static_cast<std::size_t>(kWorldSize), {});
  for (std::size_t e = 0; e < m.elements.size(); ++e) {
    const auto& t = m.elements[e];
    const int owner = rn->ownerRank[static_cast<std::size_t>(t[0])];
    rn->elementOwnerRank[static_cast<int>(e)] = owner;
    auto& slots = layout.slotMaps[static_cast<std::size_t>(owner)];
    slots[e] = slots.size();
    for (int s = 0; s < 4; ++s)
      if (const int k = position[static_cast<std::size_t>(t[static_cast<std::size_t>(s)])]; k >= 0)
        rn->nodeElements[static_cast<std::size_t>(k)].push_back(static_cast<int>(e));
  }
  for (auto _ : state) {
    rn->PrecomputeElementIndices();
    rn->PrecomputeElementNodeIndices();
    benchmark::ClobberMemory();
  }
  const auto& a = rn->elementIndexTable[0];
  const auto& b = rn->elementNodeIndexTable[0];
  state.counters["B_per_record_6"] = static_cast<double>(a.capacity() * sizeof(a[0])) / static_cast<double>(a.size());
  state.counters["B_per_record_8"] = static_cast<double>(b.capacity() * sizeof(b[0])) / static_cast<double>(b.size());
  state.counters["records"] = static_cast<double>(a.size() + b.size());
  state.counters["peak_RSS_B_per_node"] = tarrow::bench::PeakResidentBytes() / m.nodeCount;
}

}  // namespace

BENCHMARK(BM_ParseMesh)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MatrixStruct)
    ->ArgsProduct({{5, 6}, {1, 3}, {0, 1}})
    ->ArgNames({"log10_nodes", "c", "shuffled"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_IndexTables)->Arg(5)->Arg(6)->ArgName("log10_nodes")->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {}, reporter);
}
