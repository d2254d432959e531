// The sheath's collision data filled from a small scattering file: order,
// targets, records and cross-sections against values read off the file by
// hand, and the fluid partner it cannot run refused naming the sheath line.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "plasma/RateFiles.h"
#include "plasma/SheathRates.h"

namespace tarrow {
namespace {

const std::string kLine = "durava.call line 9 (\"PIC Sheath Model 1 = 20 400\")";

// Electrons (species 1) and ions (2); background gases of 1e20 and 5e19 m^-3.
// Each block: "Rate" line, blank, header, two free lines, products, two free
// lines, table, end line. The electron's processes are out of threshold
// order, its last is switched off.
std::vector<std::string> File(const std::string& lastHeader) {
  const std::string none = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
  std::vector<std::string> f{"Number of Rates 5", "-", "Background species 2", "1e20", "5e19", ""};
  const auto block = [&](const std::string& header, const std::string& products, std::vector<std::string> rows) {
    std::vector<std::string> b{"Rate", "", header, "", "", products, "", ""};
    b.insert(b.end(), rows.begin(), rows.end());
    b.push_back("-100 -100");
    f.insert(f.end(), b.begin(), b.end());
  };
  block("2 10 1", none, {"0 1e-19", "100 3e-19"});                    // ion, inelastic, gas 1
  block("2 0 2", none, {"0 4e-19", "100 4e-19"});                     // ion, elastic, gas 2
  block("1 15.76 1", "1 1 0 0 2 1 " + none.substr(12), {"15.76 0", "115.76 2e-20"});  // ionisation
  block("1 5 -1 -1 2", none, {"0 2e-20", "10 4e-20"});  // excitation by an ion
  block(lastHeader, none, {"0 1e-18", "1 1e-18"});
  return f;
}

// Charge multipliers of the two particle species, one neutral fluid species.
RateSpecies Species(bool fluidOn) { return RateSpecies{{-1.0, 1.0}, {0.0}, fluidOn, 2}; }

TEST(SheathRates, FilledFromTheScatteringTables) {
  Rates rates;
  std::ostringstream log;
  ASSERT_TRUE(ReadScatteringRates(File("1 -1 7"), Species(false), rates, log).ok()) << log.str();
  SheathRates s;
  ASSERT_TRUE(FillSheathRates(rates, 2, 0, kLine, s).ok());
  EXPECT_EQ(s.particleSpecies, 2u);
  EXPECT_EQ(s.allSpecies, 4u);
  EXPECT_EQ(s.backgroundDensity, (std::vector<double>{1e20, 5e19}));
  EXPECT_EQ(s.electronSpecies, 0u);
  ASSERT_EQ(s.processes.size(), 2u);
  ASSERT_EQ(s.processes[0].size(), 2u);  // the switched-off process is left out
  ASSERT_EQ(s.processes[1].size(), 2u);
  struct Row {
    std::uint32_t species, j;
    double threshold;
    int target;
    std::array<int, 6> record;
    double energy, sigma;  // eV, m^2 interpolated by hand from the file's table
  } rows[] = {
      // Ascending thresholds: the excitation (file's 2nd electron block) first.
      {0, 0, 5.0, 1, {1, 0, 0, 0, 0, 0}, 2.5, 2.5e-20},  // the ion partner; no products
      {0, 0, 5.0, 1, {1, 0, 0, 0, 0, 0}, 50.0, 4e-20},   // clamped to the last row
      {0, 1, 15.76, 2, {1, 1, 2, 1, 0, 0}, 65.76, 1e-20},  // one new electron and ion; gas 1 after 2 species
      {1, 0, 0.0, 3, {0, 0, 0, 0, 0, 0}, 30.0, 4e-19},     // elastic on gas 2: no sources
      {1, 1, 10.0, 2, {1, 0, 0, 0, 0, 0}, 50.0, 2e-19},
      {1, 1, 10.0, 2, {1, 0, 0, 0, 0, 0}, 0.0, 1e-19},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("species " + std::to_string(r.species) + " process " + std::to_string(r.j) + " at " +
                 std::to_string(r.energy) + " eV");
    const SheathRateProcess& p = s.processes[r.species][r.j];
    EXPECT_EQ(p.threshold, r.threshold);
    EXPECT_EQ(p.target, r.target);
    EXPECT_EQ(p.record, r.record);
    EXPECT_NEAR(s.crossSection(r.species, r.j, r.energy), r.sigma, 1e-12 * r.sigma);
  }
}

TEST(SheathRates, AFluidPartnerIsRefusedNamingTheSheathLine) {
  Rates rates;
  std::ostringstream log;
  ASSERT_TRUE(ReadScatteringRates(File("2 1 -1 1"), Species(true), rates, log).ok()) << log.str();
  SheathRates s;
  const RunStatus st = FillSheathRates(rates, 2, 0, kLine, s);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "Error in " + kLine + " (PIC Sheath Model): scattering rate 3 of particle species 2 has a "
                          "fluid partner; the sheath models hold no fluid density");
}

}  // namespace
}  // namespace tarrow
