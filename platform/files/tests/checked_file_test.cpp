// Each kind of path a case can name, read by the checked opener: only a
// regular file within the bound is read, everything else is refused at once
// (the FIFO has no writer, so a blocking read would hang the test).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/CheckedFile.h"

namespace {

namespace fs = std::filesystem;
using tarrow::FileOpen;

class CheckedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("checked_file_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "text.dat") << "1 2\n3 4\n";
    std::ofstream(dir_ / "empty.dat");
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string At(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(CheckedFile, OnlyRegularFilesWithinTheBoundAreRead) {
  struct Case {
    std::string path;
    std::size_t most;
    FileOpen expected;
    const char* text;
  };
  const Case cases[] = {
      {At("text.dat"), tarrow::kMostCaseFileBytes, FileOpen::kRead, "1 2\n3 4\n"},
      {At("empty.dat"), tarrow::kMostCaseFileBytes, FileOpen::kRead, ""},
      {At("text.dat"), 8, FileOpen::kRead, "1 2\n3 4\n"},
      {At("text.dat"), 7, FileOpen::kTooLarge, ""},
      {At("folder"), tarrow::kMostCaseFileBytes, FileOpen::kDirectory, ""},
      {At("fifo"), tarrow::kMostCaseFileBytes, FileOpen::kNotRegular, ""},
      {"/dev/zero", tarrow::kMostCaseFileBytes, FileOpen::kNotRegular, ""},
      {"/dev/null", tarrow::kMostCaseFileBytes, FileOpen::kNotRegular, ""},
      {"/dev/urandom", tarrow::kMostCaseFileBytes, FileOpen::kNotRegular, ""},
      {At("gone.dat"), tarrow::kMostCaseFileBytes, FileOpen::kMissing, ""},
      {At("text.dat/below"), tarrow::kMostCaseFileBytes, FileOpen::kMissing, ""},
  };
  for (const Case& c : cases) {
    std::string text = "left over";
    EXPECT_EQ(tarrow::ReadRegularFile(c.path, text, c.most), c.expected) << c.path;
    EXPECT_EQ(text, c.text) << c.path;
    if (c.most == tarrow::kMostCaseFileBytes) {
      EXPECT_EQ(tarrow::RegularFileKind(c.path), c.expected) << c.path;
    }
    EXPECT_EQ(std::string(tarrow::FileOpenProblem(c.expected)).empty(), c.expected == FileOpen::kRead);
    // The streaming opener refuses alike and reads the same text.
    std::ifstream stream;
    EXPECT_EQ(tarrow::OpenRegularStream(c.path, stream, c.most), c.expected) << c.path;
    EXPECT_EQ(stream.is_open(), c.expected == FileOpen::kRead) << c.path;
    if (stream.is_open()) {
      const std::string streamed{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
      EXPECT_EQ(streamed, c.text) << c.path;
    }
  }
}

// A stream opened on the checked file goes on reading that file after its
// name is taken by a FIFO: the name is not opened a second time.
TEST_F(CheckedFile, AStreamKeepsTheFileItChecked) {
  std::ifstream stream;
  ASSERT_EQ(tarrow::OpenRegularStream(At("text.dat"), stream), FileOpen::kRead);
  fs::rename(At("text.dat"), At("moved.dat"));
  fs::rename(At("fifo"), At("text.dat"));
  double a = 0, b = 0, c = 0, d = 0;
  stream >> a >> b >> c >> d;
  EXPECT_TRUE(stream) << "the stream lost its file";
  EXPECT_EQ(a + b + c + d, 10.0);
  // Reopening by the name now refuses the FIFO without blocking.
  EXPECT_EQ(tarrow::OpenRegularStream(At("text.dat"), stream), FileOpen::kNotRegular);
  EXPECT_FALSE(stream.is_open());
}

}  // namespace
