// Runs the case reader over lines in memory, with side files in a fresh
// folder and the log captured.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/CaseEcho.h"
#include "core/CaseReader.h"
#include "core/Globals.h"
#include "core/tests/SettingObjects.h"

namespace tarrow::test {

// Every read yields one CaseRun holding the settings objects, the record, the context and the text
// logged meanwhile. Read and ReadFile differ only in the reader call they hand to Run, which lets
// the caller prepare the run, builds a reader over the run's own objects and points the global log
// stream at a buffer while it reads. TD_RUN_CASES repeats this for a table of LineCase rows and
// hands each finished run to the row's check.
struct CaseRun : SettingObjects {
  CaseInputRecord record;
  CaseReadContext context;
  std::string log;

  bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

class CaseReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests in parallel processes out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("case_reader_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Kept in the fixture so that TearDown can restore the stream even if a read throws before Run
    // does.
    savedLog_ = kGCout;
  }
  void TearDown() override {
    kGCout = savedLog_;
    std::filesystem::remove_all(dir_);
  }

  void File(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Dir() const { return dir_.string(); }

  // `prepare` sets the record and context before reading (fluid components,
  // switches from the first pass).
  CaseRun Read(const std::vector<std::string>& lines,
               const std::function<void(CaseRun&)>& prepare = {}) const {
    return Run(prepare, [&](CaseReader& reader) { reader.ReadLines(lines); });
  }
  CaseRun ReadFile(const std::string& name,
                   const std::function<void(CaseRun&)>& prepare = {}) const {
    return Run(prepare, [&](CaseReader& reader) { reader.ReadFile(name); });
  }

 private:
  CaseRun Run(const std::function<void(CaseRun&)>& prepare,
              const std::function<void(CaseReader&)>& read) const {
    CaseRun run;
    // Set before prepare runs, so that prepare may still replace it.
    run.context.directory = Dir();
    if (prepare) prepare(run);
    std::ostringstream log;
    kGCout = &log;
    SettingOwners owners = run.Owners();
    CaseReader reader(run.record, owners, run.context);
    read(reader);
    // The buffer is local, so the global pointer must leave it before this function returns.
    kGCout = savedLog_;
    run.log = log.str();
    return run;
  }

  std::filesystem::path dir_;
  std::ostream* savedLog_ = nullptr;
};

// One row of a table of cases: the case lines, and what must hold after.
struct LineCase {
  const char* name;
  std::vector<std::string> lines;
  std::function<void(const CaseRun&)> check;
  std::function<void(CaseRun&)> prepare = {};
};

inline std::function<void(CaseRun&)> FluidComponents(int n, bool fluidOn = true) {
  return [n, fluidOn](CaseRun& run) {
    run.record.fluidComponentCount = n;
    run.context.fluidEnabled = fluidOn;
  };
}

}  // namespace tarrow::test

// Expands to an unqualified Read, so it works only inside a CaseReaderTest body. A failed ASSERT
// in a check leaves that lambda only, and the remaining rows still run.
#define TD_RUN_CASES(cases)                                  \
  for (const auto& c : cases) {                              \
    SCOPED_TRACE(c.name);                                    \
    const ::tarrow::test::CaseRun run = Read(c.lines, c.prepare); \
    c.check(run);                                            \
  }
