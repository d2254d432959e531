// One result frame of 10^6 nodes on one core: the text value layout into a
// stream, and the fourteen field series into an HDF5 file in the page cache
// at deflate levels 0 and 1; the particle model's sheath and drag frames.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "core/Globals.h"
#include "driver/ResultValues.h"
#include "driver/ResultWriters.h"
#include "plasma/PicResults.h"

namespace {

using namespace tarrow::driver;

constexpr std::size_t kNodes = 1000000;

struct Frame {
  std::vector<std::array<double, 3>> coords;
  std::vector<NodeVector> v{10};
  ResultSource s;
  Frame() {
    coords.resize(kNodes);
    for (auto& x : v) x.fullValues.resize(kNodes);
    for (std::size_t j = 0; j < kNodes; ++j) {
      const double t = static_cast<double>(j);
      coords[j] = {t * 1e-3, std::sin(t), -std::cos(t) * 1e5};
      for (std::size_t i = 0; i < v.size(); ++i) v[i].fullValues[j] = std::sin(t + static_cast<double>(i)) * 1e3;
    }
    s.coords = &coords;
    s.potential = &v[0];
    for (int i = 0; i < 3; ++i) {
      s.eField[i] = &v[1 + i];
      s.bField[i] = &v[4 + i];
    }
    s.sigma = &v[7];
    s.arcMarker = &v[8];
    s.laplacian = &v[9];
    s.time = 1e-6;
    s.dt = 1e-6;
  }
};

Frame& Shared() {
  static Frame f;
  return f;
}

// Counts what is written and drops it.
struct CountingBuf : std::streambuf {
  std::int64_t bytes = 0;
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += n;
    return n;
  }
  int_type overflow(int_type c) override {
    ++bytes;
    return c;
  }
};

void BM_TextFrame(benchmark::State& state) {
  Frame& f = Shared();
  kElmerOut = state.range(0) != 0;
  CountingBuf sink;
  std::ostream out(&sink);
  TextFiles files{{&out, "sink"}, {}, {}, {}, {}};
  for (auto _ : state) {
    ResultRecord r;
    PrintResults(r, f.s, files);
  }
  state.SetBytesProcessed(sink.bytes);
  kElmerOut = false;
}
BENCHMARK(BM_TextFrame)->Arg(0)->Arg(1)->ArgName("elmer")->Unit(benchmark::kMillisecond);

void BM_FieldSeriesHdf5(benchmark::State& state) {
  Frame& f = Shared();
  f.s.deflate = static_cast<int>(state.range(0));
  const std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  ResultRecord r;
  r.resultDir = (dir / ("td_bench_writers_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(r.resultDir);
  PrintPreResultsHDF5(r, ResultSource{});  // makes the file
  for (auto _ : state) PrintResultsHDF5(r, f.s);
  if (r.writersFailed) state.SkipWithError(r.writerFailure.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kNodes) *
                          (13 * 8 + 4));
  std::filesystem::remove_all(r.resultDir);
}
BENCHMARK(BM_FieldSeriesHdf5)->Arg(0)->Arg(1)->ArgName("deflate")->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

// The particle model's sheath-surface frame (eleven node values) and drag
// frame (10^6 triangles, three species columns of three) as text files, and
// the eleven sheath series into the shared HDF5 file at deflate 0.
namespace {

struct PicFrame {
  std::array<std::vector<double>, 11> sheath;
  std::vector<char> on;
  std::vector<std::array<int, 3>> triangles;
  std::vector<std::array<std::vector<double>, 3>> drag;
  std::vector<std::vector<int>> none;
  bool made = false;
  tarrow::PicResultView v;
  explicit PicFrame(const std::string& dir) {
    Frame& f = Shared();
    for (std::size_t k = 0; k < 11; ++k) sheath[k] = f.v[k % f.v.size()].fullValues;
    on.assign(kNodes, 1);
    triangles.resize(kNodes);
    for (std::size_t e = 0; e < kNodes; ++e) triangles[e] = {static_cast<int>(e), static_cast<int>((e + 1) % kNodes), static_cast<int>((e + 7) % kNodes)};
    drag.resize(3);
    for (std::size_t k = 0; k < 3; ++k)
      for (std::size_t c = 0; c < 3; ++c) drag[k][c] = f.v[3 * k + c].fullValues;
    v.species = 2;
    v.time = 1e-6;
    v.resultDir = dir;
    v.hdf5FileMade = &made;
    v.coords = &f.coords;
    v.volumeElements = &none;
    v.boundaryElements = &none;
    for (std::size_t k = 0; k < 11; ++k) v.sheath[k].whole = &sheath[k];
    v.sheathNode = on;
    v.dragTriangles = &triangles;
    v.dragTally = &drag;
  }
};

std::string ScratchDir(const char* what) {
  const std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  const std::string d = (dir / (std::string("td_bench_pic_") + what + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

// kind 0: sheath, 1: drag; ElmerPost frames or plain tables.
void BM_PicText(benchmark::State& state) {
  const bool drag = state.range(0) != 0, elmer = state.range(1) != 0;
  const std::string dir = ScratchDir("text");
  PicFrame p(dir);
  p.v.elmerOut = elmer;
  tarrow::PicResults w;
  tarrow::PicResultSwitches on;
  on.sheath = !drag;
  on.drag = drag;
  std::ostringstream log;
  w.SetUp(on, p.v, 0, 0, log, true);
  const std::string file = dir + (drag ? "/picDRAG_results.dat" : "/sheathSURFACE_results.dat");
  const auto before = std::filesystem::file_size(file);
  for (auto _ : state) drag ? w.PrintDrag(p.v) : w.WriteSurfaceResults(p.v);
  if (w.failed()) state.SkipWithError(w.failure().c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(std::filesystem::file_size(file) - before));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PicText)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"drag", "elmer"})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PicSheathHdf5(benchmark::State& state) {
  const std::string dir = ScratchDir("h5");
  PicFrame p(dir);
  tarrow::PicResults w;
  for (auto _ : state) w.WriteSurfaceResultsHDF5(p.v, false);
  if (w.failed()) state.SkipWithError(w.failure().c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kNodes) * 11 * 8);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PicSheathHdf5)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
namespace {
void BM_GatherOnly(benchmark::State& state) {
  Frame& f = Shared();
  FieldRows rows;
  for (auto _ : state) {
    GatherField(f.s, Columns::Serial(kNodes), rows);
    benchmark::DoNotOptimize(rows.real[0].data());
  }
}
BENCHMARK(BM_GatherOnly)->Unit(benchmark::kMillisecond);
}
