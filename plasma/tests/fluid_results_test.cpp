// The fluid model's text results on small meshes over 1-2 ranks, in a fresh
// directory: the ElmerPost file of a one-tetrahedron case byte for byte, the
// plain layout, one plot line per step, as many frames as the header
// declares, and the settings and files that stop the set-up before any result
// file is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <hdf5.h>

#include "driver/results/H5Layer.h"
#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;
namespace fs = std::filesystem;

// Every rank works in one fresh directory for the test's lifetime.
class Directory {
 public:
  explicit Directory(const std::string& name) {
    home_ = fs::current_path();
    int id = static_cast<int>(getpid());
    WMPI_Bcast(&id, 1, WMPI_INT, 0, WMPI_COMM_WORLD);
    dir_ = fs::temp_directory_path() / ("fluid_results_" + name + "_" + std::to_string(id));
    if (kMyRank == 0) fs::remove_all(dir_), fs::create_directories(dir_);
    WMPI_Barrier(WMPI_COMM_WORLD);
    fs::current_path(dir_);
  }
  ~Directory() {
    WMPI_Barrier(WMPI_COMM_WORLD);
    fs::current_path(home_);
    if (kMyRank == 0) fs::remove_all(dir_);
  }

 private:
  fs::path home_, dir_;
};

std::string Read(const std::string& name) {
  std::ifstream in(name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One tetrahedron, one species at rest, results on.
void OneTet(Model& r, bool elmer, std::vector<int> steps, std::vector<int> every) {
  r.Mesh(fluidtest::OneTet());
  r.AddSpecies({kpMass, 0.0, 0.0, 0.0, {300.0, 2e-12, 0.0, 0.0, 0.0}});
  r.fc.writeResults = true;
  r.fc.elmerOut = elmer;
  r.fc.intervalSteps = std::move(steps);
  r.fc.intervalDt.assign(r.fc.intervalSteps.size(), 1e-3);
  r.fc.writeEvery = std::move(every);
}

TEST(FluidResults, AnElmerPostFileHoldsTheMeshAndOneFramePerOutputStep) {
  Directory dir("elmer");
  Model r;
  OneTet(r, true, {2}, {1});
  r.Start();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  r.f.FinishFluid();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  if (kMyRank != kMPIControl) return;
  const std::string row = "3.000000e+02   2.000000e-12   0.000000e+00   0.000000e+00   0.000000e+00   "
                          "0.000000e+00   0.000000e+00   \n";
  std::string frames;
  for (const char* time : {"1.000000000e-03", "2.000000000e-03"}) {
    frames += std::string("#time      ") + (time[0] == '1' ? "1     1  " : "2     2  ") + time + "\n";
    for (int j = 0; j < 4; ++j) frames += row;
  }
  EXPECT_EQ(Read("fluid0DURAVA_results.dat"),
            "   4   1   7   2 scalar: Temp   scalar: Density   scalar: MassRate  scalar: HeatRate  "
            "vector: Velocity \n#File started at: \n"
            "  0.000000e+00   0.000000e+00   0.000000e+00   \n"
            "  1.000000e+00   0.000000e+00   0.000000e+00   \n"
            "  0.000000e+00   1.000000e+00   0.000000e+00   \n"
            "  0.000000e+00   0.000000e+00   1.000000e+00   \n"
            "#group all\n"
            "w1   504    0         1         2         3         \n"
            "#endgroup all\n" +
                frames);
  // One plot line per step: the time, then minimum, maximum and mean.
  EXPECT_EQ(Read("simple_plot_fluid.dat"),
            "1.000000e-03 3.000000e+02 3.000000e+02 3.000000e+02\n2.000000e-03 3.000000e+02 3.000000e+02 3.000000e+02\n");
  EXPECT_EQ(Read("simple_plot_density.dat"),
            "1.000000e-03 2.000000e-12 2.000000e-12 2.000000e-12\n2.000000e-03 2.000000e-12 2.000000e-12 2.000000e-12\n");
}

TEST(FluidResults, APlainFrameHasTheBannerTheTitlesAndOneRowPerNode) {
  Directory dir("plain");
  Model r;
  OneTet(r, false, {1}, {1});
  r.Start();
  r.f.FinishFluid();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  if (kMyRank != kMPIControl) return;
  const std::string text = Read("fluid0DURAVA_results.dat");
  const std::string head =
      "\n******************************\n***** Simulation Update ******\n******************************\n\n"
      "Current time: 1.000000000000e-03\n\nQuantities on the Nodes:\n"
      "Node      x-location     y-location     z-location     Temperature    Density        MassRate       "
      "HeatRate       Vx             Vy             Vz             \n"
      "0         0.000000e+00   0.000000e+00   0.000000e+00   3.000000e+02   2.000000e-12   ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  std::size_t rows = 0;
  for (std::size_t p = 0; (p = text.find("3.000000e+02   2.000000e-12", p)) != std::string::npos; ++p) ++rows;
  EXPECT_EQ(rows, 4u);
}

// Every species file gets as many frames as its header declares: the output
// steps are 0, w, 2w, ... of each interval, ceil(n / w) of them.
TEST(FluidResults, TheHeaderDeclaresTheFramesTheScheduleWrites) {
  struct Row {
    std::vector<int> steps, every;
    int frames;
  };
  const Row rows[] = {{{3, 4}, {2, 3}, 4}, {{5}, {1}, 5}, {{2, 0, 3}, {5, 1, 1}, 4}, {{6}, {7}, 1}};
  for (const Row& row : rows) {
    Directory dir("frames");
    Model r;
    OneTet(r, true, row.steps, row.every);
    r.AddSpecies({2 * kpMass, 0.0, 0.0, 0.0, {300.0, 2e-12, 0.0, 0.0, 0.0}});
    r.Start();
    r.f.FinishFluid();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    EXPECT_EQ(r.f.DeclaredFrames(), row.frames);
    EXPECT_EQ(r.f.framesWritten, row.frames);
    if (kMyRank != kMPIControl) continue;
    for (int s = 0; s < 2; ++s) {
      const std::string text = Read(tarrow::FluidNew::ResultFile(s));
      std::istringstream first(text);
      int nodes = 0, elements = 0, components = 0, declared = -1;
      first >> nodes >> elements >> components >> declared;
      EXPECT_EQ(declared, row.frames);
      std::size_t frames = 0;
      for (std::size_t p = 0; (p = text.find("#time ", p)) != std::string::npos; ++p) ++frames;
      EXPECT_EQ(frames, static_cast<std::size_t>(row.frames)) << "species " << s;
    }
  }
}

// Bad result settings and a file that cannot be created stop the set-up on
// every rank naming the line or file; no result file is left behind by a
// refused case.
// Rows of a dataset of the file, -1 when it does not open.
long long Rows(const std::string& file, const std::string& dataset) {
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (f < 0) return -1;
  long long rows = -1;
  if (const hid_t d = H5Dopen2(f, dataset.c_str(), H5P_DEFAULT); d >= 0) {
    const hid_t space = H5Dget_space(d);
    hsize_t dims[2] = {0, 0};
    if (H5Sget_simple_extent_dims(space, dims, nullptr) >= 0) rows = static_cast<long long>(dims[0]);
    H5Sclose(space);
    H5Dclose(d);
  }
  H5Fclose(f);
  return rows;
}

// Serial HDF5 frames: one row per output step, "/Times" of another writer
// kept; a frame whose file is gone stops the run naming file, dataset and
// output step, and the frames written before it stay in the file.
TEST(FluidResults, AnHdf5FrameThatCannotBeWrittenStopsTheRunAndKeepsTheEarlierFrames) {
  Directory dir("hdf5");
  if (kMyRank == kMPIControl) {
    bool made = false;
    tarrow::results::H5File f = tarrow::results::H5File::OpenResult("DURAVA_results.h5", made,
                                                                    tarrow::results::H5File::Format::Default);
    f.EnsureGroup("/Times");
    f.InitTime("/Times/Time", 0.0, 0);
    f.Close();
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  Model r;
  OneTet(r, false, {3}, {1});
  r.fc.hdf5 = true;
  r.Start();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  r.f.IterateFluid();
  r.f.IterateFluid();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  EXPECT_EQ(r.f.framesWritten, 2);
  if (kMyRank == kMPIControl) fs::rename("DURAVA_results.h5", "kept.h5");
  WMPI_Barrier(WMPI_COMM_WORLD);
  r.f.IterateFluid();
  ASSERT_FALSE(r.f.status.ok());
  if (kMyRank != kMPIControl) return;
  const std::string m = r.f.status.message();
  EXPECT_NE(m.find("the fluid HDF5 frame 3 (fluid time 0.003 s) was not written: \"DURAVA_results.h5\""),
            std::string::npos) << m;
  EXPECT_FALSE(fs::exists("fluid0DURAVA_results.dat"));
  EXPECT_EQ(Rows("kept.h5", "/Times/FCTime"), 2);
  EXPECT_EQ(Rows("kept.h5", "/Times/Time"), 1);
  for (const char* q : {"Vx", "Vy", "Vz", "Temperature", "Density", "MassRate", "HeatRate"})
    EXPECT_EQ(Rows("kept.h5", std::string("/fluidDURAVA_results/Fluid0/") + q), 2) << q;
  EXPECT_EQ(Rows("kept.h5", "/fluidDURAVA_results/Flag"), 1);
}

TEST(FluidResults, BadSettingsAndAFileThatCannotBeCreatedStopTheSetUp) {
  struct Row {
    const char* name;
    std::vector<int> every;
    bool blockFile;
    const char* message;
  };
  const Row rows[] = {
      {"write every 0", {0, 1}, false, "\"durava.call\" line 9: fluid interval 1 writes every 0 steps; give 1 or more"},
      {"too few entries", {1}, false,
       "\"durava.call\" line 9: \"FluidOut\" gives 1 write intervals for 2 fluid intervals; give one per interval"},
      {"a directory in the file's place", {1, 1}, true, "the fluid result file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Directory dir("refused");
    if (row.blockFile && kMyRank == kMPIControl) fs::create_directory("fluid0DURAVA_results.dat");
    WMPI_Barrier(WMPI_COMM_WORLD);
    Model r;
    OneTet(r, true, {1, 1}, row.every);
    r.fc.keywordLines["FluidOut"] = 9;
    r.Start();
    ASSERT_FALSE(r.f.status.ok());
    EXPECT_NE(r.f.status.message().find(row.message), std::string::npos) << r.f.status.message();
    if (!row.blockFile) {
      EXPECT_FALSE(fs::exists("fluid0DURAVA_results.dat"));
      EXPECT_FALSE(fs::exists("simple_plot_fluid.dat"));
    }
  }
}

}  // namespace
