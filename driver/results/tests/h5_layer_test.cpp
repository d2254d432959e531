/*
 * Exercises the HDF5 layer on real files: each test writes through H5File or the named helpers and
 * closes, and several then read the result back by other means, so that an error in the layer
 * cannot hide itself. The `made` switch carries the state between opens: false makes OpenResult
 * start a new file, true makes it continue the existing one. One test forks a second process to
 * hold a lock on the file.
 */
#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/Globals.h"
#include "driver/results/H5Layer.h"
#include "driver/tests/H5ReadBack.h"

namespace {

namespace fs = std::filesystem;
using namespace tarrow::results;

// Gives each test a directory of its own, named after process and test, so that test processes
// running side by side do not delete or lock each other's files. It is cleared before use as well,
// in case an aborted run left one of the same name.
struct H5LayerTest : ::testing::Test {
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("td_h5layer_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "r.h5").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string path;
};

// Takes the current extent of a dataset straight from the library; the rank is asked first because
// it sizes the vector that the second call fills.
std::vector<hsize_t> Dims(hid_t file, const char* name) {
  hid_t d = H5Dopen2(file, name, H5P_DEFAULT);
  hid_t s = H5Dget_space(d);
  std::vector<hsize_t> dims(static_cast<std::size_t>(H5Sget_simple_extent_ndims(s)));
  H5Sget_simple_extent_dims(s, dims.data(), nullptr);
  H5Sclose(s);
  H5Dclose(d);
  return dims;
}

TEST_F(H5LayerTest, RowSeriesGrowByOneRowPerStepAndEmptyRowsCreateNothing) {
  bool made = false;
  {
    H5File f = H5File::OpenResult(path, made, H5File::Format::Default);
    const double row[3] = {1, 2, 3};
    f.InitRow("/a", row, 3, 0);
    f.InitRow("/empty", row, 0, 0);
    f.InitTime("/t", 0.5, 0);
    f.Close();
  }
  EXPECT_TRUE(made);
  // `made` is still true from the first open, so both passes append to the file instead of
  // truncating it.
  for (int k = 0; k < 2; ++k) {
    H5File f = H5File::OpenResult(path, made, H5File::Format::Default);
    const double row[3] = {4, 5, 6};
    f.StepRow("/a", row, 3);
    f.StepTime("/t", 1.0 + k);
    // A step of width 0 has to pass quietly although no dataset was created for it, so writers
    // need no special case for empty rows.
    f.StepRow("/empty", row, 0);
    EXPECT_THROW(f.StepRow("/a", row, 2), H5Failure);  // width differs
    f.Close();
  }
  hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  // One row from Init and two from the steps give 3; the refused two-value steps must not have
  // extended the series, or there would be more.
  EXPECT_EQ(Dims(file, "/a"), (std::vector<hsize_t>{3, 3}));
  EXPECT_EQ(Dims(file, "/t"), (std::vector<hsize_t>{3}));
  EXPECT_EQ(H5Lexists(file, "/empty", H5P_DEFAULT), 0);
  H5Fclose(file);
}

TEST_F(H5LayerTest, FailuresNameFileObjectCallAndTheLibraryError) {
  bool made = false;
  H5File f = H5File::OpenResult(path, made, H5File::Format::Default);
  const double row[1] = {1};
  f.InitRow("/a", row, 1, 0);
  try {
    f.InitRow("/a", row, 1, 0);
    FAIL() << "a second dataset of one name was created";
  } catch (const H5Failure& e) {
    EXPECT_EQ(e.file, path);
    EXPECT_EQ(e.object, "/a");
    EXPECT_EQ(e.call, "H5Dcreate2");
    EXPECT_FALSE(e.detail.empty());
  }
  // 10 is the first level above the accepted range.
  EXPECT_THROW(f.InitRow("/b", row, 1, 10), H5Failure);  // deflate level outside 0-9
  f.Close();

  // A directory at the result path has to be refused before anything is created, and `made2` must
  // stay false so that the run's next attempt still counts as its first write.
  fs::create_directories(dir / "d.h5");
  bool made2 = false;
  try {
    H5File::OpenResult((dir / "d.h5").string(), made2, H5File::Format::Default);
    FAIL() << "a directory was taken as a result file";
  } catch (const H5Failure& e) {
    EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(made2);
}

TEST_F(H5LayerTest, ASecondRunReplacesTheFileAndLatestFormatFilesStayWritable) {
  for (int run = 0; run < 2; ++run) {
    bool made = false;  // every run starts with its first-write switch
    H5File f = H5File::OpenResult(path, made, H5File::Format::Latest);
    const double row[2] = {1, 2};
    f.InitRow(run == 0 ? "/first" : "/second", row, 2, 6);
    f.Close();
    // The first open set `made`, so this one must keep the dataset just written; the second pass,
    // with a fresh `made`, drops "/first" and "/g0".
    H5File g = H5File::OpenResult(path, made, H5File::Format::Latest);
    g.CreateGroup("/g" + std::to_string(run));
    g.Close();
  }
  hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  EXPECT_EQ(H5Lexists(file, "/first", H5P_DEFAULT), 0);
  EXPECT_EQ(H5Lexists(file, "/g0", H5P_DEFAULT), 0);
  EXPECT_GT(H5Lexists(file, "/second", H5P_DEFAULT), 0);
  EXPECT_GT(H5Lexists(file, "/g1", H5P_DEFAULT), 0);
  H5Fclose(file);
}

TEST_F(H5LayerTest, AWriterWaitsForAReaderToLetGoOfTheFile) {
  bool made = false;
  {
    H5File f = H5File::OpenResult(path, made, H5File::Format::Default);
    f.Close();
  }
  // The pipe orders the two processes: the parent may try its open only once the child holds the
  // lock, otherwise it could get in first and wait for nothing.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A reader: holds the shared lock HDF5 readers take, for a while.
    int fd = ::open(path.c_str(), O_RDONLY);
    ::flock(fd, LOCK_SH);
    // This byte reports that the lock is held. The child then ends with _exit, which skips
    // TearDown, so it does not remove the directory the parent is still using; its exit also drops
    // the lock.
    char c = 'x';
    (void)!::write(ready[1], &c, 1);
    ::usleep(600000);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  std::ostringstream log;
  // The waiting message goes to this global stream, so it is captured here and put back before
  // `log` goes out of scope.
  std::ostream* saved = kGCout;
  kGCout = &log;
  const auto t0 = std::chrono::steady_clock::now();
  H5File f = H5File::Open(path);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.CreateGroup("/after");
  f.Close();
  kGCout = saved;
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child holds the lock for 0.6 s; half of that leaves room for the parent being scheduled
  // late after reading the byte.
  EXPECT_GT(waited, 0.3);
  EXPECT_NE(log.str().find("is held by a reader"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find(path), std::string::npos);
}

}  // namespace

namespace {

TEST_F(H5LayerTest, NamedHelpersRefuseToReadPastTheRow) {
  bool made = false;
  H5File f = H5File::OpenResult(path, made, H5File::Format::Default);
  const std::vector<double> row{1, 2};
  EXPECT_THROW(HDF5InitWrite(f, "/a", 3, row, 0), H5Failure);
  // This works only if the refused call above created nothing, since a second dataset of one name
  // fails.
  HDF5InitWrite(f, "/a", 2, row, 0);
  HDF5StepWrite(f, "/a", 2, row);
  EXPECT_THROW(HDF5StepWriteInt(f, "/a", 1, std::vector<int>{}), H5Failure);
  f.Close();
}

}  // namespace

namespace {

TEST_F(H5LayerTest, StringRowSeriesStoreVariableLengthTextThroughTheDeflateFilter) {
  bool made = false;
  // Lengths from 0 to 300 and characters special to markup show that the text is stored neither
  // cut, padded nor escaped.
  const std::vector<std::string> first{"Kapton", "", "a<b&\"c'", std::string(300, 'w')};
  const std::vector<std::string> second{"x", "yy", "zzz", "Aluminium"};
  {
    H5File f = H5File::OpenResult(path, made, H5File::Format::Default);
    HDF5InitWriteString(f, "/m", 4, first, 0);
    HDF5InitWriteString(f, "/none", 0, first, 0);  // no dataset of width 0
    f.Close();
  }
  {
    H5File f = H5File::Open(path);
    HDF5StepWriteString(f, "/m", 4, second);
    // Neither refused step may leave a row behind: the extent read below is still two rows of
    // four.
    EXPECT_THROW(HDF5StepWriteString(f, "/m", 3, second), H5Failure);  // width differs
    EXPECT_THROW(HDF5StepWriteString(f, "/m", 5, second), H5Failure);  // past the row
    f.Close();
  }
  const tarrow::driver::testing::H5Read r(path);
  EXPECT_EQ(r.Dims("/m"), (std::vector<hsize_t>{2, 4}));
  EXPECT_FALSE(r.Has("/none"));
  // The strings come back row by row, so the expected list is the first row followed by the
  // second.
  std::vector<std::string> both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(r.Strings("/m"), both);
  EXPECT_TRUE(r.IsVariableString("/m"));
  EXPECT_EQ(r.Deflate("/m"), 0);
  // A chunk holds one output row, so adding a row leaves the earlier chunks as they are.
  EXPECT_EQ(r.Chunk("/m"), (std::vector<hsize_t>{1, 4}));
}

}  // namespace
