// One output step of the surface results in HDF5, 10^5 elements, written to
// a file in a scratch directory (the page cache) at deflate level 0:
// BM_SurfaceH5Frame is the writer as built (open, the time, eleven series
// with the "Material" strings, close), BM_SurfaceH5Numbers the ten number
// series alone through the same layer (what the strings cost is the
// difference), BM_PlainFrameWrite the frame's bytes in one stream write
// and flush, the file system's rate in the same run. The figure is bytes per
// second: the stored values of the frame (8 bytes per real, 4 per chassis
// number, each name's characters and its terminator).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/SurfaceRows.h"
#include "core/tests/CoreTestSupport.h"
#include "driver/results/H5Layer.h"
#include "surface/SurfaceH5Results.h"

namespace {

constexpr int kElements = 100000;
constexpr int kFramesPerFile = 16;  // then a fresh file, outside the timing, to bound the disk use

std::vector<tarrow::SurfaceResultRow> Rows() { return bench::SurfaceRows(kElements); }

tarrow::SurfaceH5Mesh Mesh() {
  tarrow::SurfaceH5Mesh m;
  m.nodes.assign(3 * (kElements / 2 + 2), 0.5);
  for (int e = 0; e < kElements; ++e) m.elements.insert(m.elements.end(), {3, e / 2, e / 2 + 1, e / 2 + 2, 0});
  return m;
}

std::int64_t FrameBytes(const std::vector<tarrow::SurfaceResultRow>& rows, bool strings) {
  std::int64_t bytes = static_cast<std::int64_t>(rows.size()) * (9 * 8 + 4);
  if (strings)
    for (const auto& r : rows) bytes += static_cast<std::int64_t>(r.material.size() + 1);
  return bytes;
}

// Frames after the first of a file, the steady state of a run; the file
// starts afresh every kFramesPerFile frames outside the timing. `frame`
// writes one (true: the first of its file).
template <class Frame>
void Frames(benchmark::State& state, std::int64_t bytes, Frame&& frame) {
  coretest::ScratchDir dir;
  int frames = kFramesPerFile;
  for (auto _ : state) {
    if (frames == kFramesPerFile) {
      state.PauseTiming();
      std::filesystem::remove("DURAVA_results.h5");
      frame(true);
      frames = 0;
      state.ResumeTiming();
    }
    frame(false);
    ++frames;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

void BM_SurfaceH5Frame(benchmark::State& state) {
  const std::vector<tarrow::SurfaceResultRow> rows = Rows();
  const tarrow::SurfaceH5Mesh mesh = Mesh();
  std::unique_ptr<tarrow::SurfaceH5Writer> w;
  bool made = false;
  double t = 0.0;
  Frames(state, FrameBytes(rows, true), [&](bool first) {
    if (first) {
      w = std::make_unique<tarrow::SurfaceH5Writer>(tarrow::SurfaceH5Writer::Kind::Serial);
      made = false;
    }
    w->Write("DURAVA_results.h5", made, t += 1.0, rows, first ? &mesh : nullptr, 0, false);
  });
}
BENCHMARK(BM_SurfaceH5Frame)->Unit(benchmark::kMillisecond);

void BM_SurfaceH5Numbers(benchmark::State& state) {
  const std::vector<double> reals(static_cast<std::size_t>(kElements), -3.0);
  const std::vector<int> ints(static_cast<std::size_t>(kElements), 2);
  bool made = false;
  Frames(state, FrameBytes(Rows(), false), [&](bool first) {
    if (first) made = false;
    tarrow::results::H5File f = first ? tarrow::results::H5File::OpenResult("DURAVA_results.h5", made,
                                                                            tarrow::results::H5File::Format::Default)
                                      : tarrow::results::H5File::Open("DURAVA_results.h5");
    for (int q = 0; q < 10; ++q) {
      const std::string name = "/s" + std::to_string(q);
      if (q == 9 && first) f.InitRow(name, ints.data(), kElements, 0);
      else if (q == 9) f.StepRow(name, ints.data(), kElements);
      else if (first) f.InitRow(name, reals.data(), kElements, 0);
      else f.StepRow(name, reals.data(), kElements);
    }
    f.Close();
  });
}
BENCHMARK(BM_SurfaceH5Numbers)->Unit(benchmark::kMillisecond);

void BM_PlainFrameWrite(benchmark::State& state) {
  coretest::ScratchDir dir;
  const std::string frame(static_cast<std::size_t>(FrameBytes(Rows(), true)), 'x');
  std::unique_ptr<std::ofstream> o;
  int frames = kFramesPerFile;
  for (auto _ : state) {
    if (frames == kFramesPerFile) {
      state.PauseTiming();
      o = std::make_unique<std::ofstream>("plain.dat", std::ios::trunc);
      frames = 0;
      state.ResumeTiming();
    }
    o->write(frame.data(), static_cast<std::streamsize>(frame.size()));
    o->flush();
    ++frames;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_PlainFrameWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
