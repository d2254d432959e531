/*
 * Checks how ReadEnvs turns the text of an environments file into an Environments record, with no
 * file opened on disk. ReadText splits the text into lines, passes them on with a table reader
 * that looks names up in a map, and returns the record together with the log. One test runs inputs
 * that must be accepted, some of them with a default or a correction noted in the log. The other
 * runs inputs that must end in a failed status whose message names the file and the line.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plasma/EnvironmentsFile.h"

namespace tarrow {
namespace {

// A blank line inside the text stays as an empty string, while the final newline adds no entry.
// The density table with an empty middle row therefore yields three rows, and an entry's index
// plus one is the line number that the expected messages quote.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

struct Read {
  Environments env;
  std::string log;
};

// A table name left out of `files` acts as a file that does not exist, which is how a case asks
// for the missing-file path. The log is a local stream, so its text is copied into the result
// before returning.
Read ReadText(const std::string& text, int count, const std::map<std::string, std::string>& files = {}) {
  std::ostringstream log;
  const TableReader tables = [&](const std::string& name, std::vector<std::string>& rows) {
    const auto f = files.find(name);
    if (f == files.end()) return FileOpen::kMissing;
    rows = Lines(f->second);
    return FileOpen::kRead;
  };
  Read r{ReadEnvs(Lines(text), count, tables, log), ""};
  r.log = log.str();
  return r;
}

const std::string kHead = "Particle Environments 1 1 1\n";

TEST(ReadEnvs, FileTexts) {
  struct Case {
    const char* what;
    std::string text;
    int count;
    std::map<std::string, std::string> files;
    std::function<void(const Read&)> check;
  } cases[] = {
      {"density constant, species line with kappa and multipliers",
       kHead + "Env 1 300000 0 0 0 0\nDensity\ndensity 3.2e11\ntemperature 2.5\nspecies 2 0 1 16\n", 1, {},
       [](const Read& r) {
         const SMAX& s = r.env.species.at(0);
         EXPECT_EQ(s.density, 3.2e11);
         EXPECT_FALSE(s.densityFromTable);
         EXPECT_EQ(s.temperature, 2.5);
         // From "species 2 0 1 16": the code is the first number, kappa the second and the mass
         // multiplier the last. Kappa 0 is logged as Maxwellian, while the 3 in the next case is
         // logged as Kappa.
         EXPECT_EQ(s.species, 2);
         EXPECT_EQ(s.massMult, 16.0);
         EXPECT_EQ(r.env.particlesRequested, 300000.0);
         // Positions in `species` count from 0, though the log counts environments from 1; -1
         // means that no environment has that code.
         EXPECT_EQ(r.env.ionEnvironment, 0);
         EXPECT_EQ(r.env.electronEnvironment, -1);
         EXPECT_NE(r.log.find("PIC: Environment 1: Maxwellian"), std::string::npos);
       }},
      {"density table, an empty row repeats the one before",
       kHead + "Env 1 300000 0 0 0 0\nDensity\ndensity dens.dat\ntemperature 1\nspecies 1 3 1 1\n", 1,
       {{"dens.dat", "0 1e10\n\n2 3e10\n"}},
       [](const Read& r) {
         const SMAX& s = r.env.species.at(0);
         EXPECT_TRUE(s.densityFromTable);
         // The whole row is repeated, time included, so the table holds two entries at time 0.
         EXPECT_EQ(s.densityTable, (ParameterTable{{0, 1e10}, {0, 1e10}, {2, 3e10}}));
         EXPECT_NE(r.log.find("PIC: Environment 1: Kappa"), std::string::npos);
         EXPECT_NE(r.log.find("Density: Data file"), std::string::npos);
         EXPECT_EQ(r.env.electronEnvironment, 0);
       }},
      {"Zeta Maxwellian is a Maxwellian current; code 2 becomes 1",
       kHead + "Env 1 300000 0 0 0 0\nZeta Maxwellian\nzeta 2e-6\ntemperature 5\nspecies 2\n", 1, {},
       [](const Read& r) {
         const SMAX& s = r.env.species.at(0);
         EXPECT_EQ(s.zetaMax, 2e-6);
         EXPECT_EQ(s.density, 2e-6);  // a constant current is also the density
         // The wrong code is corrected and logged rather than refused: the status is still ok.
         EXPECT_EQ(s.species, 1);
         EXPECT_NE(r.log.find("PIC: Zeta environments can only be applied to electrons"), std::string::npos);
       }},
      {"power law: missing upper and exponent tables take their defaults",
       kHead + "Env 1 300000 0 0 0 0\nZeta Power Law\nzeta 1e-6\nupper up.dat\nlower 0.2\nalpha al.dat\nspecies 1\n", 1, {},
       [](const Read& r) {
         const SMAX& s = r.env.species.at(0);
         // Neither up.dat nor al.dat is in the map, so upper and alpha fall back to 1.5 and 1.1,
         // while the lower bound keeps the 0.2 given in the text.
         EXPECT_EQ(s.eUpper, 1.5);
         EXPECT_EQ(s.alpha, 1.1);
         EXPECT_EQ(s.eLower, 0.2);
         EXPECT_FALSE(s.eUpperFromTable);
         EXPECT_NE(r.log.find("PIC: Error opening eupper data file: up.dat\nUsing default eupper (1.5)."), std::string::npos);
         EXPECT_NE(r.log.find("Using default alpha (1.1)."), std::string::npos);
       }},
      {"Gaussian current with width and centre",
       kHead + "Env 1 300000 0 0 0 0\nZeta Gauss\nzeta 3e-6\nwidth 200\ncentre 1000\nspecies 1\n", 1, {},
       [](const Read& r) {
         const SMAX& s = r.env.species.at(0);
         EXPECT_EQ(s.zetaGauss, 3e-6);
         EXPECT_EQ(s.width, 200.0);
         EXPECT_EQ(s.ezero, 1000.0);
       }},
      {"kappa table values below 1 become 2",
       kHead + "Env 1 300000 0 0 0 0\nDensity\ndensity 1e11\ntemperature 1\nspecies 1 kap.dat 1 1\n", 1,
       {{"kap.dat", "0 0.5\n1 4\n"}},
       [](const Read& r) {
         // Only the value 0.5 is replaced; its time and the row with 4 stay as read.
         EXPECT_EQ(r.env.species.at(0).kappaTable, (ParameterTable{{0, 2.0}, {1, 4.0}}));
         EXPECT_NE(r.log.find("interpreted kappa value of : 0.5"), std::string::npos);
       }},
      {"5000 particles become 200000; a drift turns the drift on",
       kHead + "Env 1 5000 1e3 0 0 0\nDensity\ndensity 1e11\ntemperature 1\nspecies 1 0 1 1\n", 1, {},
       [](const Read& r) {
         EXPECT_EQ(r.env.particlesRequested, 200000.0);
         EXPECT_NE(r.log.find("Trouble interpreting number of particles for Particle-In-Cell...using default 2.00e+05"),
                   std::string::npos);
         // One nonzero component is enough; the next case has four zeros and leaves the drift off.
         EXPECT_TRUE(r.env.driftOn);
         EXPECT_EQ(r.env.drift[0], 1e3);
       }},
      {"two environments, the last of each code wins",
       kHead + "Env 2 300000 0 0 0 0\nDensity\ndensity 1e11\ntemperature 1\nspecies 1 0 1 1\n"
               "Density\ndensity 1e11\ntemperature 1\nspecies 2 0 1 1\n",
       2, {},
       [](const Read& r) {
         EXPECT_EQ(r.env.species.size(), 2u);
         EXPECT_EQ(r.env.electronEnvironment, 0);
         EXPECT_EQ(r.env.ionEnvironment, 1);
         EXPECT_FALSE(r.env.driftOn);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadText(c.text, c.count, c.files);
    // Must come before the check, which reads species.at(0) and would throw on an empty list.
    ASSERT_TRUE(r.env.status.ok()) << r.env.status.message();
    c.check(r);
  }
}

TEST(ReadEnvs, BadInputNamesFileAndLine) {
  const std::string block = "Density\ndensity 1e11\ntemperature 1\nspecies 1 0 1 1\n";
  struct Case {
    const char* what;
    std::string text;
    // Differs from the text only in the mismatch case, which supplies both blocks so that the
    // count is the sole error.
    int count;
    std::map<std::string, std::string> files;
    // Matched as a substring, so a case may give just the start of the message.
    const char* message;
  } cases[] = {
      {"negative count", kHead + "Env -1 300000 0 0 0 0\n", -1, {},
       "Error in environmentsP.dat, line 2: the number of environments -1 is negative"},
      {"non-numeric count", kHead + "Env 2x 300000 0 0 0 0\n", 2, {},
       "Error in environmentsP.dat, line 2: the word \"2x\" is not an integer"},
      {"count unlike the first pass's", kHead + "Env 2 300000 0 0 0 0\n" + block + block, 1, {},
       "Error in environmentsP.dat, line 2: 2 environments, but the case was set up for 1"},
      {"block cut short", kHead + "Env 1 300000 0 0 0 0\nDensity\ndensity 1e11\n", 1, {},
       "Error in environmentsP.dat, line 5: the file ends inside the block of environment 1, before its temperature line"},
      {"second block missing", kHead + "Env 2 300000 0 0 0 0\n" + block, 2, {},
       "Error in environmentsP.dat, line 7: the file ends inside the block of environment 2, before its kind line"},
      {"a constant that is no number", kHead + "Env 1 300000 0 0 0 0\nDensity\ndensity 1OO\ntemperature 1\nspecies 1\n",
       1, {}, "Error in environmentsP.dat, line 4: the word \"1OO\" is not a finite number"},
      {"table row of three numbers",
       kHead + "Env 1 300000 0 0 0 0\nDensity\ndensity d.dat\ntemperature 1\nspecies 1 0 1 1\n", 1,
       {{"d.dat", "0 1e10\n1 2e10 7\n"}},
       "Error in d.dat, line 2 (the density table of environment 1): a row is two numbers, time and value"},
      {"table row that is text", kHead + "Env 1 300000 0 0 0 0\nZeta Max\nzeta z.dat\ntemperature 1\nspecies 1\n", 1,
       {{"z.dat", "time value\n"}}, "Error in z.dat, line 1 (the zeta table of environment 1)"},
      {"drift component that is text", kHead + "Env 1 300000 1e3 x 0 0\n" + block, 1, {},
       "Error in environmentsP.dat, line 2: the word \"x\" is not a finite number"},
      {"no line 2", kHead, 1, {}, "Error in environmentsP.dat, line 2: the file ends before line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadText(c.text, c.count, c.files);
    ASSERT_FALSE(r.env.status.ok());
    EXPECT_NE(r.env.status.message().find(c.message), std::string::npos) << r.env.status.message();
  }
}

}  // namespace
}  // namespace tarrow
