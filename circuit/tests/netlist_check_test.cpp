// What a case may hand the engine: netlists and the files they include, the
// control lines and the engine's start-up file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "circuit/CircuitAll.h"
#include "circuit/NetlistCheck.h"
#include "circuit/tests/CaseDirectory.h"

namespace {

using circuittest::CaseDirectory;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (std::istringstream in(text); std::getline(in, line);) out.push_back(line);
  return out;
}

constexpr const char* kRC = "rc\nV1 in 0 external\nR1 in out 1k\nC1 out 0 1u\n";

TEST(NetlistCheck, RefusesWhatWouldRunCommandsOrBreakTheRunInTheNetlistAndEveryFileItIncludes) {
  const struct {
    const char* what;
    std::map<std::string, std::string> files;  // "net.cir" is the netlist
    const char* file;                         // of the refused line; null: accepted
    int line;
    const char* rule;
  } cases[] = {
      {"a plain RC netlist", {{"net.cir", std::string(kRC) + ".end\n"}}, nullptr, 0, ""},
      {"a control block", {{"net.cir", std::string(kRC) + " .Control\nshell ls\n.endc\n"}}, "net.cir", 5, ".control"},
      {"a stray block end", {{"net.cir", std::string(kRC) + ".endc\n"}}, "net.cir", 5, ".control"},
      {"an exec block", {{"net.cir", std::string(kRC) + ".EXEC\n"}}, "net.cir", 5, ".exec"},
      {"a script title", {{"net.cir", "*ng_script\nshell ls\n"}}, "net.cir", 1, "*ng_script"},
      {"a title that reads like an analysis", {{"net.cir", ".tran of the week\nR1 a 0 1\n"}}, nullptr, 0, ""},
      {"an analysis of its own", {{"net.cir", std::string(kRC) + ".tran 1u 1m\n"}}, "net.cir", 5, "appends its own"},
      {"a control block in an included file",
       {{"net.cir", std::string(kRC) + ".include models.inc\n"}, {"models.inc", "R2 out 0 1k\n.control\n"}},
       "models.inc", 2, ".control"},
      {"a nested include found beside the file that includes it",
       {{"net.cir", std::string(kRC) + ".inc sub/a.inc\n"}, {"sub/a.inc", ".include b.inc\n"}, {"sub/b.inc", ".exec\n"}},
       "sub/b.inc", 1, ".exec"},
      {"a nested include found first in the working directory, as the engine looks",
       {{"net.cir", std::string(kRC) + ".inc sub/a.inc\n"}, {"sub/a.inc", ".include b.inc\n"},
        {"sub/b.inc", ".control\n"}, {"b.inc", "R3 out 0 1k\n"}},
       nullptr, 0, ""},
      {"an include cycle",
       {{"net.cir", std::string(kRC) + ".include a.inc\n"}, {"a.inc", ".include b.inc\n"}, {"b.inc", ".include a.inc\n"}},
       "b.inc", 1, "includes itself"},
      {"a netlist that includes itself", {{"net.cir", std::string(kRC) + ".include net.cir\n"}}, "net.cir", 5,
       "includes itself"},
      {"a missing include", {{"net.cir", std::string(kRC) + ".include nowhere.inc\n"}}, "net.cir", 5, "does not open"},
      {"a quoted include name with a space",
       {{"net.cir", std::string(kRC) + ".include \"my models.inc\"\n"}, {"my models.inc", ".control\n"}},
       "my models.inc", 1, ".control"},
      {"a library section read from a file",
       {{"net.cir", std::string(kRC) + ".lib models.lib fast\n"}, {"models.lib", ".lib fast\nR4 a 0 1\n.endl\n.control\n"}},
       "models.lib", 4, ".control"},
      {"library sections, which name no file",
       {{"net.cir", std::string(kRC) + ".lib models.lib fast\n"}, {"models.lib", ".lib fast\nR4 a 0 1\n.endl fast\n"}},
       nullptr, 0, ""},
      {"an external source with a value before the word", {{"net.cir", "rc\nV1 in 0 dc 0 external\n"}}, "net.cir", 2,
       "right after its two nodes"},
      {"an external current source continued on the next line", {{"net.cir", "rc\nI1 0 in 0\n+ external\nR1 in 0 1\n"}},
       "net.cir", 2, "right after its two nodes"},
      {"a node named like the word", {{"net.cir", "rc\nV1 external 0 dc 1\nR1 external 0 1\n"}}, nullptr, 0, ""},
      {"a control byte", {{"net.cir", std::string(kRC) + "R9 out 0 1k\x01\n"}}, "net.cir", 5, "0x01 is not printable"},
      {"bytes outside text in an included file",
       {{"net.cir", std::string(kRC) + ".include m.inc\n"}, {"m.inc", "* \xff\xfe\n"}}, "m.inc", 1, "0xff"},
      {"a function that calls itself", {{"net.cir", std::string(kRC) + ".func f(x) {f(x)}\n"}}, "net.cir", 5,
       "calls itself"},
      {"functions that call each other",
       {{"net.cir", std::string(kRC) + ".func g(x) = {2*h(x)}\n.include f.inc\n"}, {"f.inc", ".func h(y) { g (y) + 1 }\n"}},
       "net.cir", 5, "\"g\" calls itself"},
      {"functions that call others", {{"net.cir", std::string(kRC) + ".func h(x) {x*x}\n.func g(x) {h(x)+h(2)}\n"}},
       nullptr, 0, ""},
      {"an include of a device that never ends", {{"net.cir", std::string(kRC) + ".include /dev/zero\n"}}, "net.cir", 5,
       "not a regular file"},
      {"an include of a pipe", {{"net.cir", std::string(kRC) + ".include pipe.inc\n"}, {"pipe.inc", "<fifo>"}},
       "net.cir", 5, "not a regular file"},
      {"an include of a directory", {{"net.cir", std::string(kRC) + ".include lib\n"}, {"lib", "<dir>"}}, "net.cir",
       5, "is a directory"},
  };
  for (const auto& c : cases) {
    CaseDirectory dir("netlist");
    for (const auto& [name, text] : c.files) {
      if (text == "<fifo>") ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
      else if (text == "<dir>") std::filesystem::create_directory(name);
      else dir.Write(name, text);
    }
    const tarrow::Refusal r = tarrow::CheckNetlist("net.cir", Lines(c.files.at("net.cir")), true);
    if (!c.file) {
      EXPECT_FALSE(r) << c.what << ": " << r.Text();
      continue;
    }
    EXPECT_EQ(r.file, c.file) << c.what;
    EXPECT_EQ(r.line, c.line) << c.what;
    EXPECT_NE(r.rule.find(c.rule), std::string::npos) << c.what << ": " << r.rule;
  }
}

TEST(NetlistCheck, ControlLinesMaySetButNotRunWriteOrRedirect) {
  const struct {
    const char* line;
    bool sent;
  } cases[] = {
      {"", true},
      {"   ", true},
      {"set temp = 50", true},
      {"UNSET noinit", true},
      {"option reltol=1e-4", true},
      {"options abstol=1e-14", true},
      {"alter R1 = 2k", true},
      {"altermod nch vth0 = 0.5", true},
      {"save out in", true},
      {"shell touch x", false},
      {"source evil.cir", false},
      {"codemodel /tmp/x.cm", false},
      {"pre_osdi /tmp/x.osdi", false},
      {"load result.raw", false},
      {"write result.raw", false},
      {"wrdata result.txt out", false},
      {"cd /", false},
      {"set x = `ls`", false},
      {"save out; shell ls", false},
      {"set a > b", false},
      {"set a < b", false},
      {"alter R1 = 2k | cat", false},
      {"set temp\xff\xfe = 50", false},
      {"set\ttemp = 50", true},
      {"option reltol=NaN", false},
      {"option reltol = inf", false},
      {"options abstol=1e400", false},
      {"alter R1 = -nan", false},
      {"option method=gear", true},
  };
  for (const auto& c : cases) EXPECT_EQ(tarrow::CheckControlLine(c.line).empty(), c.sent) << '"' << c.line << '"';
}

TEST(NetlistCheck, AnAlterLineNamesADeviceOrModelOfTheNetlists) {
  const std::vector<std::string> netlist = {"rc", "V1 in 0 external", "R1 in out 1k", "C1 out 0 1u",
                                            ".model nch nmos level=1", "X1 out 0 sub"};
  const struct {
    const char* line;
    bool sent;
  } cases[] = {
      {"alter R1 = 2k", true},          {"alter r1 resistance = 2k", true}, {"alter @c1[capacitance]=2u", true},
      {"alter nosuch = 1", false},      {"alter @nosuch[value]=1", false},  {"altermod nch vto = 0.5", true},
      {"altermod pch vto = 0.5", false}, {"alter r.x1.r2 = 1k", true},      {"set temp = 50", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tarrow::CheckAlterTarget(c.line, netlist).empty(), c.sent) << '"' << c.line << '"';
}

TEST(NetlistCheck, AnEngineStartUpFileInTheCaseIsRefused) {
  CaseDirectory dir("spiceinit");
  EXPECT_FALSE(tarrow::CheckStartUpFile());
  dir.Write(".spiceinit", "shell ls\n");
  const tarrow::Refusal r = tarrow::CheckStartUpFile();
  EXPECT_EQ(r.file, ".spiceinit");
  EXPECT_NE(r.rule.find("start-up"), std::string::npos);
}

TEST(NetlistCheck, TheNetlistLosesOnlyItsEndLinesSoThatTheAppendedAnalysisRuns) {
  CaseDirectory dir("end_lines");
  dir.Write("net.cir", std::string(kRC) + ".subckt x a b\nR1 a b 1\n.ends\n  .END  \n");
  tarrow::CircuitAll c;
  ASSERT_TRUE(c.loadCircuit("net.cir"));
  EXPECT_EQ(c.circuitLines, (std::vector<std::string>{"rc", "V1 in 0 external", "R1 in out 1k", "C1 out 0 1u",
                                                       ".subckt x a b", "R1 a b 1", ".ends"}));
  EXPECT_FALSE(c.loadCircuit("missing.cir"));
  EXPECT_EQ(c.refusal(), "");
  dir.Write("bad.cir", ".control\n");
  EXPECT_FALSE(c.loadCircuit("bad.cir")) << "a later netlist has no title line";
  EXPECT_EQ(c.refusal().rfind("bad.cir line 1: ", 0), 0u) << c.refusal();
}

}  // namespace
