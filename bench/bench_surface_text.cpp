// The surface text results of 10^4 elements per output step, debug columns
// on, written to a file in a scratch directory: BM_SurfaceTextBlock is the writer as built,
// BM_PlainWrite the same bytes written by one stream write, the rate of the
// file system beneath it in the same run. Bytes per second are the figure.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SurfaceRows.h"
#include "core/tests/CoreTestSupport.h"
#include "surface/SurfaceTextResults.h"

namespace {

constexpr int kElements = 10000;

std::vector<tarrow::SurfaceResultRow> Rows() { return bench::SurfaceRows(kElements); }

void BM_SurfaceTextBlock(benchmark::State& state) {
  coretest::ScratchDir dir;
  const auto rows = Rows();
  tarrow::SurfaceTextResults w;
  w.debug = true;
  w.Start();
  for (auto _ : state) {
    if (!w.Write(1.0, rows, 10, 100).empty()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(std::filesystem::file_size("tarrowSURF_results.dat")));
}
BENCHMARK(BM_SurfaceTextBlock)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& state) {
  coretest::ScratchDir dir;
  const std::string block(static_cast<std::size_t>(kElements) * 16 * 15, 'x');  // one block's size
  std::ofstream o("plain.dat", std::ios::app);
  for (auto _ : state) {
    o.write(block.data(), static_cast<std::streamsize>(block.size()));
    o.flush();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
