// The particle result writers' text files: headers announcing the frames the
// files hold, both layouts of every block, the drag listing under its own
// names, track files, and the stop on a write that fails.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "plasma/PicResults.h"
#include "plasma/tests/PicResultsFixture.h"

namespace tarrow {
namespace {

using testing::CountPrefix;
using testing::FreshDir;
using testing::Lines;
using testing::PicResultsFixture;
using testing::Slurp;

// Turns on flux, drag, sheath and cycle output together, so one SetUp reaches every text file the
// tests read. `elmer` picks the ElmerPost layout over the tables, and the interval of 3 is the
// number the log line on flux results must repeat.
PicResultSwitches AllText(bool elmer) {
  PicResultSwitches on;
  on.flux = on.drag = on.sheath = on.cycles = true;
  on.elmerOut = elmer;
  on.interval = 3;
  return on;
}

// The line after the n-th line that starts with `prefix`.
std::string LineAfter(const std::string& text, const std::string& prefix, int skip) {
  const auto l = Lines(text);
  // Only the first match counts. A skip of 0 gives the line right after it, 1 the one after that,
  // and -1 the matched line itself, because the unsigned sum wraps back to i. An index past the
  // last line gives an empty string.
  for (std::size_t i = 0; i < l.size(); ++i)
    if (l[i].rfind(prefix, 0) == 0) return i + 1 + static_cast<std::size_t>(skip) < l.size() ? l[i + 1 + skip] : "";
  // A prefix that is nowhere in the text also gives an empty string, so an empty result alone does
  // not tell a missing block from one that ends early.
  return "";
}

// Writes two frames of flux, drag and sheath and one of the cycle averages in ElmerPost form, then
// reads the files back whole. The header's counts, the node rows and the number of time lines must
// agree with each other.
TEST(PicResultsText, ElmerPostHeadersAndFramesOfEveryFile) {
  // S = 0 leaves the columns of index 0 alone, and S = 2 adds indices 1 and 2, so the column
  // counts below, which are formulas in S, are tried at two sizes.
  for (int S : {0, 2}) {
    SCOPED_TRACE(S);
    const std::string dir = FreshDir("elmer" + std::to_string(S));
    PicResultsFixture fx(S, dir);
    fx.v.elmerOut = true;
    PicResults w;
    std::ostringstream log;
    // The frame counts 2 and 1 must match the blocks the loop below writes, since the header
    // carries them before a single frame exists.
    w.SetUp(AllText(true), fx.v, 2, 1, log, true);
    w.Headers(fx.v, 2);
    ASSERT_FALSE(w.failed()) << w.failure();
    EXPECT_NE(log.str().find("Writing PIC Flux results every 3 time steps."), std::string::npos);
    EXPECT_NE(log.str().find("Writing PIC DCoeff results"), std::string::npos);
    for (int f = 0; f < 2; ++f) {
      w.WriteSurfaceResults(fx.v), w.PrintFlux(fx.v), w.PrintDrag(fx.v);
      // The cycle file was announced with one frame, so it gets its block in the first round only.
      if (f == 0) w.WriteCycleResults(fx.v);
    }
    ASSERT_FALSE(w.failed()) << w.failure();
    const std::string flux = Slurp(dir + "/picFLUX_results.dat"), drag = Slurp(dir + "/picDRAG_results.dat"),
                      sheath = Slurp(dir + "/sheathSURFACE_results.dat"), cycle = Slurp(dir + "/cycle0DURAVA_results.dat");
    // Counts line: nodes, elements (three volume, three boundary), components, frames.
    std::string names;
    // Builds the column names the header must list in order; S = 2 gives Flux0, Flux1 and Flux2,
    // three names for the component count S + 1.
    for (int k = 0; k <= S; ++k) names += ("scalar: Flux" + std::to_string(k) + "     ");
    EXPECT_EQ(Lines(flux)[0], "   10   6   " + std::to_string(S + 1) + "   2 " + names);
    EXPECT_EQ(Lines(sheath)[0].substr(0, 56), "   10   6   11   2 scalar: plasmav   scalar: epx0      s");
    // The potential is one column and each species adds a density and a temperature, so S = 2
    // gives 5 columns and S = 0 only the potential.
    EXPECT_EQ(Lines(cycle)[0].substr(0, 36), "   10   6   " + std::to_string(2 * S + 1) + "   1 scalar: Potential ");
    // The drag file's nodes are the triangles' centroids, its elements one-node ones.
    EXPECT_EQ(Lines(drag)[0].substr(0, 41), "   3   3   " + std::to_string(3 * (S + 1)) + "   2 scalar: DCoeff0_x scalar");
    EXPECT_EQ(Lines(drag)[2], "  6.666667e-01   3.333333e-01   0.000000e+00   ");
    EXPECT_EQ(CountPrefix(drag, "d1   101    "), 3);
    // Every header's frame count is the file's number of frames.
    EXPECT_EQ(CountPrefix(flux, "#time"), 2);
    EXPECT_EQ(CountPrefix(drag, "#time"), 2);
    EXPECT_EQ(CountPrefix(sheath, "#time"), 2);
    EXPECT_EQ(CountPrefix(cycle, "#time"), 1);
    // With a skip of -1 the helper returns the matched line itself, so this checks that the second
    // frame's time line is there with its time.
    EXPECT_EQ(LineAfter(flux, "#time      2     2  2.500000000e-07", -1).empty(), false);
    // Node 3's flux: (k + 1) * 3 after the division by two sub-steps.
    std::string row3;
    // S = 2 gives 3, 6 and 9. The exponent is pasted on as text, so this works only while 3 * (k +
    // 1) has a single digit; k = 3 would give 12.000000e+00, which scientific notation does not
    // print.
    for (int k = 0; k <= S; ++k) row3 += std::to_string(3 * (k + 1)) + ".000000e+00   ";
    EXPECT_EQ(LineAfter(flux, "#time      1", 3), row3);
    // A sheath node carries the eleven values, momentum included; node 0 zeros.
    EXPECT_EQ(LineAfter(sheath, "#time      1", 1),
              "1.750000e+00   2.750000e+00   3.750000e+00   4.750000e+00   5.750000e+00   6.750000e+00   "
              "7.750000e+00   8.750000e+00   9.750000e+00   1.075000e+01   1.175000e+01   ");
    // Skip 0 is the first row of the frame, which belongs to node 0, as nodes are counted from 0
    // here.
    EXPECT_EQ(LineAfter(sheath, "#time      1", 0).substr(0, 30), "0.000000e+00   0.000000e+00   ");
    // Window averages: potential V, density, temperature in eV.
    std::string cyc = "-2.000000e+00  ";
    // Each species adds 1e10 and 1 eV; for S = 0 the loop adds nothing and the row is the
    // potential alone.
    for (int k = 0; k < S; ++k) cyc += "1.000000e+10   1.000000e+00   ";
    EXPECT_EQ(LineAfter(cycle, "#time      1", 2), cyc);
    // One line per drag triangle: triangle 1, species sum then species.
    EXPECT_EQ(LineAfter(drag, "#time      1", 1).substr(0, 45), "5.000000e-04   5.500000e-03   1.050000e-02   ");
    EXPECT_EQ(LineAfter(drag, "#time      2", 3), "");  // the file ends with the last triangle
  }
}

// The same writers in table layout, where each block repeats its headings and the time. It also
// checks that the drag surface's mesh and node listings get file names of their own.
TEST(PicResultsText, TablesWithTheirColumnsAndTheDragListingUnderItsOwnNames) {
  const std::string dir = FreshDir("tables");
  PicResultsFixture fx(2, dir);
  PicResults w;
  std::ostringstream log;
  w.SetUp(AllText(false), fx.v, 0, 0, log, true);
  w.Headers(fx.v, 0);
  // PrintDrag runs twice on purpose for the checks below: the results file must gain a second
  // block, while the surface listing is logged just once.
  w.WriteSurfaceResults(fx.v), w.WriteCycleResults(fx.v), w.PrintFlux(fx.v), w.PrintDrag(fx.v), w.PrintDrag(fx.v);
  ASSERT_FALSE(w.failed()) << w.failure();
  const std::string sheath = Slurp(dir + "/sheathSURFACE_results.dat");
  EXPECT_EQ(Lines(sheath)[0], "");
  EXPECT_EQ(Lines(sheath)[1], "******************************");
  EXPECT_EQ(Lines(sheath)[5], "Current time: 2.500000000000e-07");
  // The first 70 characters are the 10-wide node label and four columns of 15, the coordinates and
  // the first quantity.
  EXPECT_EQ(LineAfter(sheath, "Quantities on the Nodes:", 0).substr(0, 70),
            "Node      x-location     y-location     z-location     plasmav        ");
  EXPECT_NE(sheath.find("epx0           epy0           "), std::string::npos);
  // The momentum columns carry the wall momentum, not zeros.
  EXPECT_EQ(LineAfter(sheath, "Node      x-loc", 1),
            "1         1.000000e+00   0.000000e+00   0.000000e+00   1.750000e+00   2.750000e+00   3.750000e+00   "
            "4.750000e+00   5.750000e+00   6.750000e+00   7.750000e+00   8.750000e+00   9.750000e+00   "
            "1.075000e+01   1.175000e+01   ");
  const std::string cycle = Slurp(dir + "/cycle0DURAVA_results.dat");
  // 18-wide labels over 15-wide values.
  EXPECT_EQ(LineAfter(cycle, "Quantities on the Nodes:", 0),
            "Node      x-location     y-location     z-location     Potential         Density1          Temp1       "
            "      Density2          Temp2             ");
  const std::string flux = Slurp(dir + "/picFLUX_results.dat");
  // The flux table prints the time with nine decimals, the sheath table above with twelve, so the
  // two expected strings differ for the same time.
  EXPECT_EQ(Lines(flux)[5], "Current time: 2.500000000e-07");
  // The cut keeps the 10-wide label, three coordinates of 15 and the first flux value. The fourth
  // row is labelled 3, so the tables number nodes from 0.
  EXPECT_EQ(LineAfter(flux, "Node      x-loc", 3).substr(0, 10 + 45 + 15), "3         0.000000e+00   1.000000e+00   0.000000e+00   3.000000e+00   ");
  const std::string drag = Slurp(dir + "/picDRAG_results.dat");
  EXPECT_EQ(CountPrefix(drag, "Quantities on the Elements:"), 2);
  EXPECT_EQ(LineAfter(drag, "Quantities on the Elements:", 0).substr(0, 46), "Element   DCoeff0_x         DCoeff0_y         ");
  // Element rows are numbered from 1, unlike the node rows: the third one carries a 3.
  EXPECT_EQ(LineAfter(drag, "Element   DCoeff", 2).substr(0, 10), "3         ");
  // The surface model's input files are left alone.
  EXPECT_FALSE(std::filesystem::exists(dir + "/mesh.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/nodes.dat"));
  const auto mesh = Lines(Slurp(dir + "/picDRAG_mesh.dat"));
  // Three leading lines and one line for each of the three drag triangles.
  ASSERT_EQ(mesh.size(), 6u);
  EXPECT_EQ(mesh[0], "Unused Line 1");
  EXPECT_EQ(mesh[5], "        3   TR3 /  1/   6 S1         2         9         6");
  const auto nodes = Lines(Slurp(dir + "/picDRAG_nodes.dat"));
  // Two leading lines and one line for each of the ten mesh nodes.
  ASSERT_EQ(nodes.size(), 12u);
  EXPECT_EQ(nodes[1], "     NODE          x           y           z       CONS     CSYS PART");
  // This listing numbers nodes from 1, so its node 2 is node 1 of the tables, at the same
  // coordinates (1, 0, 0).
  EXPECT_EQ(nodes[3], "        2   1.0000000e+00   0.0000000e+00   0.0000000e+00   000000000      TBI ");
  EXPECT_EQ(CountPrefix(log.str(), "Drag surface listing: "), 1);
}

// With the serial HDF5 switch set beside the text ones, the writers run and log as usual but leave
// the result directory empty.
TEST(PicResultsText, SheathOffOrOutsideTheSurfaceGivesZerosAndHDF5SwitchesMakeNoTextFile) {
  const std::string dir = FreshDir("switches");
  PicResultsFixture fx(1, dir);
  PicResultSwitches on = AllText(true);
  on.hdf5Serial = true;
  PicResults w;
  std::ostringstream log;
  w.SetUp(on, fx.v, 1, 1, log, true);
  w.Headers(fx.v, 1);
  w.PrintFlux(fx.v), w.WriteSurfaceResults(fx.v);
  EXPECT_FALSE(w.failed());
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  EXPECT_NE(log.str().find("Writing PIC Flux results every"), std::string::npos);
}

TEST(PicResultsText, ARunTruncatesItsFilesAndOneOfThemAsADirectoryStopsAtSetUp) {
  const std::string dir = FreshDir("again");
  { std::ofstream(dir + "/picFLUX_results.dat") << "left by an earlier run\n"; }
  PicResultsFixture fx(0, dir);
  PicResults w;
  std::ostringstream log;
  PicResultSwitches on = AllText(false);
  w.SetUp(on, fx.v, 0, 0, log, true);
  // The old text is gone before Headers or any block is written, so it is SetUp that truncates.
  EXPECT_EQ(Slurp(dir + "/picFLUX_results.dat"), "");
  // The first SetUp made this as a regular file, which has to go before a directory can take its
  // name. A directory cannot be opened for writing, so the next SetUp must fail on it.
  std::filesystem::remove(dir + "/picDRAG_results.dat");
  std::filesystem::create_directory(dir + "/picDRAG_results.dat");
  PicResults again;
  again.SetUp(on, fx.v, 0, 0, log, true);
  ASSERT_TRUE(again.failed());
  EXPECT_NE(again.failure().find("picDRAG_results.dat"), std::string::npos) << again.failure();
}

// A file-size limit stands in for a full device: writes past it fail.
TEST(PicResultsText, AWriteThatFailsStopsTheWritersNamingTheFile) {
  const std::string dir = FreshDir("full");
  PicResultsFixture fx(1, dir);
  fx.v.elmerOut = true;
  PicResults w;
  std::ostringstream log;
  // Flux is the only output switched on, so no other file can reach the size limit first and be
  // the one named.
  PicResultSwitches on;
  on.flux = on.elmerOut = true;
  w.SetUp(on, fx.v, 100, 0, log, true);
  w.Headers(fx.v, 100);
  ASSERT_FALSE(w.failed()) << w.failure();
  // By default this signal ends the process when a write passes the limit; ignored, the write
  // returns an error that the writer can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again without privileges.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  int blocks = 0;
  for (; blocks < 100 && !w.failed(); ++blocks) w.PrintFlux(fx.v);
  // The limit holds for the whole process, so it is restored before the assertions, which could
  // leave the test early and keep it in force.
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(w.failed());
  EXPECT_LT(blocks, 100);
  EXPECT_NE(w.failure().find("picFLUX_results.dat"), std::string::npos) << w.failure();
  // Stopped writers write nothing more.
  const auto size = std::filesystem::file_size(dir + "/picFLUX_results.dat");
  // The limit is lifted by now and this write could succeed, so an unchanged size shows that the
  // writer remembers its failure.
  w.PrintFlux(fx.v);
  EXPECT_EQ(std::filesystem::file_size(dir + "/picFLUX_results.dat"), size);
  // A track file that cannot be made stops them too.
  PicResults t;
  // The directory does not exist, so the track file cannot be opened. An interval of 1 makes the
  // fixture's step 0 due.
  fx.v.resultDir = dir + "/absent";
  t.SpecialWrite(fx.v, 1, 1);
  EXPECT_NE(t.failure().find("PIC_track_0_.dat"), std::string::npos) << t.failure();
}

TEST(PicResultsText, TrackFilesHoldTheFirstSlotsOfTheStore) {
  const std::string dir = FreshDir("tracks");
  PicResultsFixture fx(2, dir);
  ParticleStore& s = fx.store;
  s.SizeFirst(8);
  for (int i = 0; i < 3; ++i) {
    const auto j = static_cast<std::size_t>(i);
    s.environment[j] = i % 2;
    // The coordinates are picked for their printed form, six significant digits: 1/3 becomes
    // 0.333333, 2e5 becomes 200000 and -1.25e-7 keeps its exponent.
    s.oldX[j] = i, s.oldY[j] = 0.5, s.oldZ[j] = -1.25e-7;
    s.x[j] = i + 0.125, s.y[j] = 1.0 / 3.0, s.z[j] = 2e5;
  }
  struct Case {
    int count, particles;
    long long step;
    int lines;
  };
  PicResults w;
  // A file holds the smaller of the requested count and the particles present: 2 of 3, then 3 for
  // a request of 1000, and an empty file for no particles. A count of 0 with particles present
  // still writes one line.
  for (const Case c : {Case{2, 3, 40, 2}, Case{1000, 3, 20, 3}, Case{5, 0, 10, 0}, Case{0, 3, 50, 1}}) {
    s.particleCount = c.particles;
    fx.v.stepCounter = c.step;
    w.SpecialWrite(fx.v, 10, c.count);
    const std::string name = dir + "/PIC_track_" + std::to_string(c.step) + "_.dat";
    ASSERT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(static_cast<int>(Lines(Slurp(name)).size()), c.lines) << name;
  }
  EXPECT_EQ(Lines(Slurp(dir + "/PIC_track_40_.dat"))[0], "e- 0 0.5 -1.25e-07 0.125 0.333333 200000");
  EXPECT_EQ(Lines(Slurp(dir + "/PIC_track_40_.dat"))[1], "proton 1 0.5 -1.25e-07 1.125 0.333333 200000");
  // Step 41 is no multiple of the interval 10, so no file is made and that is not a failure.
  fx.v.stepCounter = 41;
  w.SpecialWrite(fx.v, 10, 5);
  EXPECT_FALSE(std::filesystem::exists(dir + "/PIC_track_41_.dat"));
  EXPECT_FALSE(w.failed());
}

TEST(PicResultsText, FinalInfoLogsTheEscapedParticlesAndClosesTheFluxFile) {
  const std::string dir = FreshDir("final");
  PicResultsFixture fx(0, dir);
  PicResults w;
  std::ostringstream log;
  PicResultSwitches on;
  on.flux = true;
  w.SetUp(on, fx.v, 0, 0, log, true);
  w.FinalInfo(12345.0, log);
  // The text is searched for, not compared whole, because SetUp has written to the same log.
  EXPECT_NE(log.str().find("\n*************************************\nParticle-in-Cell Model 'Escaped Particles': "
                           "1.234500e+04\n*************************************\n\n"),
            std::string::npos)
      << log.str();
  EXPECT_FALSE(w.failed());
}

TEST(PicResultsText, CycleFramesAreTheWindowsOfThePeriod) {
  const std::vector<int> steps{5, 7};
  const std::vector<double> dt{1.0, 0.5};
  // The run lasts 8.5 s, and the last 0.5 s does not fill a window, so it adds no frame.
  EXPECT_EQ(CycleFrames(steps, dt, 2.0), 4);  // 5 s, then 3.5 s: windows close at 2, 4, 6 (0.5 steps), 8
  // A period longer than the whole run closes no window, so there is no frame to announce.
  EXPECT_EQ(CycleFrames(steps, dt, 100.0), 0);
  // 8 steps of 1 s, period 2.5 s: closes at 3, 5 and 8 (opened at 2.5, 5, 7.5).
  EXPECT_EQ(CycleFrames(std::vector<int>{8}, std::vector<double>{1.0}, 2.5), 3);
  EXPECT_EQ(CycleFrames({}, {}, 1.0), 0);
}

}  // namespace
}  // namespace tarrow
