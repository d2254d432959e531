// The source sorting and one scheduled mesh motion on the mesh of 998,250
// tetrahedra (55^3 cubes of six) in two bodies, with ten sources of the
// element, flag, file and node kinds, a circuit-driven boundary and the
// charge tracking on, on any number of ranks of one group:
//
//   mpirun -np 1 build/bench/bench_mesh_sources
//   mpirun -np 4 build/bench/bench_mesh_sources
//
// BM_MeshStruct is the reference: the whole mesh set-up, which calls the
// sorting once. BM_SourceSort times the sorting alone (its share of the
// set-up is sort_ms / meshstruct_ms). BM_MeshMotion times ReMeshforMotion
// with unit scales: the element file read again, the set-up, and the O(N)
// scaling and ownership checks; BM_Refill the element-file read alone, so
// that the motion's own O(N) part is motion - set-up - refill.
// BM_ReadThenMeshStruct reads the element table from the file, as a run
// starts, then sets up.
// After the runs rank 0 prints the mean time of each phase of the set-up:
// its first call (which also allocates and first touches every table; the
// BM_MeshStruct mean includes it), its later calls (again_ms, the reference
// for the set-up inside a motion), inside the motion and after the read;
// then the motion's own steps. own_ms is the motion less its refill and set-up.
// row_gap_B is the median distance between the storage of consecutive
// element rows: 32 when they lie back to back; more means every walk over
// the elements misses cache lines (a refill that kept its freshly read rows
// left 224, the reader before it kept its partition cells apart 96).
// nodeBodies_B_per_node is what the compact node-body lists take;
// set_B_per_node what one unordered_set<int> per node takes for the same
// content (counted by its allocator).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <memory>
#include <sstream>
#include <unordered_set>

#include "bench/MpiBench.h"
#include "core/Globals.h"
#include "fem/FemAll.h"
#include "mesh/PhaseClock.h"
#include "mesh/tests/MotionCase.h"
#include "root/ReadNew.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCubes = 55;

std::size_t countedBytes = 0;
template <class T>
struct Counting {
  using value_type = T;
  Counting() = default;
  template <class U>
  Counting(const Counting<U>&) {}
  T* allocate(std::size_t n) {
    countedBytes += n * sizeof(T);
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
    countedBytes -= n * sizeof(T);
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const Counting<U>&) const { return true; }
};

struct Quiet {
  std::ostringstream sink;
  std::ostream* saved = kGCout;
  Quiet() { kGCout = &sink; }
  ~Quiet() { kGCout = saved; }
};

// The case and the mesh as the readers leave them, in a working directory
// holding the element file the motion reads again.
struct Case {
  std::unique_ptr<ReadNew> rn = std::make_unique<ReadNew>();
  fs::path home = fs::current_path();
  fs::path dir;

  Case() {
    ReadNew& r = *rn;
    sourcetest::LoadTwoBodyCube(r, kCubes);
    kFEMComm = WMPI_COMM_WORLD;  // the refill's barrier
    // Ten sources over the two bodies.
    r.sourceKinds = {{{"Analytic", 1.0}},      {{"Analytic", 0.5}},  {{"Analytic", 0.25}}, {{"PIC_Source", 1.0}},
                     {{"Coupled", 1.0}},       {{"RegFile", 0.0}},   {{"ParticlePIC", 1.0}},
                     {{"PIC_Nonlinear", 1.0}}, {{"NodeBased", 2.0}}, {{"NodeBFile", 0.0}}};
    r.sourceTables.assign(r.sourceKinds.size(), {});
    r.sourceBodies.assign(r.sourceKinds.size(), {});
    for (int n = 0; n < 1000; ++n) {
      r.sourceBodies[8].insert(n * 7);
      r.sourceBodies[9].insert(n * 7 + 3);
    }
    r.bodySources = {{1, 1, 3, 5, 6, 9}, {2, 1, 3, 4, 7, 8, 10}};
    r.picSource = r.transportCoupled = r.particlePIC = r.picNonlinear = true;
    r.nodeBasedSource = r.nodeBasedConstant = r.nodeBasedFromFile = true;
    r.ngSpiceTypeBoundaries = {0};
    r.ngSpiceTypePresent = true;
    r.vuzUvorizTracking = true;
    r.meshMotion = true;
    r.meshMotionBoundaries = {1};
    r.meshMotionBoundarySet = {1};
    r.meshMotionRows.assign(1, {1e-6, 1.0, 1.0, 1.0});

    dir = fs::temp_directory_path() / ("td_bench_sources_" + std::to_string(getpid()) + "_" + std::to_string(kMyRank));
    fs::create_directories(dir);
    fs::current_path(dir);
    sourcetest::WriteElementFile(r);
  }
  ~Case() {
    fs::current_path(home);
    fs::remove_all(dir);
  }
};

Case& TheCase() {
  static Case c;
  return c;
}

double msMeshStruct = 0.0;

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Median distance in bytes between the storage of consecutive element rows:
// 32 when the rows of four nodes and a body lie back to back, as the walks
// over the elements want them.
double MedianRowGap(const std::vector<std::vector<int>>& rows) {
  std::vector<long long> gaps;
  gaps.reserve(rows.size());
  for (std::size_t e = 1; e < rows.size(); ++e)
    gaps.push_back(std::llabs(reinterpret_cast<const char*>(rows[e].data()) -
                              reinterpret_cast<const char*>(rows[e - 1].data())));
  if (gaps.empty()) return 0.0;
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
  return static_cast<double>(gaps[gaps.size() / 2]);
}

// Mean phase times of one benchmark, in first-seen order.
struct PhaseMeans {
  std::vector<std::string> order;
  std::map<std::string, double> sum;
  int runs = 0;
  void Add(const tarrow::mesh::PhaseTimes& t) {
    for (const auto& [name, ms] : t) {
      if (!sum.count(name)) order.push_back(name);
      sum[name] += ms;
    }
  }
  double Mean(const std::string& name) const {
    const auto it = sum.find(name);
    return it == sum.end() || runs == 0 ? 0.0 : it->second / runs;
  }
};
PhaseMeans setUpFirst, setUpAgain, setUpInMotion, motionSteps, setUpAfterRead;

void PrintPhases() {
  if (kMyRank != 0 || setUpFirst.runs == 0) return;
  const PhaseMeans* columns[] = {&setUpFirst, &setUpAgain, &setUpInMotion, &setUpAfterRead};
  double total[4] = {};
  std::printf("\nset-up phase        first_ms  again_ms  in_motion_ms  after_read_ms\n");
  for (const auto& name : setUpFirst.order) {
    std::printf("%-18s", name.c_str());
    for (int c = 0; c < 4; ++c) {
      std::printf(" %*.1f", c == 0 ? 9 : c == 1 ? 9 : c == 2 ? 13 : 14, columns[c]->Mean(name));
      total[c] += columns[c]->Mean(name);
    }
    std::printf("\n");
  }
  std::printf("%-18s %9.1f %9.1f %13.1f %14.1f\n", "total", total[0], total[1], total[2], total[3]);
  std::printf("\nmotion step        ms\n");
  for (const auto& name : motionSteps.order) std::printf("%-18s %9.1f\n", name.c_str(), motionSteps.Mean(name));
}

void BM_MeshStruct(benchmark::State& state) {
  Quiet quiet;
  ReadNew& rn = *TheCase().rn;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rn.MeshStruct(false);
    WMPI_Barrier(WMPI_COMM_WORLD);
    msMeshStruct = MsSince(t0);
    // The first call also allocates and first touches every table.
    PhaseMeans& into = setUpFirst.runs == 0 ? setUpFirst : setUpAgain;
    into.Add(tarrow::mesh::LastSetUpPhases());
    ++into.runs;
  }
  if (rn.callFileError) state.SkipWithError(quiet.sink.str().c_str());
  state.counters["tets"] = static_cast<double>(rn.volumeElements.size());
  state.counters["row_gap_B"] = MedianRowGap(rn.volumeElements);
}

void BM_SourceSort(benchmark::State& state) {
  Quiet quiet;
  ReadNew& rn = *TheCase().rn;
  double ms = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rn.SourceSort();
    WMPI_Barrier(WMPI_COMM_WORLD);
    ms = MsSince(t0);
  }
  if (rn.callFileError) state.SkipWithError(quiet.sink.str().c_str());
  const double nodes = static_cast<double>(rn.meshNodeCoords.size());
  state.counters["share_of_meshstruct"] = msMeshStruct > 0 ? ms / msMeshStruct : 0.0;
  state.counters["nodeBodies_B_per_node"] = static_cast<double>(rn.nodeBodies.Bytes()) / nodes;
  // The same content as one hash set per node.
  countedBytes = 0;
  {
    std::vector<std::unordered_set<int, std::hash<int>, std::equal_to<int>, Counting<int>>> sets(rn.meshNodeCoords.size());
    for (const auto& row : rn.volumeElements)
      for (std::size_t p = 0; p + 1 < row.size(); ++p) sets[static_cast<std::size_t>(row[p])].insert(row.back());
    state.counters["set_B_per_node"] =
        (static_cast<double>(countedBytes) + static_cast<double>(sets.capacity() * sizeof(sets[0]))) / nodes;
  }
}

void BM_MeshMotion(benchmark::State& state) {
  Quiet quiet;
  ReadNew& rn = *TheCase().rn;
  for (auto _ : state) {
    rn.meshMotionIndex = 0;
    rn.ReMeshforMotion();
    WMPI_Barrier(WMPI_COMM_WORLD);
    setUpInMotion.Add(tarrow::mesh::LastSetUpPhases());
    motionSteps.Add(tarrow::mesh::LastMotionPhases());
    ++setUpInMotion.runs;
    ++motionSteps.runs;
  }
  if (!rn.meshMotionFailure.empty()) state.SkipWithError(rn.meshMotionFailure.c_str());
  // What the motion adds to one refill and one set-up.
  state.counters["set_up_ms"] = motionSteps.Mean("set_up");
  state.counters["refill_ms"] = motionSteps.Mean("refill");
  state.counters["row_gap_B"] = MedianRowGap(rn.volumeElements);
  state.counters["own_ms"] = [] {
    double own = 0.0;
    for (const auto& name : motionSteps.order)
      if (name != "set_up" && name != "refill") own += motionSteps.Mean(name);
    return own;
  }();
}

// The motion's first step alone: the element file read back and compared.
void BM_Refill(benchmark::State& state) {
  Quiet quiet;
  ReadNew& rn = *TheCase().rn;
  for (auto _ : state) {
    rn.ReFillElements();
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  if (rn.callFileError) state.SkipWithError(quiet.sink.str().c_str());
}

// The set-up on the table as the element reader leaves it, as at the start
// of a run: the reader's layout of the rows is what every later walk over
// the elements sees.
void BM_ReadThenMeshStruct(benchmark::State& state) {
  Quiet quiet;
  ReadNew& rn = *TheCase().rn;
  double read = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    rn.volumeElements.clear();
    rn.partitionTets.clear();
    rn.partitionTetElement.clear();
    rn.FillElements();
    read += MsSince(t0);
    rn.MeshStruct(false);
    WMPI_Barrier(WMPI_COMM_WORLD);
    setUpAfterRead.Add(tarrow::mesh::LastSetUpPhases());
    ++setUpAfterRead.runs;
  }
  if (rn.callFileError) state.SkipWithError(quiet.sink.str().c_str());
  state.counters["read_ms"] = read / static_cast<double>(state.iterations());
  state.counters["row_gap_B"] = MedianRowGap(rn.volumeElements);
}

}  // namespace

BENCHMARK(BM_MeshStruct)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SourceSort)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Refill)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MeshMotion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadThenMeshStruct)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  const int rc = tarrow::bench::RunMpiBenchmarks(argc, argv, [] { TheCase(); }, reporter);
  PrintPhases();
  return rc;
}
