// The etched thickness written every step, on 1 to 4 ranks: text in both
// layouts, the shared HDF5 group and each rank's own file, read back against
// the closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "driver/results/H5Layer.h"
#include "driver/tests/H5ReadBack.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/KineticsTextRows.h"
#include "surface/SurfaceKinetics.h"
#include "surface/tests/KineticsRanks.h"
#include "surface/tests/KineticsStripCase.h"

namespace tarrow::kinetics_test {
namespace {

const KineticsSum& kSum = kWorldSum;

constexpr double kStep = 1e-6;

class KineticsResults : public KineticsDir {
 protected:
  void SetUp() override {
    KineticsDir::SetUp();
    WriteStripTable(false);
    for (int n = 0; n <= Strip::M; ++n) {
      coords_.push_back({double(n), 0.0, 0.0});
    }
    for (int n = 0; n <= Strip::M; ++n) coords_.push_back({double(n), 1.0, 0.0});
    for (int c = 0; c < Strip::M; ++c) volume_.push_back({c, c + 1, Strip::M + 2 + c, Strip::M + 1 + c, 0});
  }
  // Set-up, output set-up and `steps` steps of the strip with PIC electrons;
  // `after(k)` runs after the results of step k (from 0).
  std::string Run(KineticsOutput out, int steps, const std::function<void(int)>& after = {}) {
    const KineticsCase kase = PicStripCase(strip_.rank);
    std::ostringstream log;
    EXPECT_TRUE(sk_.GeneralQualityCheck(kase, strip_.mesh, kSum, log)) << log.str();
    out.controlRank = strip_.rank == 0;
    out.worldRank = strip_.rank;
    out.coords = &coords_;
    out.volumeElements = &volume_;
    out.boundaryElements = &boundary_;
    std::string problem;
    EXPECT_TRUE(sk_.KineticsAuxFirst(out, problem)) << problem;
    PicPlasma pic(strip_, 1e15, 1e-19, 1e15, 1e-19);
    const KineticsPlasmaView plasma = pic.View();
    for (int k = 0; k < steps; ++k) {
      EXPECT_TRUE(sk_.ManageKinetics(plasma, kSum, kStep));
      EXPECT_TRUE(sk_.WriteStepResults(kSum, (k + 1) * kStep, problem)) << problem;
      if (after) after(k);
    }
    return problem;
  }
  double Etched(int node, int steps) const {
    return steps * StripThickness(kStep) / 100 * StripSurfaceCount(strip_)[node];
  }
  static std::string Sci(double v, int digits = 6, int width = 15) {
    char b[64];
    std::snprintf(b, sizeof b, "%-*.*e", width, digits, v);
    return b;
  }
  // The table block of step `step` (from 1) over the present coordinates.
  std::string Block(int step) const {
    std::ostringstream expect;
    expect << "\n" << std::string(30, '*') << "\n***** Simulation Update ******\n" << std::string(30, '*') << "\n";
    char t[64];
    std::snprintf(t, sizeof t, "%.12e", step * kStep);
    expect << "\nCurrent time: " << t << "\n\nQuantities on the Nodes:\n";
    char head[128];
    std::snprintf(head, sizeof head, "%-10s%-15s%-15s%-15s%-15s\n", "Node", "x-location", "y-location", "z-location",
                  "etched0");
    expect << head;
    for (int n = 0; n < strip_.nodes(); ++n) {
      char id[16];
      std::snprintf(id, sizeof id, "%-10d", n);
      expect << id << Sci(coords_[n][0]) << Sci(coords_[n][1]) << Sci(coords_[n][2]) << Sci(Etched(n, step)) << "\n";
    }
    return expect.str();
  }
  std::string TextFile() const {
    std::ifstream in(kKineticsTextFile);
    std::stringstream got;
    got << in.rdbuf();
    return got.str();
  }

  Strip strip_{WorldRank(), WorldSize()};
  SurfaceKinetics sk_;
  std::vector<std::array<double, 3>> coords_;
  std::vector<std::vector<int>> volume_, boundary_;
};

TEST_F(KineticsResults, TableBlocksEveryStep) {
  Run({}, 2);
  if (strip_.rank != 0) {
    EXPECT_FALSE(std::ifstream(kKineticsTextFile).good());
    return;
  }
  // The values agree to the printed digits on every rank count.
  EXPECT_EQ(TextFile(), Block(1) + Block(2));
}

// The rows are kept from step to step: a mesh that moves between two steps
// gets its new coordinates in the next block.
TEST_F(KineticsResults, MovedMeshGetsItsNewCoordinates) {
  std::string expect;
  Run({}, 2, [&](int k) {
    expect += Block(k + 1);
    if (k == 0)
      for (auto& x : coords_) x = {x[0] + 0.25, -x[1], x[2] + 1e-3};
  });
  if (strip_.rank != 0) return;
  EXPECT_EQ(TextFile(), expect);
}

TEST_F(KineticsResults, ElmerPostHeaderAndFrames) {
  KineticsOutput out;
  out.elmer = true;
  out.frames = 7;
  Run(out, 2);
  if (strip_.rank != 0) return;
  std::ifstream in(kKineticsTextFile);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_FALSE(lines.empty());
  // 26 nodes, 12 elements, 1 component, 7 frames; the name padded to 18.
  EXPECT_EQ(lines[0], "   26   12   1   7 scalar: etched0   ");
  EXPECT_EQ(lines[1], "#File started at: ");
  const auto frame = std::find(lines.begin(), lines.end(), "#time      1     1  1.000000000e-06");
  ASSERT_NE(frame, lines.end());
  ASSERT_GE(lines.end() - frame, 2 * (strip_.nodes() + 1));
  for (int n = 0; n < strip_.nodes(); ++n) EXPECT_EQ(frame[1 + n], Sci(Etched(n, 1))) << n;
  EXPECT_EQ(frame[1 + strip_.nodes()], "#time      2     2  2.000000000e-06");
  EXPECT_EQ(frame[2 + strip_.nodes()], Sci(Etched(0, 2)));
}

TEST_F(KineticsResults, SharedHdf5GroupOnTheControlRank) {
  bool made = false;
  if (strip_.rank == 0) results::H5File::OpenResult("DURAVA_results.h5", made, results::H5File::Format::Default).Close();
  KineticsOutput out;
  out.hdf5Serial = out.hdf5PerRank = true;  // the shared group wins
  out.deflate = 4;
  EXPECT_EQ(Run(out, 3), "");
  if (strip_.rank != 0) {
    EXPECT_FALSE(std::ifstream("DURAVA_results.h5").good());
    return;
  }
  driver::testing::H5Read f("DURAVA_results.h5");
  EXPECT_TRUE(f.Has("/kineticSURFACE_results/Flag"));
  EXPECT_EQ(f.Dims("/kineticSURFACE_results/etched0"), (std::vector<hsize_t>{3, 26}));
  EXPECT_EQ(f.Deflate("/kineticSURFACE_results/etched0"), 4);
  const auto v = f.Doubles("/kineticSURFACE_results/etched0");
  ASSERT_EQ(v.size(), 78u);
  for (int n = 0; n < strip_.nodes(); ++n) EXPECT_NEAR(v[2 * 26 + n], Etched(n, 3), 1e-12 * Etched(0, 3)) << n;
  EXPECT_FALSE(std::ifstream("vuzUVORIZ_results0.h5").good());
}

TEST_F(KineticsResults, EveryFieldRankWritesItsOwnFile) {
  const std::string name = "vuzUVORIZ_results" + std::to_string(strip_.rank) + ".h5";
  bool made = false;
  results::H5File::OpenResult(name, made, results::H5File::Format::Latest).Close();
  KineticsOutput out;
  out.hdf5PerRank = true;
  // The rows follow the rank file's node list: the nodes of its elements in
  // order of first appearance.
  std::vector<int> nodes;
  for (int c : strip_.ownedBy[strip_.rank])
    for (int n : strip_.mesh.volumeElementNodes[c])
      if (std::find(nodes.begin(), nodes.end(), n) == nodes.end()) nodes.push_back(n);
  out.partitionNodes = &nodes;
  EXPECT_EQ(Run(out, 2), "");
  driver::testing::H5Read f(name);
  const std::size_t m = nodes.size();
  EXPECT_EQ(f.Dims("/kineticSURFACE_results/etched0"), (std::vector<hsize_t>{2, m}));
  EXPECT_FALSE(f.Has("/kineticSURFACE_results/Flag"));
  const auto v = f.Doubles("/kineticSURFACE_results/etched0");
  ASSERT_EQ(v.size(), 2 * m);
  // Ghost nodes carry their owner's value, not 0.
  for (std::size_t i = 0; i < m; ++i)
    EXPECT_NEAR(v[m + i], Etched(nodes[i], 2), 1e-12 * Etched(0, 2)) << nodes[i];
}

// The text file of both layouts for no surface species and for two (Si and
// C from SiH4 and Ar, 0.1 and 0.05 sticking) against copies kept on disk,
// byte for byte on every rank count: a difference is a change of a format
// readers parse by column. TD_UPDATE_GOLDEN=1 rewrites the copies after an
// intended change (review the diff).
TEST_F(KineticsResults, TextOfBothLayoutsEqualsItsKeptCopy) {
  const bool update = std::getenv("TD_UPDATE_GOLDEN") != nullptr;
  for (int S : {0, 2})
    for (bool elmer : {true, false}) {
      const std::string form = std::string(elmer ? "elmer" : "table") + std::to_string(S);
      SCOPED_TRACE(form);
      Write("surf.inp", S == 0 ? "MATERIAL wafer\nSITE open\n"
                               : "MATERIAL wafer\nSITE open\nBULK Si 2.33 28.0855\nBULK C 2.26 12.011\n"
                                 "DEPOSIT SiH4 Si 0.1 0\nDEPOSIT Ar C 0.05 0\n");
      const std::string sinks = S == 0 ? "" : " 2 -1", none = S == 0 ? "" : " -1 -1";
      WriteLines("durava.kinetic.bnd",
                 {"Reactor count 1", "reactor1.key", "", "Background Environments 1", "300 1e19", "",
                  "Surface species count " + std::to_string(S), "Bulk species count 2", "",
                  "Surface PIC env" + sinks, "Surface fluid env" + none, "", "Bulk PIC env -1 -1",
                  "Bulk fluid env -1 -1", "Bulk background env 1 1", "", "Surface 1", "Reactor 1", "Surface 3",
                  "Reactor 1", "Surface 4", "Reactor 1"});
      ZykFinish();
      sk_ = SurfaceKinetics{};
      KineticsOutput out;
      out.elmer = elmer;
      out.frames = 2;
      EXPECT_EQ(Run(out, 2), "");
      EXPECT_EQ(sk_.surfaceSpeciesCount, S);
      WMPI_Barrier(WMPI_COMM_WORLD);
      if (strip_.rank != 0) continue;
      std::ifstream in(kKineticsTextFile, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const std::string got = text.str(), kept = std::string(TD_KINETICS_GOLDEN_DIR) + "/" + form;
      ASSERT_FALSE(got.empty());
      if (update) {
        std::filesystem::create_directories(kept);
        std::ofstream(kept + "/" + kKineticsTextFile, std::ios::binary) << got;
        continue;
      }
      std::ifstream keptFile(kept + "/" + kKineticsTextFile, std::ios::binary);
      ASSERT_TRUE(keptFile.good()) << kept;
      std::stringstream want;
      want << keptFile.rdbuf();
      if (got == want.str()) continue;
      // The first line that differs, for the reader of the failure.
      std::istringstream a(got), b(want.str());
      std::string la, lb;
      int line = 1;
      while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
      ADD_FAILURE() << kKineticsTextFile << " line " << line << ":\n  written \"" << la << "\"\n  kept    \"" << lb
                    << "\"";
    }
}

TEST_F(KineticsResults, MinimalWritingWritesNothing) {
  KineticsOutput out;
  out.minimalFileWriting = true;
  Run(out, 1);
  EXPECT_FALSE(std::ifstream(kKineticsTextFile).good());
}

// The kept rows are rewritten in place, so every value must take the
// writers' "%-15.6e" text at exactly its field's width, and a field written
// again must show only its new value.
TEST(KineticsTextRows, FieldsTakeAnyValueInPlace) {
  const double big = std::numeric_limits<double>::max(), tiny = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 1.5e-9, -2.25e-300, tiny, -big, inf, -inf, nan, -nan};
  const std::vector<std::array<double, 3>> coords = {{0, 0, 0}, {1, -2, 3e-9}, {-4.5, 5, 6}};
  const std::vector<int> settable = {0, 2};
  auto text = [&](const std::vector<double>& shown) {
    std::string t;
    for (int n = 0; n < 3; ++n) {
      char b[128];
      std::snprintf(b, sizeof b, "%-10d%-15.6e%-15.6e%-15.6e", n, coords[n][0], coords[n][1], coords[n][2]);
      t += b;
      for (int k = 0; k < 2; ++k) {
        std::snprintf(b, sizeof b, "%-15.6e", n == 1 ? 0.0 : shown[n / 2 * 2 + k]);
        t += b;
      }
      t += '\n';
    }
    return t;
  };
  KineticsTextRows rows;
  rows.Build(3, &coords, 2, settable);
  EXPECT_EQ(rows.text(), text({0, 0, 0, 0}));
  for (std::size_t i = 0; i + 3 < values.size(); ++i) {
    const std::vector<double> shown(values.begin() + static_cast<std::ptrdiff_t>(i),
                                    values.begin() + static_cast<std::ptrdiff_t>(i) + 4);
    for (std::size_t node = 0; node < 2; ++node)
      for (int k = 0; k < 2; ++k) rows.Set(node, k, shown[2 * node + k]);
    EXPECT_EQ(rows.text(), text(shown)) << i;
  }
  EXPECT_TRUE(rows.Fits(3, &coords, 2));
  const auto moved = std::vector<std::array<double, 3>>{{0, 0, 0}, {1, -2, 3e-9}, {-4.5, 5, 7}};
  EXPECT_FALSE(rows.Fits(3, &moved, 2));
  EXPECT_FALSE(rows.Fits(3, nullptr, 2));
  EXPECT_FALSE(rows.Fits(3, &coords, 1));
}

}  // namespace
}  // namespace tarrow::kinetics_test
