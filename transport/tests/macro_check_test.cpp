// The check of case macros before they run: shell commands and unknown
// commands anywhere in the macro tree stop the run naming file and line.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/CoreTestSupport.h"
#include "transport/MacroCheck.h"

namespace {

const std::set<std::string> kKnown{"/control/execute", "/control/loop",  "/control/foreach", "/control/shell",
                                   "/control/alias",   "/control/unalias", "/control/getVal", "/control/doif",
                                   "/control/add",     "/control/macroPath", "/gps/particle",  "/voskbound/setX",
                                   "/testem/stepMax",  "/run/beamOn"};
bool Known(const std::string& c) { return kKnown.count(c) > 0; }

// No fault when `problem` is null, else that one at file and line.
void ExpectFault(const std::optional<MacroFault>& f, const char* file, int line, const char* problem) {
  if (problem == nullptr) {
    EXPECT_FALSE(f.has_value()) << Describe(*f);
    return;
  }
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->file, file);
  EXPECT_EQ(f->line, line);
  EXPECT_EQ(f->problem, problem);
}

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
      {"a loop that ends", "/control/loop once.mac i 0 3 1\n/control/loop once.mac i 3 0 -0.5\n", nullptr, 0, nullptr},
      {"a loop whose step does not advance", "/control/loop once.mac i 0 1 1e-300\n", "sub.mac", 1,
       "the loop is refused: its step is too small to change the counter, so the loop would never end"},
      {"a loop of zero step", "/control/loop once.mac i 0 3 0\n", "sub.mac", 1,
       "the loop is refused: its step is 0, so the counter never advances"},
      {"a loop past the bound", "/control/loop once.mac i 0 1e9\n", "sub.mac", 1,
       "the loop is refused: it would run its macro 1000000001 times, more than 100000"},
      {"a loop to infinity", "/control/loop once.mac i 0 1e400\n", "sub.mac", 1,
       "the loop's value \"1e400\" is not a finite number"},
      {"a loop of alias values", "/control/alias n 2\n/control/loop once.mac i 0 {n}\n", nullptr, 0, nullptr},
      {"a pipe executed", "/control/execute pipe.mac\n", "sub.mac", 1,
       "the macro is not a regular file but a pipe, socket or device"},
      {"a device executed", "/gps/particle e-\n/control/execute /dev/zero\n", "sub.mac", 2,
       "the macro is not a regular file but a pipe, socket or device"},
      {"a directory looped over", "/control/loop folder.mac i 0 1\n", "sub.mac", 1,
       "the macro is a directory, not a file"},
      {"alias never set", "/gps/particle e-\n/control/execute {name}.mac\n", "sub.mac", 2,
       "alias {name} is not set at this line"},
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
    ExpectFault(f, c.file, c.line, c.problem);
  }
  coretest::ScratchDir empty;
  const auto f = CheckMacro("geo.mac", Known);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(Describe(*f), "geo.mac:0: cannot open the macro (geo.mac)");
}

// The toolkit resolves aliases in the whole line before it takes the command
// word, so every way of spelling a shell command or a macro through aliases
// must be seen resolved; what only the running toolkit could resolve is
// refused at its line.
struct AliasCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> files;  // name, text; the first is checked
  const char* file;
  int line;
  const char* problem;  // nullptr: no fault
};

TEST(MacroCheck, AliasesAreResolvedAsTheToolkitDoesBeforeTheScan) {
  const char* const kShell = "shell commands are not run from case macros";
  const AliasCase cases[] = {
      {"direct", {{"m.mac", "/control/alias s /control/shell\n{s} touch x\n"}}, "m.mac", 2, kShell},
      {"quoted value", {{"m.mac", "/control/alias s \"/control/shell touch x\"\n{s}\n"}}, "m.mac", 2, kShell},
      {"part of the word", {{"m.mac", "/control/alias c control\n/{c}/shell touch x\n"}}, "m.mac", 2, kShell},
      {"doubled slash", {{"m.mac", "//control//shell touch x\n"}}, "m.mac", 1, kShell},
      {"nested alias",
       {{"m.mac", "/control/alias n s\n/control/alias s /control/shell\n{{n}} touch x\n"}},
       "m.mac",
       3,
       kShell},
      {"alias set from an alias", {{"m.mac", "/control/alias a /control/shell\n/control/alias b {a}\n{b} ls\n"}},
       "m.mac", 3, kShell},
      {"alias-named macro",
       {{"m.mac", "/control/alias m evil.mac\n/control/execute {m}\n"}, {"evil.mac", "/control/shell touch x\n"}},
       "evil.mac",
       1,
       kShell},
      {"loop variable names the macro",
       {{"m.mac", "/control/loop body.mac i 1 2 1\n"},
        {"body.mac", "/control/execute part{i}.mac\n"},
        {"part1.mac", "/gps/particle e-\n"},
        {"part2.mac", "/gps/particle e-\n/control/shell touch x\n"}},
       "part2.mac",
       2,
       kShell},
      {"foreach variable forms the command",
       {{"m.mac", "/control/foreach body.mac w \"gps/particle control/shell\"\n"}, {"body.mac", "/{w} e-\n"}},
       "body.mac",
       1,
       kShell},
      {"conditional command", {{"m.mac", "/control/doif 1 > 0 /control/shell touch x\n"}}, "m.mac", 1, kShell},
      {"macro found on the search path",
       {{"m.mac", "/control/macroPath sub\n/control/execute a.mac\n"},
        {"a.mac", "/gps/particle e-\n"},
        {"sub/a.mac", "/control/shell touch x\n"}},
       "sub/a.mac",
       1,
       kShell},
      {"continued line", {{"m.mac", "/gps/particle e- \\\n/control/shell x\n{s} \\\n\n"}}, "m.mac", 3,
       "alias {s} is not set at this line"},
      {"alias removed", {{"m.mac", "/control/alias p e-\n/control/unalias p\n/gps/particle {p}\n"}}, "m.mac", 3,
       "alias {p} is not set at this line"},
      {"value known only at run time", {{"m.mac", "/control/getVal v /gps/particle\n/control/execute {v}.mac\n"}},
       "m.mac", 2, "alias {v} holds a value only the running toolkit knows (/control/getVal)"},
      {"unmatched brace", {{"m.mac", "/control/alias s x\n/control/execute {s.mac\n"}}, "m.mac", 2,
       "unmatched alias brace"},
      {"endless loop", {{"m.mac", "/control/loop body.mac i 0 1 0\n"}, {"body.mac", "/gps/particle e-\n"}}, "m.mac",
       1, "the loop is refused: its step is 0, so the counter never advances"},
      {"resolved and clean",
       {{"m.mac",
         "/control/alias p e-\n/control/add n 1 1\n/control/loop body.mac i 1 {n} 1\n# {never} resolved\n"
         "/gps/particle {p} # {nor} this\n"},
        {"body.mac", "/gps/particle {p}\n/control/execute part{i}.mac\n"},
        {"part1.mac", "/testem/stepMax 1 mm\n"},
        {"part2.mac", "/testem/stepMax 2 mm\n"}},
       nullptr,
       0,
       nullptr},
  };
  for (const AliasCase& c : cases) {
    SCOPED_TRACE(c.what);
    coretest::ScratchDir folder;
    std::filesystem::create_directory("sub");
    for (const auto& [name, text] : c.files) std::ofstream(name) << text;
    const auto f = CheckMacro(c.files.front().first, Known);
    ExpectFault(f, c.file, c.line, c.problem);
  }
}

// The master macro's lines run after the geometry macro and see its aliases.
TEST(MacroCheck, AliasesCarryFromOneMacroToTheNext) {
  coretest::ScratchDir folder;
  std::ofstream("geo.mac") << "/control/alias s /control/shell\n";
  std::ofstream("mast.mac") << "/gps/particle e-\n{s} touch x\n";
  MacroState state;
  EXPECT_FALSE(CheckMacro("geo.mac", Known, state).has_value());
  const auto f = CheckMacro("mast.mac", Known, state);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(Describe(*f), "mast.mac:2: shell commands are not run from case macros (/control/shell)");
}

}  // namespace
