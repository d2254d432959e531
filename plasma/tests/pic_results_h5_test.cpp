// The particle result writers' HDF5 groups, read back with h5dump: names,
// types, chunks, filters and extents of the shared and the per-rank file,
// the owner of "/Times/FDTime", the drag elements, a rank without drag
// triangles, and a shared file that turned into a directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "driver/results/H5Layer.h"
#include "plasma/PicResults.h"
#include "plasma/tests/PicResultsFixture.h"

extern char** environ;

namespace tarrow {
namespace {

using testing::FreshDir;
using testing::PicResultsFixture;
using testing::Slurp;

// h5dump's output for `args`, run from an argument vector.
std::string H5Dump(std::vector<std::string> args) {
  const std::string out = "h5dump.out";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  args.insert(args.begin(), "h5dump");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "h5dump", &fa, nullptr, argv.data(), environ) != 0) return "";
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  waitpid(pid, &status, 0);
  return Slurp(out);
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(PicResultsH5, SharedFileGroupsAfterAppends) {
  for (int deflate : {0, 6}) {
    SCOPED_TRACE(deflate);
    const std::string dir = FreshDir("h5shared" + std::to_string(deflate));
    PicResultsFixture fx(2, dir);
    fx.v.deflate = deflate;
    PicResults w;
    const int k = 2;  // appends
    for (int i = 0; i <= k; ++i) {
      fx.v.time = 1e-6 * (i + 1);
      w.PrintFluxHDF5(fx.v, false);
      w.PrintDragHDF5(fx.v, false);
      w.WriteSurfaceResultsHDF5(fx.v, false);
      w.WriteCycleResultsHDF5(fx.v, false);
    }
    ASSERT_FALSE(w.failed()) << w.failure();
    const std::string file = dir + "/DURAVA_results.h5";
    const std::string p = H5Dump({"-p", "-H", file});
    const std::string level = "COMPRESSION DEFLATE { LEVEL " + std::to_string(deflate) + " }";
    for (const char* name : {"epx0", "radius0", "plasmav", "Flux0", "Flux2", "DCoeff2_y", "Density", "Potential"})
      EXPECT_TRUE(Has(p, std::string("DATASET \"") + name + "\"")) << name;
    EXPECT_TRUE(Has(p, "GROUP \"Cycle2\""));
    EXPECT_FALSE(Has(p, "GROUP \"Cycle3\""));
    EXPECT_TRUE(Has(p, "H5T_IEEE_F64LE"));
    EXPECT_TRUE(Has(p, "H5T_STD_I32LE"));
    EXPECT_TRUE(Has(p, "CHUNKED ( 1, 10 )"));
    EXPECT_TRUE(Has(p, "CHUNKED ( 1, 3 )"));
    EXPECT_TRUE(Has(p, level));
    EXPECT_TRUE(Has(p, "SIMPLE { ( 3, 10 ) / ( H5S_UNLIMITED, 10 ) }"));
    EXPECT_TRUE(Has(p, "SIMPLE { ( 3, 3 ) / ( H5S_UNLIMITED, 3 ) }"));
    // One time per output step, written by the flux writer.
    EXPECT_TRUE(Has(H5Dump({"-d", "/Times/FDTime", file}), "(0): 1e-06, 2e-06, 3e-06"));
    EXPECT_TRUE(Has(H5Dump({"-d", "/Times/PCTime", file}), "SIMPLE { ( 3 ) / ( H5S_UNLIMITED ) }"));
    const std::string drag = H5Dump({"-d", "/Mesh/DragElements", file});
    EXPECT_TRUE(Has(drag, "(0,0): 3, 0, 1, 2, 0,")) << drag;
    EXPECT_TRUE(Has(drag, "(2,0): 3, 1, 8, 5, 0")) << drag;
    EXPECT_TRUE(Has(H5Dump({"-d", "/sheathSURFACE_results/Flag", file}), "(0): 1"));
    EXPECT_TRUE(Has(H5Dump({"-d", "/picFLUX_results/Flag", file}), "(0): 0"));
    // Node 3 of the newest row: (k + 1) 3 for Flux2.
    EXPECT_TRUE(Has(H5Dump({"-d", "/picFLUX_results/Flux2", "-s", "2,3", "-c", "1,1", file}), "(2,3): 9"));
    // Off the sheath surface: zeros; on it the values, momentum included.
    const std::string epx = H5Dump({"-d", "/sheathSURFACE_results/epx0", "-s", "0,0", "-c", "1,2", file});
    EXPECT_TRUE(Has(epx, "(0,0): 0, 2.75")) << epx;
  }
}

TEST(PicResultsH5, TheOwnerOfTheFluxAndDragTimes) {
  struct Case {
    const char* name;
    bool flux, drag, timesBefore, fdBefore;
    int fluxTimes;  // rows the flux writer leaves in "/Times/FDTime" after two outputs
  };
  for (const Case c : {Case{"both", true, true, false, false, 2}, Case{"drag alone", false, true, false, false, 2},
                       Case{"times there", true, false, true, false, 2}, Case{"FDTime there", true, true, true, true, 1}}) {
    SCOPED_TRACE(c.name);
    const std::string dir = FreshDir(std::string("owner") + (c.flux ? "f" : "") + (c.drag ? "d" : "") +
                                     (c.timesBefore ? "t" : "") + (c.fdBefore ? "x" : ""));
    PicResultsFixture fx(0, dir);
    if (c.timesBefore) {
      auto f = results::H5File::OpenResult(dir + "/DURAVA_results.h5", fx.made, results::H5File::Format::Default);
      f.EnsureGroup("/Times");
      if (c.fdBefore) f.InitTime("/Times/FDTime", -1.0, 0);
      f.Close();
    }
    PicResults w;
    for (int i = 0; i < 2; ++i) {
      fx.v.time = i + 1.0;
      if (c.flux) w.PrintFluxHDF5(fx.v, false);
      if (c.drag) w.PrintDragHDF5(fx.v, false);
    }
    ASSERT_FALSE(w.failed()) << w.failure();
    const std::string t = H5Dump({"-d", "/Times/FDTime", dir + "/DURAVA_results.h5"});
    EXPECT_TRUE(Has(t, c.fluxTimes == 2 ? "( 2 ) / ( H5S_UNLIMITED )" : "( 1 ) / ( H5S_UNLIMITED )")) << t;
  }
}

TEST(PicResultsH5, PerRankFileAndARankWithoutDragTriangles) {
  const std::string dir = FreshDir("h5rank");
  PicResultsFixture fx(1, dir);
  fx.v.worldRank = 1;
  // Rank 1 holds nodes 8, 9, 2 (node 9 not in its slots) and no drag triangle.
  const std::vector<int> local{8, 9, 2};
  const std::vector<std::pair<int, int>> slots{{0, 1}, {-1, 0}, {0, 0}};
  std::vector<std::vector<double>> held{{20.0, 30.0}};
  const std::vector<int> counts{3, 0};
  fx.v.localNodes = local;
  fx.v.localNodeSlots = slots;
  fx.v.dragRankCounts = counts;
  for (auto& s : fx.v.sheath) s.slots = &held;
  PicResults w;
  for (int i = 0; i < 2; ++i) {
    w.PrintFluxHDF5(fx.v, true);
    w.PrintDragHDF5(fx.v, true);
    w.WriteSurfaceResultsHDF5(fx.v, true);
  }
  ASSERT_FALSE(w.failed()) << w.failure();
  const std::string file = dir + "/vuzUVORIZ_results1.h5";
  const std::string p = H5Dump({"-p", "-H", file});
  EXPECT_TRUE(Has(p, "SIMPLE { ( 2, 3 ) / ( H5S_UNLIMITED, 3 ) }"));
  EXPECT_FALSE(Has(p, "DATASET \"Flag\""));  // per-rank files carry no flags
  EXPECT_TRUE(Has(p, "GROUP \"picDRAG_results\""));
  EXPECT_FALSE(Has(p, "DCoeff0_x"));
  EXPECT_FALSE(Has(p, "DragElements"));
  EXPECT_TRUE(Has(p, "DATASET \"FDTime\""));
  // Node 8 on the sheath (its slot's value), node 9 not held (NaN), node 2 off it (0).
  const std::string v = H5Dump({"-d", "/sheathSURFACE_results/plasmav", file});
  EXPECT_TRUE(Has(v, "(0,0): 30, nan, 0,")) << v;
  // Flux at the rank's node numbers.
  EXPECT_TRUE(Has(H5Dump({"-d", "/picFLUX_results/Flux1", file}), "(0,0): 16, 18, 4,"));
}

TEST(PicResultsH5, ASharedFileReplacedByADirectoryStopsTheWriters) {
  const std::string dir = FreshDir("h5broken");
  PicResultsFixture fx(0, dir);
  PicResults w;
  w.PrintFluxHDF5(fx.v, false);
  ASSERT_FALSE(w.failed()) << w.failure();
  std::filesystem::remove(dir + "/DURAVA_results.h5");
  std::filesystem::create_directory(dir + "/DURAVA_results.h5");
  w.PrintFluxHDF5(fx.v, false);
  ASSERT_TRUE(w.failed());
  EXPECT_NE(w.failure().find("DURAVA_results.h5"), std::string::npos) << w.failure();
  w.PrintDragHDF5(fx.v, false);  // stopped: nothing more is tried
  EXPECT_NE(w.failure().find("DURAVA_results.h5"), std::string::npos);
}

}  // namespace
}  // namespace tarrow
