// The built-in NIEL tables: the rows they must hold, exactly, their sizes and
// order, the features of the published curves between them, the look-up
// between and beyond rows, the particle names, and the 1-MeV neutron
// equivalence of 95 MeV mb.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "transport/NielTables.h"

namespace {

using Table = std::vector<std::vector<double>>;

struct Filled : testing::Test {
  void SetUp() override {
    if (!NielTables::kDataFilled) NielTables::AssignData();
  }
};

TEST_F(Filled, TablesHoldTheRowsTheyMust) {
  const struct {
    const char* name;
    const Table& table;
    std::size_t rows;
    std::vector<std::array<double, 2>> quoted;
  } cases[] = {
      {"proton", NielTables::protondata_, 24,
       {{0.000999601, 57.80210408}, {0.009979981, 6.396458198}, {1.148154131, 2.090569004},
        {9.970871016, 1.827303814}}},
      {"neutron", NielTables::neutrondata_, 66,
       {{9.94372e-05, 0.04334926}, {0.000199321, 0.971154425}, {0.004648929, 4.056820928},
        {9.853326347, 1.569255414}}},
      {"e-", NielTables::electrondata_, 25, {{0.001005083, 0.010496596}, {9.835066093, 0.123149315}}},
      {"photon", NielTables::photondata_, 96,
       {{0.001716691, 9.94643e-06}, {0.019914933, 0.297432804}, {10.04703834, 0.006254858}}},
      {"muon", NielTables::muondata_, 21, {{0.001009875, 7.162302606}, {9.606220678, 0.115374873}}},
      {"pion", NielTables::piondata_, 21, {{0.001009971, 8.160800287}, {9.622988043, 1.262542796}}},
  };
  std::size_t all = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(c.table.size(), c.rows) << c.name;
    all += c.rows;
    EXPECT_EQ(c.table.front()[0], c.quoted.front()[0]) << c.name << ": the first row";
    EXPECT_EQ(c.table.back()[0], c.quoted.back()[0]) << c.name << ": the last row";
    for (std::size_t i = 0; i + 1 < c.table.size(); ++i) {
      ASSERT_EQ(c.table[i].size(), 2u);
      EXPECT_LT(c.table[i][0], c.table[i + 1][0]) << c.name << " row " << i;
      EXPECT_GT(c.table[i][1], 0.0) << c.name << " row " << i;
    }
    for (const auto& [e, v] : c.quoted) {
      const auto row = std::find_if(c.table.begin(), c.table.end(), [&](const auto& r) { return r[0] == e; });
      ASSERT_NE(row, c.table.end()) << c.name << " at " << e << " GeV";
      EXPECT_EQ((*row)[1], v) << c.name << " at " << e << " GeV";
      EXPECT_EQ(NielTables::dEValue(c.name, e * 1000.0), v) << c.name << ": a lookup at a row's energy";
    }
  }
  EXPECT_EQ(all, 253u);
  // Protons fall steadily; the photon maximum is the quoted one.
  for (std::size_t i = 0; i + 1 < NielTables::protondata_.size(); ++i)
    EXPECT_GT(NielTables::protondata_[i][1], NielTables::protondata_[i + 1][1]) << i;
  double photonMax = 0;
  for (const auto& r : NielTables::photondata_) photonMax = std::max(photonMax, r[1]);
  EXPECT_EQ(photonMax, 0.297432804);
}

TEST_F(Filled, CurvesHaveTheirPublishedFeatures) {
  const auto row = [](const Table& t, double e) {
    return std::find_if(t.begin(), t.end(), [&](const auto& r) { return r[0] == e; }) - t.begin();
  };
  // Neutrons: the narrow resonance peak near 0.2 MeV, the maximum at 4.65 MeV.
  const Table& n = NielTables::neutrondata_;
  const auto peak = row(n, 0.000199321);
  EXPECT_GT(n[peak][1], n[peak - 1][1]);
  EXPECT_GT(n[peak][1], n[peak + 1][1]);
  const auto top = std::max_element(n.begin(), n.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
  EXPECT_EQ((*top)[0], 0.004648929);
  // Electrons rise to about 0.12 near 0.1 GeV and stay there.
  for (const auto& r : NielTables::electrondata_) {
    if (r[0] < 0.1) EXPECT_LT(r[1], 0.12) << r[0];
    else EXPECT_NEAR(r[1], 0.12, 0.005) << r[0];
  }
  // Pions: the resonance bump of the pion-nucleon cross section near 0.2 GeV.
  const double bump = NielTables::dEValue("pion", 200.0);
  EXPECT_GT(bump, NielTables::dEValue("pion", 40.0));
  EXPECT_GT(bump, NielTables::dEValue("pion", 1000.0));
}

TEST_F(Filled, OneMeVNeutronIsThe95MeVMillibarnStandard) {
  // 95e-27 MeV cm^2 x N_A / 28.0855 g/mol, in keV cm^2/g.
  const double standard = 95e-27 * 6.02214076e23 / 28.0855 * 1000.0;
  EXPECT_NEAR(NielTables::dEValue("neutron", 1.0), standard, 1e-12);
  EXPECT_NEAR(NielTables::dEValue("neutron", 1.0), 2.04, 0.005);
}

TEST_F(Filled, LookupBetweenAndBeyondRows) {
  const Table& p = NielTables::protondata_;
  EXPECT_EQ(NielTables::dEValue("proton", 0.5), 57.80210408) << "below the first row";
  EXPECT_EQ(NielTables::dEValue("proton", 20000.0), 1.827303814) << "above the last row";
  const double x = (p[0][0] + p[1][0]) / 2;
  EXPECT_DOUBLE_EQ(NielTables::InterpValue(p, x), (p[0][1] + p[1][1]) / 2) << "a straight line between rows";
  EXPECT_DOUBLE_EQ(NielTables::InterpValue(p, p[0][0]), p[0][1]);
  EXPECT_EQ(NielTables::InterpValue({}, 1.0), 0.0);
  EXPECT_EQ(NielTables::InterpValue({{2.0, 7.5}}, 0.1), 7.5);
  EXPECT_EQ(NielTables::InterpValue({{2.0, 7.5}}, 9.0), 7.5);
  EXPECT_EQ(NielTables::InterpValue({{1.0, 1.0}, {2.0, 3.0}}, 1.25), 1.5);
  const struct {
    const char* name;
    double value;
  } names[] = {{"gamma", NielTables::dEValue("photon", 50.0)}, {"mu-", NielTables::dEValue("muon", 50.0)},
               {"mu+", NielTables::dEValue("muon", 50.0)},   {"pi+", NielTables::dEValue("pion", 50.0)},
               {"pi-", NielTables::dEValue("pion", 50.0)},   {"alpha", 0.0},
               {"Proton", 0.0}};
  for (const auto& n : names) EXPECT_EQ(NielTables::dEValue(n.name, 50.0), n.value) << n.name;
  EXPECT_GT(NielTables::dEValue("gamma", 50.0), 0.0);
}

TEST(NielTables, AssignDataReplacesWhatTheTablesHeld) {
  NielTables::protondata_ = {{1.0, 1.0}};
  NielTables::AssignData();
  EXPECT_TRUE(NielTables::kDataFilled);
  EXPECT_EQ(NielTables::protondata_.size(), 24u);
}

}  // namespace
