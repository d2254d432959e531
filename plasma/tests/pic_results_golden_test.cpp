// The particle result writers' text files against copies kept on disk, byte
// for byte: every file of both layouts for no species and for two, with two
// frames of the sheath, flux and drag files and one window of the cycle file,
// the drag listing and a track file. A difference is a change of a format
// that readers parse by column; TD_UPDATE_GOLDEN=1 rewrites the copies after
// an intended change (review the diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plasma/PicResults.h"
#include "plasma/tests/PicResultsFixture.h"

namespace tarrow {
namespace {

using testing::FreshDir;
using testing::Lines;
using testing::PicResultsFixture;
using testing::Slurp;

// Writes the files of one layout and S species into `dir`; the names written.
std::vector<std::string> WriteAll(int S, bool elmer, const std::string& dir) {
  PicResultsFixture fx(S, dir);
  fx.v.elmerOut = elmer;
  PicResultSwitches on;
  on.flux = on.drag = on.sheath = on.cycles = true;
  on.elmerOut = elmer;
  on.interval = 3;
  PicResults w;
  std::ostringstream log;
  w.SetUp(on, fx.v, 2, 1, log, true);
  w.Headers(fx.v, 2);
  for (int f = 0; f < 2; ++f) {
    fx.v.time = 2.5e-7 * (f + 1);
    w.WriteSurfaceResults(fx.v), w.PrintFlux(fx.v), w.PrintDrag(fx.v);
    if (f == 0) w.WriteCycleResults(fx.v);
  }
  // Two particles of each species; the store holds three.
  ParticleStore& s = fx.store;
  s.SizeFirst(4);
  for (int i = 0; i < 3; ++i) {
    const auto j = static_cast<std::size_t>(i);
    s.environment[j] = i % 2;
    s.oldX[j] = 0.25 * i, s.oldY[j] = -1.0 / 3.0, s.oldZ[j] = 1e-9;
    s.x[j] = 0.25 * i + 0.5, s.y[j] = 2.0 / 3.0, s.z[j] = -7e6;
  }
  s.particleCount = 3;
  fx.v.stepCounter = 20;
  w.SpecialWrite(fx.v, 10, 2);
  w.FinalInfo(0.0, log);
  EXPECT_FALSE(w.failed()) << w.failure();
  std::vector<std::string> names{"sheathSURFACE_results.dat", "picFLUX_results.dat", "picDRAG_results.dat",
                                 "cycle0DURAVA_results.dat", "PIC_track_20_.dat"};
  if (!elmer) names.insert(names.end(), {"picDRAG_mesh.dat", "picDRAG_nodes.dat"});
  return names;
}

TEST(PicResultsGolden, EveryTextFileOfBothLayoutsEqualsItsKeptCopy) {
  const bool update = std::getenv("TD_UPDATE_GOLDEN") != nullptr;
  for (int S : {0, 2})
    for (bool elmer : {true, false}) {
      const std::string form = std::string(elmer ? "elmer" : "table") + std::to_string(S);
      SCOPED_TRACE(form);
      const std::string dir = FreshDir("golden_" + form);
      const std::string kept = std::string(TD_PIC_GOLDEN_DIR) + "/" + form;
      for (const std::string& name : WriteAll(S, elmer, dir)) {
        const std::string got = Slurp(dir + "/" + name);
        ASSERT_FALSE(got.empty()) << name;
        if (update) {
          std::filesystem::create_directories(kept);
          std::ofstream(kept + "/" + name, std::ios::binary) << got;
          continue;
        }
        ASSERT_TRUE(std::filesystem::exists(kept + "/" + name)) << kept << "/" << name;
        const std::string want = Slurp(kept + "/" + name);
        if (got == want) continue;
        // The first line that differs, for the reader of the failure.
        const auto a = Lines(got), b = Lines(want);
        std::size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
        ADD_FAILURE() << name << " line " << i + 1 << ":\n  written \"" << (i < a.size() ? a[i] : "<end>")
                      << "\"\n  kept    \"" << (i < b.size() ? b[i] : "<end>") << "\"";
      }
    }
}

}  // namespace
}  // namespace tarrow
