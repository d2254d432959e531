// The check of case macros before they run: shell commands and unknown
// commands anywhere in the macro tree stop the run naming file and line.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "core/tests/CoreTestSupport.h"
#include "transport/MacroCheck.h"

namespace {

const std::set<std::string> kKnown{"/control/execute", "/control/loop", "/control/shell", "/gps/particle",
                                   "/voskbound/setX", "/testem/stepMax", "/run/beamOn"};
bool Known(const std::string& c) { return kKnown.count(c) > 0; }

struct Case {
  const char* what;
  const char* sub;  // the executed macro's text
  const char* file;
  int line;
  const char* problem;  // nullptr: no fault
};

TEST(MacroCheck, FaultsAnywhereInTheMacroTreeNameTheirFileAndLine) {
  const Case cases[] = {
      {"clean", "# comment\n\n/gps/particle e-\n", nullptr, 0, nullptr},
      {"shell in an executed macro", "/gps/particle e-\n\n/control/shell rm -rf x\n", "sub.mac", 3,
       "shell commands are not run from case macros"},
      {"bare word", "/gps/particle e-\nG4Cut 0.7\n", "sub.mac", 2, "no such command"},
      {"unknown command", "/testem/stepMax 1 mm\n/testem/phys/nothing\n", "sub.mac", 2, "no such command"},
      {"executes itself", "/control/execute sub.mac\n", "sub.mac", 1, "macros nest deeper than 16 levels"},
      {"missing macro", "/control/loop absent.mac i 0 3 1\n", "sub.mac", 1, "cannot open the macro"},
      {"alias left for the toolkit", "/control/execute {name}.mac\n/gps/particle {p}\n", nullptr, 0, nullptr},
      {"a loop that ends", "/control/loop once.mac i 0 3 1\n/control/loop once.mac i 3 0 -0.5\n", nullptr, 0, nullptr},
      {"a loop whose step does not advance", "/control/loop once.mac i 0 1 1e-300\n", "sub.mac", 1,
       "the loop is refused: its step is too small to change the counter, so the loop would never end"},
      {"a loop of zero step", "/control/loop once.mac i 0 3 0\n", "sub.mac", 1,
       "the loop is refused: its step is 0, so the counter never advances"},
      {"a loop past the bound", "/control/loop once.mac i 0 1e9\n", "sub.mac", 1,
       "the loop is refused: it would run its macro 1000000001 times, more than 100000"},
      {"a loop to infinity", "/control/loop once.mac i 0 1e400\n", "sub.mac", 1,
       "the loop's value \"1e400\" is not a finite number"},
      {"a loop of alias values", "/control/loop once.mac i 0 {n}\n", nullptr, 0, nullptr},
      {"a pipe executed", "/control/execute pipe.mac\n", "sub.mac", 1,
       "the macro is not a regular file but a pipe, socket or device"},
      {"a device executed", "/gps/particle e-\n/control/execute /dev/zero\n", "sub.mac", 2,
       "the macro is not a regular file but a pipe, socket or device"},
      {"a directory looped over", "/control/loop folder.mac i 0 1\n", "sub.mac", 1,
       "the macro is a directory, not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    coretest::ScratchDir folder;
    std::ofstream("geo.mac") << "/voskbound/setX\n/control/execute sub.mac\n/run/beamOn 1\n";
    std::ofstream("sub.mac") << c.sub;
    std::ofstream("once.mac") << "/gps/particle e-\n";
    ASSERT_EQ(::mkfifo("pipe.mac", 0600), 0);
    std::filesystem::create_directory("folder.mac");
    const auto f = CheckMacro("geo.mac", Known);
    if (c.problem == nullptr) {
      EXPECT_FALSE(f.has_value()) << Describe(*f);
      continue;
    }
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->file, c.file);
    EXPECT_EQ(f->line, c.line);
    EXPECT_EQ(f->problem, c.problem);
  }
  coretest::ScratchDir empty;
  const auto f = CheckMacro("geo.mac", Known);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(Describe(*f), "geo.mac:0: cannot open the macro (geo.mac)");
}

}  // namespace
