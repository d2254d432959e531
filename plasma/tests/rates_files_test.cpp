// The three rate-file readers: what they store, what they log, and every
// malformed or inconsistent file refused naming its line, code and rate.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>

#include "core/Globals.h"
#include "plasma/RateFiles.h"

namespace tarrow {
namespace {

using Lines = std::vector<std::string>;

// 22 product ints, every pair "0 0" except the ones given (pair index -> a, b).
std::string Products(const std::map<int, std::pair<int, int>>& set = {}) {
  std::string s;
  for (int i = 0; i < 11; ++i) {
    auto it = set.find(i);
    const auto [a, b] = it == set.end() ? std::pair{0, 0} : it->second;
    s += std::to_string(a) + " " + std::to_string(b) + " ";
  }
  return s;
}

struct Block {
  std::string header;
  std::string products = Products();
  Lines rows = {"0 1e-19", "100 1e-19"};
  std::string end = "-100 -100";
};

// Count line, background densities, then each block as "Rate" line, blank,
// header, two free lines, products, two free lines, table, end line.
Lines ScatteringFile(int A, const Lines& background, const std::vector<Block>& blocks) {
  Lines f{"Number of Rates " + std::to_string(A), "-", "Background species " + std::to_string(background.size())};
  f.insert(f.end(), background.begin(), background.end());
  f.push_back("");
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    Lines l{"Rate " + std::to_string(b + 1), "", blocks[b].header, "", "", blocks[b].products, "", ""};
    l.insert(l.end(), blocks[b].rows.begin(), blocks[b].rows.end());
    l.push_back(blocks[b].end);
    f.insert(f.end(), l.begin(), l.end());
  }
  return f;
}

// Two particle species (an electron, a neutral), one charged fluid species.
RateSpecies Species(bool fluidOn = true) {
  RateSpecies s;
  s.picCharge = {-1.0, 0.0};
  s.fluidCharge = {1.0};
  s.fluidModelOn = fluidOn;
  s.ratePointCount = 2;
  return s;
}

struct Read {
  Rates rates;
  RunStatus status;
  std::string log;
};

Read Scattering(const std::optional<Lines>& f, const RateSpecies& sp = Species()) {
  Read r;
  std::ostringstream log;
  r.status = ReadScatteringRates(f, sp, r.rates, log);
  r.log = log.str();
  return r;
}

TEST(ScatteringFile, StoresProcessesAsRead) {
  const Lines f = ScatteringFile(3, {"1e18"},
                                 {{"1 0.0 1 -1 -1"},
                                  {"1 12.5 -1 -1 2 Energy only", Products({{0, {1, 1}}, {2, {2, -1}}}),
                                   {"0 -10", "15 2e-20", "20 -10.5"}, ""},
                                  {"-1 0 -1 -1 2"}});
  const Read r = Scattering(f);
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_TRUE(r.rates.scatteringOn);
  EXPECT_TRUE(r.rates.fluidScattering);
  EXPECT_EQ(r.rates.backgroundDensity, std::vector<double>{1e18});
  ASSERT_EQ(r.rates.picInelasticEnergy[0], (std::vector<double>{0.0, 12.5}));
  EXPECT_EQ(r.rates.picPartner[0], (std::vector<int>{1000, 1}));
  EXPECT_EQ(r.rates.picElastic[0], (std::vector<bool>{true, false}));
  EXPECT_EQ(r.rates.picMomentumTransfer[0], (std::vector<bool>{true, false}));  // "Energy" in the header
  // -10 is a row, -10.5 ends the table; energies in joules.
  EXPECT_EQ(r.rates.picRateValues[0][1], (std::vector<double>{-10.0, 2e-20}));
  EXPECT_DOUBLE_EQ(r.rates.picRateEnergies[0][1][1], 15.0 * keDurava);
  // The read tables leave the Monte-Carlo's bounds: the largest value of each,
  // with a margin of 1e-12 of its largest magnitude (the -10 row's here).
  ASSERT_EQ(r.rates.picRateBounds.size(), r.rates.picRateValues.size());
  ASSERT_EQ(r.rates.picRateBounds[0].size(), 2u);
  EXPECT_GE(r.rates.picRateBounds[0][1], 2e-20);
  EXPECT_LE(r.rates.picRateBounds[0][1], 2e-20 + 1e-12 * 10.0 * (1.0 + 1e-9));
  EXPECT_EQ(r.rates.picFinalStates[0][1][2], (std::pair{2, -1}));
  EXPECT_EQ(r.rates.fluidPartner[0], std::vector<int>{1});
  // The electron has an elastic process on a background gas; the fluid
  // species' elastic partner is the neutral particle species.
  EXPECT_EQ(r.rates.picNeutralElastic, (std::vector<bool>{true, false}));
  EXPECT_EQ(r.rates.fluidNeutralElastic, std::vector<bool>{true});
  // Golden summary of the first process.
  EXPECT_NE(r.log.find("\n*************************************\nSummary Scattering Rate Information: PIC\n"
                       "Inelastic: 0\nScattering Partner 1000\nFinal State Information 0 0\n 0 0\n"),
            std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find("Summary Scattering Rate Information: Fluids\nInelastic: 0\nScattering Partner 1\n"),
            std::string::npos);
}

TEST(ScatteringFile, PartnerCodesAndBlockSearch) {
  // The second table is ended by "Rates follow", which starts the third block.
  Lines f = ScatteringFile(3, {"1", "2", "3"}, {{"1 0 -1 -1 2"}, {"1 0 3 5 1"}});
  f.pop_back();
  f.push_back("Rates follow");
  f.insert(f.end(), {"", "1 0 -1 1 -1", "", "", Products(), "", "", "0 1e-19", ""});
  const Read r = Scattering(f);
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_EQ(r.rates.picPartner[0], (std::vector<int>{1, 1002, 5000}));
}

TEST(ScatteringFile, CoulombTableOnTheTwoPointGrid) {
  const Read r = Scattering(ScatteringFile(1, {"1e18"}, {{"1 0 1 -1 -1", Products(), {"0 -1"}}}));
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  ASSERT_EQ(r.rates.coulombGrid, (std::vector<double>{0.01, 100.0}));
  const auto& t = r.rates.coulombTables[0].at(0);
  ASSERT_EQ(t.size(), 2u);
  // b0 = e^2 / (8 eps0 E), 2.2619e-7 m at 0.01 eV.
  for (std::size_t j = 0; j < 2; ++j) {
    const double T = r.rates.coulombGrid[j];
    const double b0 = keDurava / (8.0 * kVacPerm * T);
    const double L = std::log(8.0 * std::numbers::pi * std::sqrt(std::pow(T * kVacPerm / keDurava, 3)));
    EXPECT_NEAR(t[j][0], b0 * b0 * (8.0 * L + 1.0) / std::numbers::pi, 1e-12 * t[j][0]);
    EXPECT_NEAR(t[j][1], -8.0 / std::numbers::pi * b0 * b0, 1e-12 * b0 * b0);
  }
  EXPECT_NEAR(keDurava / (8.0 * kVacPerm * 0.01), 2.2619e-7, 1e-10);
}

TEST(ScatteringFile, MissingFileSwitchesScatteringOff) {
  const Read r = Scattering(std::nullopt);
  EXPECT_TRUE(r.status.ok());
  EXPECT_FALSE(r.rates.scatteringOn);
  EXPECT_EQ(r.rates.picPartner.size(), 2u);
  EXPECT_NE(r.log.find("Scattering is Turned Off"), std::string::npos);
}

struct Refusal {
  const char* what;
  Lines file;
  bool fluidOn;
  std::vector<std::string> expected;  // substrings of the message
};

std::vector<Refusal> ScatteringRefusals() {
  const auto one = [](const std::string& header, const std::string& products = Products()) {
    return ScatteringFile(1, {"1e18"}, {{header, products}});
  };
  // The faulty process second in its species: the message counts processes.
  const auto second = [](const std::string& header, const std::string& products) {
    return ScatteringFile(2, {"1e18"}, {{header.substr(0, header.find(' ')) + " 0 1 -1 -1"}, {header, products}});
  };
  std::vector<Refusal> t;
  for (const char* s : {"1", "-1"}) {
    const std::string prefix = std::string(s) == "1" ? "101323" : "062624";
    const auto code = [&](const char* l) { return prefix + l; };
    const std::string h = std::string(s) + " 0 ";
    const auto add = [&](const char* what, Lines f, bool on, const std::string& c, std::vector<std::string> more) {
      more.insert(more.begin(), "Unexpected format: Error " + c);
      t.push_back({what, std::move(f), on, std::move(more)});
    };
    add("fluid partner, fluid model off", one(h + "-1 1 -1"), false, code("A"), {"line 8", "Rate 1", "fluid model is off"});
    add("fluid partner beyond F", one(h + "-1 2 -1"), true, code("B"), {"Rate 1"});
    add("background beyond B", one(h + "2 -1 -1"), true, code("C"), {"Rate 1"});
    add("particle partner beyond P", second(h + "-1 -1 3", Products()), true, code("D"), {"Rate 2", "beyond the run's particle"});
    add("no partner", one(std::string(s) + " 0"), true, code("D"), {"names no collision partner"});
    add("pair 1, fluid off", one(h + "1 -1 -1", Products({{1, {1, 1}}})), false, code("E"), {});
    add("pair 3, fluid off", one(h + "1 -1 -1", Products({{3, {1, 1}}})), false, code("E2"), {});
    add("pair 5, fluid off", one(h + "1 -1 -1", Products({{5, {1, 1}}})), false, code("E3"), {});
    add("pair 9, fluid off", one(h + "1 -1 -1", Products({{9, {1, 1}}})), false, code("E4"), {});
    add("pair 1 beyond F", second(h + "1 -1 -1", Products({{1, {2, 1}}})), true, code("F"), {"Rate 2"});
    add("pair 3 beyond F", one(h + "1 -1 -1", Products({{3, {2, 1}}})), true, code("F2"), {});
    add("pair 5 beyond F", one(h + "1 -1 -1", Products({{5, {2, 1}}})), true, code("F3"), {});
    add("pair 7 beyond F", one(h + "1 -1 -1", Products({{7, {2, 1}}})), true, code("F4"), {});
    add("pair 0 beyond P", one(h + "1 -1 -1", Products({{0, {3, 1}}})), true, code("G"), {});
    add("pair 2 beyond P", one(h + "1 -1 -1", Products({{2, {3, 1}}})), true, code("G"), {});
    add("pair 4 beyond P", second(h + "1 -1 -1", Products({{4, {3, 1}}})), true, code("G2"), {"Rate 2"});
    add("pair 6 beyond P", one(h + "1 -1 -1", Products({{6, {3, 1}}})), true, code("G3"), {});
    add("pair 10 beyond P", one(h + "1 -1 -1", Products({{10, {3, 1}}})), true, code("G4"), {});
  }
  t.push_back({"reactant 0", ScatteringFile(2, {"1"}, {{"1 0 1"}, {"0 0 1"}}), true,
               {"Unexpected format: Error 101323H", "Rate 2", "line 19"}});
  t.push_back({"reactant beyond P", ScatteringFile(1, {"1"}, {{"3 0 1"}}), true, {"Error 101323H", "Rate 1"}});
  t.push_back({"fluid reactant beyond F", ScatteringFile(1, {"1"}, {{"-2 0 1"}}), true, {"Error 101323G", "Rate 1"}});
  t.push_back({"empty file", {}, true, {"line 1", "has unexpected format", "empty"}});
  t.push_back({"short file", {"Number of Rates 3", "", "Background species 0"}, true, {"has unexpected format"}});
  t.push_back({"rate count not a number", {"Number of Rates x", "", "Background species 0", "", "", ""}, true,
               {"line 1", "number of rates"}});
  Lines negative = ScatteringFile(0, {}, {});
  negative[2] = "Background species -1";
  t.push_back({"negative background count", negative, true, {"line 3", "background species"}});
  t.push_back({"background line without number", ScatteringFile(1, {"dense"}, {{"1 0 1"}}), true,
               {"line 4", "density of background species 1"}});
  t.push_back({"header without s and v", ScatteringFile(1, {"1"}, {{"electrons"}}), true, {"line 8", "reacting species"}});
  t.push_back({"one-number table row", ScatteringFile(1, {"1"}, {{"1 0 1", Products(), {"5"}}}), true,
               {"line 14", "table row"}});
  t.push_back({"energies not ascending", ScatteringFile(1, {"1"}, {{"1 0 1", Products(), {"10 1", "5 1"}}}), true,
               {"line 15", "ascend"}});
  Lines fewer = ScatteringFile(2, {"1"}, {{"1 0 1"}});
  fewer.insert(fewer.end(), 12, "filler");
  t.push_back({"fewer headers than A", fewer, true, {"fewer headers containing \"Rate\"", "Rate 2"}});
  Lines past = fewer;
  past.back() = "Rate 2";
  t.push_back({"block past the end", past, true, {"past the end", "Rate 2"}});
  return t;
}

TEST(ScatteringFile, RefusesEveryBadFileNamingLineCodeAndRate) {
  for (const Refusal& c : ScatteringRefusals()) {
    const Read r = Scattering(c.file, Species(c.fluidOn));
    ASSERT_FALSE(r.status.ok()) << c.what;
    EXPECT_FALSE(r.rates.scatteringOn) << c.what;
    EXPECT_EQ(r.status.message().rfind("durava.scattering.rates line ", 0), 0u) << c.what << ": " << r.status.message();
    for (const std::string& e : c.expected) EXPECT_NE(r.status.message().find(e), std::string::npos) << c.what << ": " << r.status.message();
    EXPECT_NE(r.log.find("Scattering is Turned Off"), std::string::npos) << c.what;
  }
}

TEST(ScatteringFile, InactiveProcessesAreNotChecked) {
  const Read r = Scattering(ScatteringFile(1, {"1"}, {{"1 -1 -1 -1 7", Products({{0, {9, 1}}})}}));
  EXPECT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_EQ(r.log.find("Summary"), std::string::npos);
}

// ---- ionisation file ----

struct AnalyticBlock {
  std::string reactant;
  std::string products = Products();
  Lines params = {"1e-14"};
};

Lines IonisationFile(int R, const Lines& background, const std::vector<AnalyticBlock>& blocks) {
  Lines f{"Number of Rates " + std::to_string(R), "-", "Background species " + std::to_string(background.size())};
  f.insert(f.end(), background.begin(), background.end());
  f.push_back("");
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    Lines l{"Rate " + std::to_string(b + 1), "", blocks[b].reactant, "", "", blocks[b].products, "", ""};
    l.insert(l.end(), blocks[b].params.begin(), blocks[b].params.end());
    l.push_back("");
    f.insert(f.end(), l.begin(), l.end());
  }
  return f;
}

Read Ionisation(const Lines& f, const RateSpecies& sp = Species()) {
  Read r;
  std::ostringstream log;
  r.status = ReadIonisationRates(f, sp, r.rates, log);
  r.log = log.str();
  return r;
}

TEST(IonisationFile, StoresRatesAsRead) {
  // The second block's header follows its parameters with no blank line.
  Lines f = IonisationFile(3, {"1e16", "2e16", "3e16"},
                           {{"1 0 -1 -1 2", Products(), {"1e-14 0.5"}},
                            {"-1 15.7 3 5 1", Products({{0, {1, 1}}, {1, {1, -1}}}), {"2e-14 0.5 1e5", "Rate 3"}}});
  f.insert(f.end(), {"1 -1 -1 -1 9", "", "", Products(), "", "", "1", "2", "3", "4", ""});
  const Read r = Ionisation(f);
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_TRUE(r.rates.analyticRatesOn);
  EXPECT_TRUE(r.rates.analyticFluidReactant);
  EXPECT_EQ(r.rates.analyticReactant, (std::vector<int>{0, 5000, 0}));
  EXPECT_EQ(r.rates.analyticPartner, (std::vector<int>{1, 1002, 8}));
  EXPECT_EQ(r.rates.analyticParameters[0], (std::vector<double>{1e-14, 0.5}));
  EXPECT_EQ(r.rates.analyticParameters[1], (std::vector<double>{2e-14, 0.5, 1e5}));
  EXPECT_EQ(r.rates.analyticParameters[2], (std::vector<double>{1, 2, 3, 4}));  // inactive: not checked
  EXPECT_EQ(r.rates.analyticElastic, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(r.rates.picNeutralElastic, (std::vector<bool>{true, false}));
  EXPECT_NE(r.log.find("Summary Scattering Rate Information\nInelastic: 0\nScattering Partner 1\n"), std::string::npos);
  EXPECT_EQ(r.log.find("Scattering Partner 8"), std::string::npos);
  EXPECT_NE(r.log.find("Rate 3 of durava.ionization.rates is inactive and names species the run does not have"),
            std::string::npos);
}

TEST(IonisationFile, RefusesEveryBadFile) {
  const auto one = [](const std::string& reactant, const std::string& products = Products(), Lines params = {"1"}) {
    return IonisationFile(1, {"1"}, {{reactant, products, params}});
  };
  const std::vector<Refusal> table = {
      {"reactant 0", IonisationFile(2, {"1"}, {{"1 0 1"}, {"0 0 1"}}), true,
       {"Unexpected format: Error 052924H", "Rate 2", "Analytic Rates Turned Off"}},
      {"no partner", one("1 0"), true, {"Error 052924D", "names no collision partner", "Analytice Rates Turned Off"}},
      {"background beyond B", one("1 0 2"), true, {"Error 052924C", "Rate 1"}},
      {"fluid partner, fluid off", one("1 0 -1 1"), false, {"Error 052924A"}},
      {"fluid partner beyond F", one("1 0 -1 2"), true, {"Error 052924B"}},
      {"P1 beyond P", one("1 0 1", Products({{0, {3, 1}}})), true, {"Error 052924G,"}},
      {"F1, fluid off", one("1 0 1", Products({{1, {1, 1}}})), false, {"Error 052924E,"}},
      {"F2 beyond F", one("1 0 1", Products({{3, {2, 1}}})), true, {"Error 052924F2"}},
      {"F5 beyond F", one("1 0 1", Products({{9, {2, 1}}})), true, {"Error 052924F4"}},
      {"P3 beyond P", one("1 0 1", Products({{4, {3, 1}}})), true, {"Error 052924G2"}},
      {"P6 beyond P", one("1 0 1", Products({{10, {3, 1}}})), true, {"Error 052924G4"}},
      {"four parameters", one("1 0 1", Products(), {"1 2 3 4"}), true, {"line 14", "4 rate parameters", "Rate 1"}},
      {"no parameter", one("1 0 1", Products(), {}), true, {"0 rate parameters"}},
      {"empty file", {}, true, {"has unexpected format"}},
      {"background line without number", IonisationFile(1, {"x"}, {{"1 0 1"}}), true, {"line 4"}},
      {"reactant line without energy", one("1"), true, {"line 8", "reactant and the inelastic energy"}},
  };
  for (const Refusal& c : table) {
    const Read r = Ionisation(c.file, Species(c.fluidOn));
    ASSERT_FALSE(r.status.ok()) << c.what;
    EXPECT_FALSE(r.rates.analyticRatesOn) << c.what;
    EXPECT_EQ(r.status.message().rfind("durava.ionization.rates line ", 0), 0u) << c.what << ": " << r.status.message();
    for (const std::string& e : c.expected)
      EXPECT_NE((r.status.message() + r.log).find(e), std::string::npos) << c.what << ": " << r.status.message();
  }
}

// ---- deposition file ----

TEST(DepositionFile, StoresRatesAndRefusesBadOnes) {
  const Lines good = {"-", "-", "Number of rates 2", "Rate 1", "-", "-1e31 5 5 1", "Rate 2", "-", "2 3 4 2", "Rate 3"};
  Rates r;
  std::ostringstream log;
  ASSERT_TRUE(ReadDepositionRates(good, 2, 5, r, log).ok());
  EXPECT_EQ(r.depositionRates.size(), 2u);
  EXPECT_TRUE(r.depositionRates[0].empty());  // value 1 not above -1e30: not stored
  EXPECT_EQ(r.depositionRates[1], (std::vector<double>{2, 3, 4}));
  EXPECT_EQ(r.depositionComponents[1], 1);
  EXPECT_EQ(r.depositionValues, std::vector<std::vector<double>>(1, std::vector<double>(5, 0.0)));
  EXPECT_NE(log.str().find("Processing Rate 3"), std::string::npos);
  struct Case {
    const char* what;
    Lines file;
    const char* expected;
  };
  for (const Case& c : {Case{"species 0", {"", "", "a b c 1", "Rate", "", "1.5"}, "line 6: Component 0 not present."},
                        Case{"species beyond F", {"", "", "a b c 1", "Rate", "", "1 2 3 3"}, "Component 3 not present."},
                        Case{"negative count", {"", "", "a b c -1"}, "line 3"},
                        Case{"no count", {"", "", "a b c"}, "number of rates"},
                        Case{"value line missing", {"", "", "a b c 1", "Rate"}, "no value line"}}) {
    Rates d;
    std::ostringstream l;
    const RunStatus s = ReadDepositionRates(c.file, 2, 5, d, l);
    ASSERT_FALSE(s.ok()) << c.what;
    EXPECT_NE(s.message().find(c.expected), std::string::npos) << c.what << ": " << s.message();
    EXPECT_EQ(s.message().rfind("durava.deposition.rates line ", 0), 0u) << s.message();
    EXPECT_TRUE(d.depositionRates.empty() && d.depositionValues.empty()) << c.what;
  }
  Rates none;
  EXPECT_TRUE(ReadDepositionRates(std::nullopt, 2, 5, none, log).ok());
}

TEST(RatePointCount, GridsNeedTwoToTenMillionPoints) {
  for (int n : {2, 10000, 10000000}) EXPECT_TRUE(CheckRatePointCount(n).ok()) << n;
  for (int n : {-1, 0, 1, 10000001}) EXPECT_NE(CheckRatePointCount(n).message().find("Rate Preprocess = True"), std::string::npos);
}

}  // namespace
}  // namespace tarrow
