// One result frame of 10^6 nodes on one core: the text value layout into a
// stream, and the fourteen field series into an HDF5 file in the page cache
// at deflate levels 0 and 1.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <streambuf>

#include "core/Globals.h"
#include "driver/ResultValues.h"
#include "driver/ResultWriters.h"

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
