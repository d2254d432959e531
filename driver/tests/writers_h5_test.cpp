#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "driver/ResultWriters.h"
#include "driver/results/H5Layer.h"
#include "driver/tests/H5ReadBack.h"
#include "driver/tests/WriterFixture.h"

namespace {

using namespace tarrow::driver;
using namespace tarrow::driver::testing;

struct SerialH5 : ::testing::TestWithParam<int> {
  WriterCase c;
  ResultRecord r;
  ScratchDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string("_") +
                 std::to_string(GetParam())};
  void SetUp() override {
    r.resultDir = dir.path.string();
    c.s.deflate = GetParam();
  }
};

TEST_P(SerialH5, LayoutShapesChunksFiltersTypesAndFlags) {
  c.s.transportOn = true;
  c.s.particleFluxOn = true;
  c.flux[1] = {std::vector<double>(9, 1.0), std::vector<double>(3, 2.0)};
  c.ionDose.assign(9, 3.0);
  PrintPreResultsHDF5(r, c.s);
  const int k = 2;
  for (int i = 0; i <= k; ++i) {
    c.s.time = (i + 1) * 1e-6;
    PrintResultsHDF5(r, c.s);
    for (int t = 0; t < 3; ++t) PrintFluxValuesHDF5(r, c.s, t);
  }
  ASSERT_FALSE(r.writersFailed) << r.writerFailure;
  H5Read f(SerialResultPath(r));
  ASSERT_GE(f.file, 0);
  using D = std::vector<hsize_t>;
  EXPECT_EQ(f.Dims("/Mesh/Nodes"), (D{9, 3}));
  EXPECT_EQ(f.Chunk("/Mesh/Nodes"), (D{9, 3}));
  EXPECT_EQ(f.Dims("/Mesh/Elements"), (D{3, 9}));
  EXPECT_EQ(f.Dims("/Mesh/Index"), (D{9, 1}));
  const auto elements = f.Ints("/Mesh/Elements");
  EXPECT_EQ(std::vector<int>(elements.begin() + 9, elements.begin() + 18),
            (std::vector<int>{4, 4, 5, 6, 8, 0, 0, 0, 0}));
  EXPECT_EQ(f.Ints("/preDURAVA_results/Boundary"), (std::vector<int>{9, 9, 0, 0, 2, 2, -1, -1, 2}));
  EXPECT_EQ(f.Ints("/preDURAVA_results/Material"), (std::vector<int>{7, 7, 7, 7, 9, 9, 9, 9, 9}));
  EXPECT_FALSE(f.Has("/preDURAVA_results/Bx"));
  for (const char* flag : {"/preDURAVA_results/Flag", "/vuzUVORIZ_results/Flag", "/radDURAVA_results/Flag",
                           "/fluxDURAVA_results/Flag"}) {
    EXPECT_EQ(f.Dims(flag), (D{1}));
    EXPECT_TRUE(f.IsLittleEndian(flag, H5T_INTEGER, 4));
  }
  EXPECT_EQ(f.Ints("/vuzUVORIZ_results/Flag"), std::vector<int>{1});
  EXPECT_EQ(f.Ints("/radDURAVA_results/Flag"), std::vector<int>{0});
  EXPECT_EQ(f.Dims("/Times/Time"), (D{k + 1}));
  EXPECT_EQ(f.Doubles("/Times/Time"), (std::vector<double>{1e-6, 2e-6, 3e-6}));
  for (const char* name : {"Potential", "Ex", "Bz", "Jx", "Sigma", "EnergyDens", "DuravaDens", "ArcNode"}) {
    const std::string p = std::string("/vuzUVORIZ_results/") + name;
    EXPECT_EQ(f.Dims(p), (D{k + 1, 9})) << p;
    EXPECT_EQ(f.Chunk(p), (D{1, 9})) << p;
    EXPECT_EQ(f.Deflate(p), GetParam()) << p;
  }
  EXPECT_TRUE(f.IsLittleEndian("/vuzUVORIZ_results/Potential", H5T_FLOAT, 8));
  EXPECT_TRUE(f.IsLittleEndian("/vuzUVORIZ_results/ArcNode", H5T_INTEGER, 4));
  EXPECT_DOUBLE_EQ(f.Doubles("/vuzUVORIZ_results/EnergyDens")[0], 4.4270939064);
  EXPECT_EQ(f.Ints("/vuzUVORIZ_results/ArcNode")[2], 1);
  EXPECT_EQ(f.Ints("/vuzUVORIZ_results/ArcNode")[3], 0);
  const auto total = f.Doubles("/radDURAVA_results/TotalIDose");
  EXPECT_NEAR(total[2 * 9 + 4], 3.0 * 3e-6, 1e-18);
  EXPECT_DOUBLE_EQ(f.Doubles("/radDURAVA_results/FluxDens")[4], 1.0);
  EXPECT_DOUBLE_EQ(f.Doubles("/radDURAVA_results/FluxDens")[2], 3.0);
  EXPECT_EQ(f.Dims("/fluxDURAVA_results/FluxDurava2/EBin1"), (D{k + 1, 9}));
  EXPECT_TRUE(f.Has("/fluxDURAVA_results/FluxDurava1"));
  EXPECT_FALSE(f.Has("/fluxDURAVA_results/FluxDurava1/EBin0"));
}

INSTANTIATE_TEST_SUITE_P(DeflateLevels, SerialH5, ::testing::Values(0, 6));

TEST_P(SerialH5, ParticleAndSpaceChargeSeries) {
  c.s.speciesCount = 2;
  NodeVectors density(3), temperature(3);
  density[2] = Full(std::vector<double>(9, 5.0));
  temperature[1] = Full(std::vector<double>(9, 1.602e-19));
  c.s.picDensity = &density;
  c.s.picTemperature = &temperature;
  NodeVectors wake(2);
  c.s.wakeDensities = &wake;
  c.s.picNonlinear = true;
  PrintPreResultsHDF5(r, c.s);
  PrintPICResultsHDF5(r, c.s);
  PrintSpaceDuravaHDF5(r, c.s);
  PrintSpaceDuravaHDF5(r, c.s);
  ASSERT_FALSE(r.writersFailed) << r.writerFailure;
  H5Read f(SerialResultPath(r));
  EXPECT_EQ(f.Ints("/picDURAVA_results/Flag"), std::vector<int>{1});
  // Density + s holds moment set s + 1.
  EXPECT_EQ(f.Doubles("/picDURAVA_results/Density1")[0], 5.0);
  EXPECT_NEAR(f.Doubles("/picDURAVA_results/Temp0")[0], 1.602e-19 / keDurava, 1e-12);
  for (const char* p : {"/picDURAVA_results/px1", "/picDURAVA_results/Zadizi"})
    EXPECT_EQ(f.Dims(p), (std::vector<hsize_t>{1, 9})) << p;
  EXPECT_FALSE(f.Has("/picDURAVA_results/Density2"));
  EXPECT_FALSE(f.Has("/spaceDURAVA_results/Barometric"));
  EXPECT_EQ(f.Dims("/spaceDURAVA_results/NonLinear"), (std::vector<hsize_t>{2, 9}));
  EXPECT_EQ(f.Dims("/spaceDURAVA_results/SpaceDurava2"), (std::vector<hsize_t>{2, 9}));
}

TEST_P(SerialH5, ASurfaceWriterThatMadeTheFileKeepsItsTimesGroup) {
  {
    // A stub of the surface results writer, which runs first in some runs.
    auto file = tarrow::results::H5File::OpenResult(SerialResultPath(r), r.hdf5FileMade,
                                                    tarrow::results::H5File::Format::Default);
    file.CreateGroup("/tarrowSURF_results");
    file.EnsureGroup("/Times");
    file.InitTime("/Times/SCTime", 0.0, 0);
    file.Close();
  }
  PrintPreResultsHDF5(r, c.s);
  PrintResultsHDF5(r, c.s);
  ASSERT_FALSE(r.writersFailed) << r.writerFailure;
  H5Read f(SerialResultPath(r));
  EXPECT_TRUE(f.Has("/Times/SCTime"));
  EXPECT_TRUE(f.Has("/Times/Time"));
  EXPECT_TRUE(f.Has("/tarrowSURF_results"));
}

TEST_P(SerialH5, ASecondRunInTheSameDirectoryLeavesNothingOfTheFirst) {
  c.s.transportOn = true;
  PrintPreResultsHDF5(r, c.s);
  PrintResultsHDF5(r, c.s);
  PrintResultsHDF5(r, c.s);
  ResultRecord second;
  second.resultDir = r.resultDir;
  c.s.transportOn = false;
  PrintPreResultsHDF5(second, c.s);
  PrintResultsHDF5(second, c.s);
  ASSERT_FALSE(second.writersFailed) << second.writerFailure;
  H5Read f(SerialResultPath(r));
  EXPECT_EQ(f.Dims("/Times/Time"), std::vector<hsize_t>{1});
  EXPECT_FALSE(f.Has("/radDURAVA_results"));
}

TEST_P(SerialH5, MinimalFileWritingKeepsOnlyTheMeshAndPreResults) {
  c.s.minimalFileWriting = true;
  PrintPreResultsHDF5(r, c.s);
  PrintResultsHDF5(r, c.s);
  PrintPICResultsHDF5(r, c.s);
  H5Read f(SerialResultPath(r));
  EXPECT_TRUE(f.Has("/preDURAVA_results"));
  EXPECT_FALSE(f.Has("/vuzUVORIZ_results"));
  EXPECT_FALSE(f.Has("/Times"));
  EXPECT_FALSE(f.Has("/picDURAVA_results"));
}

struct SerialH5Failures : ::testing::Test {
  WriterCase c;
  ResultRecord r;
  ScratchDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::ostringstream log;
  std::ostream* saved = kGCout;
  void SetUp() override {
    r.resultDir = dir.path.string();
    kGCout = &log;
  }
  void TearDown() override { kGCout = saved; }
};

TEST_F(SerialH5Failures, ADirectoryNamedLikeTheResultFileEndsTheSetUp) {
  std::filesystem::create_directories(SerialResultPath(r));
  EXPECT_FALSE(CheckResultSettings(r, c.s, false));
  EXPECT_NE(r.writerFailure.find("DURAVA_results.h5"), std::string::npos) << r.writerFailure;
  EXPECT_NE(r.writerFailure.find("not a regular file"), std::string::npos) << r.writerFailure;
}

TEST_F(SerialH5Failures, ADeflateLevelOutsideZeroToNineEndsTheSetUp) {
  c.s.deflate = 10;
  EXPECT_FALSE(CheckResultSettings(r, c.s, false));
  EXPECT_NE(r.writerFailure.find("deflate"), std::string::npos) << r.writerFailure;
}

TEST_F(SerialH5Failures, TheFileReplacedByADirectoryBetweenOutputsStopsTheWriters) {
  PrintPreResultsHDF5(r, c.s);
  PrintResultsHDF5(r, c.s);
  ASSERT_FALSE(r.writersFailed);
  std::filesystem::remove(SerialResultPath(r));
  std::filesystem::create_directories(SerialResultPath(r));
  PrintResultsHDF5(r, c.s);
  EXPECT_TRUE(r.writersFailed);
  EXPECT_NE(log.str().find("DURAVA_results.h5"), std::string::npos) << log.str();
}

}  // namespace
