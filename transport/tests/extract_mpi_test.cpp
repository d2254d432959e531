// The transport extraction on root objects of its own, run by every rank
// together: the same tables on every rank and at every rank count, the
// particles shared out, the macros written by the control rank alone, and a
// refusal found on one rank stopping them all before anything is written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "core/Globals.h"
#include "root/ReadNew.h"
#include "core/tests/CoreTestSupport.h"
#include "transport/tests/TransportMeshes.h"

namespace {

namespace fs = std::filesystem;
using namespace transporttest;
using coretest::SameOnEveryRank;
using coretest::Slurp;

const fs::path kData = fs::path(TD_TRANSPORT_DATA_DIR) / "macros";

void SetWorld() {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kMPIControl = 0;
}

// A working directory for the ranks, with the files of one macro case, a
// case file and a geometry file. Shared by every rank, or one per rank.
class Dir {
 public:
  Dir(const std::string& macroCase, bool shared) {
    char name[64] = "/tmp/td_extract_XXXXXX";
    if ((kMyRank == 0 || !shared) && !mkdtemp(name)) name[0] = 0;
    if (shared) WMPI_Bcast(name, sizeof name, WMPI_CHAR, 0, WMPI_COMM_WORLD);
    path_ = name;
    old_ = fs::current_path();
    if (kMyRank == 0 || !shared) {
      for (const auto& f : fs::directory_iterator(kData / macroCase / "input")) fs::copy(f.path(), path_ / f.path().filename());
      std::ofstream(path_ / "durava.call") << "Coupled\nBody 1 1\nTimestep Controls A = list: 5 10\n"
                                              "Timestep Controls B = list: 2 3\n";
      std::ofstream(path_ / "xyar9138.dat") << "geometry\n2.0\n1\n0 0 0\n3 3 3\n0\n5\n";
      std::ofstream(path_ / "track_verbosity.in") << "1\n";
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
    fs::current_path(path_);
    shared_ = shared;
  }
  ~Dir() {
    fs::current_path(old_);
    WMPI_Barrier(WMPI_COMM_WORLD);
    if (kMyRank == 0 || !shared_) fs::remove_all(path_);
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& f : fs::directory_iterator(path_)) names.insert(f.path().filename().string());
    return names;
  }

 private:
  fs::path path_, old_;
  bool shared_ = true;
};

std::unique_ptr<ReadNew> Root(const BoxMesh& mesh) {
  auto rn = std::make_unique<ReadNew>();
  rn->meshNodeCoords = mesh.nodes;
  rn->volumeElements = mesh.elements;
  rn->bodySources = {{0, 1}};
  rn->materialDefinitions = {{2.0, 1e-12, 3.0, 0, 0, 0, 1.0, 0}};
  rn->transportCoupled = true;
  return rn;
}

// The tables the extraction leaves, as bytes.
std::string Tables(const Extract& e) {
  std::ostringstream s;
  s.precision(17);
  const auto list = [&](const auto& v) {
    s << v.size() << ':';
    for (const auto& x : v) s << x << ' ';
    s << '\n';
  };
  list(e.nodeX), list(e.nodeY), list(e.nodeZ), list(e.elementVolume), list(e.timestepControlsA);
  list(e.timestepControlsB), list(e.sectionScales), list(e.spectrumSteps), list(e.sourceIntensity);
  for (const auto& m : e.elementMaterial) list(m);
  for (const auto& n : e.nodeElements) list(n);
  for (const auto& n : e.elementNodes) list(n);
  for (const auto& f : e.spectrumFlux) list(f);
  for (const auto& b : e.domainBox) s << b << ' ';
  std::vector<std::pair<int, int>> sources(e.sourceSection.begin(), e.sourceSection.end());
  std::sort(sources.begin(), sources.end());
  for (const auto& [k, v] : sources) s << k << '>' << v << ' ';
  s << e.sourceScale << ' ' << e.ricEnabled << ' ' << e.runCount << ' ' << e.elementTrackCounts.size() << ' '
    << kOctMake << ' ' << MAX_DEPTH;
  return s.str();
}

TEST(ExtractMpi, EveryRankGetsTheTablesOfOneProcess) {
  SetWorld();
  coretest::CapturedLog log;
  const BoxMesh mesh = MakeBox(Kind::Tet, 3);
  auto rn = Root(mesh);
  std::string serial;
  {
    Dir dir("point_cloud_between", true);
    rn->ExtractInit();
    ASSERT_EQ(rn->extract.status.message(), "");
    EXPECT_TRUE(SameOnEveryRank(Tables(rn->extract)));
    EXPECT_TRUE(rn->trackInfo) << "read at the extraction";
    EXPECT_FALSE(rn->ricOn) << "line 6 of the geometry file";
    EXPECT_EQ(MAX_DEPTH, 5u);
    EXPECT_EQ(rn->extract.particlesPerRun, static_cast<std::uint64_t>(60 / kWorldSize));
    EXPECT_EQ(rn->octTree.SearchElement(0.1, 0.2, 0.9), ExpectedElement(mesh, {0.1, 0.2, 0.9}));
    EXPECT_FALSE(fs::exists("mast_tarrow_int.in.partial"));
    // The macros hold this rank count's share and otherwise the expected text.
    std::string master = Slurp(kData / "point_cloud_between" / "expected" / "mast_tarrow_int.in");
    const std::string whole = "/run/beamOn 60\n", share = "/run/beamOn " + std::to_string(60 / kWorldSize) + "\n";
    for (std::size_t at = 0; (at = master.find(whole, at)) != std::string::npos; at += share.size())
      master.replace(at, whole.size(), share);
    EXPECT_EQ(Slurp("mast_tarrow_int.in"), master);
    EXPECT_EQ(Slurp("hist_1_1.mac"), Slurp(kData / "point_cloud_between" / "expected" / "hist_1_1.mac"));
    WMPI_Barrier(WMPI_COMM_WORLD);

    // The same extraction by this rank alone, as a one-process run would.
    Extract alone;
    ExtractInputs in;
    in.mesh = MeshMappingView{};
    in.mesh.nodes = &rn->meshNodeCoords;
    in.mesh.elements = &rn->volumeElements;
    in.mesh.bodies = &rn->bodySources;
    in.mesh.materials = &rn->materialDefinitions;
    in.mesh.fluxBins = &rn->fluxEnergyBins;
    in.mesh.areas = {&rn->elementAreaX, &rn->elementAreaY, &rn->elementAreaZ};
    in.mesh.trackInfo = true;
    in.processes.size = kWorldSize;  // the same share of the particles
    if (kMyRank == 0) {
      OctTree tree;
      alone.GeoBuild(in, tree);
      serial = Tables(alone);
    }
  }
  if (kMyRank == 0) {
    EXPECT_EQ(Tables(rn->extract), serial);
  }
}

TEST(ExtractMpi, OnlyTheControlRankWrites) {
  SetWorld();
  coretest::CapturedLog log;
  auto rn = Root(MakeBox(Kind::Hex, 2));
  Dir dir("one_section", false);
  const std::set<std::string> before = dir.Files();
  rn->ExtractInit();
  EXPECT_EQ(rn->extract.status.message(), "");
  std::set<std::string> made;
  for (const std::string& f : dir.Files())
    if (!before.count(f)) made.insert(f);
  if (kMyRank == 0) {
    EXPECT_EQ(made, (std::set<std::string>{"geo_tarrow_int.in.orig", "mast_tarrow_int.in"}));
  } else {
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(Slurp("geo_tarrow_int.in"), Slurp(kData / "one_section" / "input" / "geo_tarrow_int.in"));
  }
}

TEST(ExtractMpi, ARefusalOnOneRankStopsEveryRankBeforeAnyFileIsWritten) {
  SetWorld();
  coretest::CapturedLog log;
  auto rn = Root(MakeBox(Kind::Wedge, 2));
  Dir dir("one_section", false);
  const int last = kWorldSize - 1;
  if (kMyRank == last) {
    std::string text = Slurp("spectrum.dat");
    text.replace(text.find("\n1000\n"), 6, "\n-1000\n");
    std::ofstream("spectrum.dat") << text;
  }
  const std::set<std::string> before = dir.Files();
  rn->ExtractInit();
  if (kMyRank == last) {
    EXPECT_EQ(rn->extract.status.message(), "Error in spectrum.dat, line 5: the particle count must be a whole number, at least 0");
  } else {
    EXPECT_EQ(rn->extract.status.message(), "The transport source macros stopped on another process");
  }
  EXPECT_EQ(dir.Files(), before);

  // A mesh refused on one rank stops the rest before the macro writer.
  auto bad = Root(MakeBox(Kind::Wedge, 2));
  if (kMyRank == last) {
    bad->volumeElements[3][1] = 99;
  }
  bad->ExtractInit();
  if (kMyRank == last) {
    EXPECT_NE(bad->extract.status.message().find("element 3 (0-based, mesh order): node 99 is outside"), std::string::npos);
  } else {
    EXPECT_EQ(bad->extract.status.message(), "The transport mesh mapping stopped on another process");
  }
  EXPECT_EQ(dir.Files(), before);
}

}  // namespace
