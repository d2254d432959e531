// A reactor's keyword file, its registration with the kinetics library and
// one solve, against values worked out by hand.
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "surface/PyrReactor.h"
#include "surface/tests/KineticsFixture.h"

namespace tarrow::kinetics_test {
namespace {

using ReactorKeywords = KineticsDir;

PyrReactor Created(const std::string& text, std::ostringstream& log, bool expect = true) {
  KineticsDir::Write("reactor.key", text);
  PyrReactor r = NewTableReactor();
  r.keywordFile = "reactor.key";
  EXPECT_EQ(r.CreateReactor(log, 2), expect) << log.str();
  return r;
}

TEST_F(ReactorKeywords, LinesSetTheirMembers) {
  struct Row {
    const char* what;
    std::string text;
    std::function<void(const PyrReactor&)> check;
  } rows[] = {
      {"file names", "Gas-phase kinetics file = mech.inp\nSurface kinetics file = s.inp\nThermodynamic file = t.dat\n",
       [](const PyrReactor& r) {
         EXPECT_EQ(r.gasKineticsFile, "mech.inp");
         EXPECT_EQ(r.surfaceKineticsFile, "s.inp");
         EXPECT_EQ(r.thermoFile, "t.dat");
         EXPECT_EQ(r.transportFile, "tran.dat");
       }},
      {"2 eV electrons", "Electron Background Temp = 2\n",
       [](const PyrReactor& r) {
         EXPECT_DOUBLE_EQ(r.electronTemp, 23209.05);
         EXPECT_DOUBLE_EQ(r.electronTempFloor, 23209.05);
       }},
      {"ion temperature in kelvin", "Ion Background Temp = 7000\nIon Background Energy = 20\n",
       [](const PyrReactor& r) {
         EXPECT_EQ(r.ionTemp, 7000);
         EXPECT_EQ(r.ionTempFloor, 7000);
         EXPECT_EQ(r.ionEnergy, 20);
       }},
      {"a hash anywhere silences the line", "# AbsoluteTolerance = 1\nAbsoluteTolerance = 1e-12 # tighter\n",
       [](const PyrReactor& r) { EXPECT_EQ(r.absoluteTolerance, 1e-15); }},
      {"the later line wins", "powerDeposition = 10\npowerDeposition = 20\n",
       [](const PyrReactor& r) { EXPECT_EQ(r.powerDeposition, 20); }},
      // biasPower stands before surfaceTemperature in the keyword order, so
      // it takes the line and reads its third word.
      {"the first keyword of the order wins", "surfaceTemperature = 350 biasPower = 4\n",
       [](const PyrReactor& r) {
         EXPECT_EQ(r.biasPower, 350);
         EXPECT_EQ(r.surfaceTemperature, 300);
       }},
      {"flags", "Problem Type = 1\nSurface Chemistry = True\nForceNonnegativeSolution = 1\n",
       [](const PyrReactor& r) {
         EXPECT_EQ(r.problemType(), 1);
         EXPECT_EQ(r.surfaceChemistry, 1);
         EXPECT_EQ(r.forceNonnegative, 1);
       }},
      {"output names carry rank and index", "",
       [](const PyrReactor& r) {
         EXPECT_EQ(r.gasOutputFile, "chem_2_0.asc");
         EXPECT_EQ(r.diagnosticsFile, "diagnostics_2_0.out");
         EXPECT_EQ(r.rank, 2);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::ostringstream log;
    row.check(Created(row.text, log));
  }
}

TEST_F(ReactorKeywords, UnusableValuesNameFileAndLine) {
  struct Row {
    std::string text, message;
  } rows[] = {
      {"AbsoluteTolerance =\n", "Error in reactor.key line 1: no value after \"AbsoluteTolerance\""},
      {"\nInitialStepTime = abc\n", "Error in reactor.key line 2: value \"abc\" of \"InitialStepTime\" is not a number"},
      {"MaximumStepTime = 0\n", "Error in reactor.key line 1: \"MaximumStepTime\" must be above 0, not 0"},
      {"RelativeTolerance = -1e-3\n", "Error in reactor.key line 1: \"RelativeTolerance\" must be above 0, not -1e-3"},
      {"ForceNonnegativeSolution = 1.5\n",
       "Error in reactor.key line 1: value \"1.5\" of \"ForceNonnegativeSolution\" is not an integer"},
      {"Ion Background Energy = 2O\n", "Error in reactor.key line 1: value \"2O\" of \"Ion Background Energy\" is not a number"},
  };
  for (const Row& row : rows) {
    std::ostringstream log;
    Created(row.text, log, false);
    EXPECT_EQ(log.str(), row.message + "\n");
  }
}

TEST_F(ReactorKeywords, MissingFileKeepsTheDefaults) {
  PyrReactor r = NewTableReactor();
  r.keywordFile = "absent.key";
  std::ostringstream log;
  EXPECT_FALSE(r.CreateReactor(log, 0));
  EXPECT_EQ(log.str(), "Error opening absent.key\n");
  EXPECT_EQ(r.electronTempFloor, 44000);
  EXPECT_EQ(r.surfaceDensity, 2.2050716648291067e28);
  EXPECT_EQ(r.bohmFactor, 1.0);
}

TEST_F(ReactorKeywords, SummaryOfTheDefaults) {
  std::ostringstream log;
  Created("", log);
  const std::string rule(37, '*');
  EXPECT_EQ(log.str(), "\n" + rule + "\nSummary Information for Pyrolan Set: 1\n" + rule +
                           "\n\n"
                           "* Gas-phase kinetics file: chem.inp\n"
                           "* Surface kinetics file: surf.inp\n"
                           "* Thermodynamic file: therm.dat\n"
                           "* Surface Chemistry: 0\n"
                           "* Problem Type (Pressure/Volume): 1\n"
                           "* AbsoluteTolerance: 1e-15\n"
                           "* RelativeTolerance: 1e-06\n"
                           "* ForceNonnegativeSolution: 0\n"
                           "* InitialStepTime: 1e-10\n"
                           "* MaximumStepTime: 5e-07\n"
                           "* powerDeposition: 3000\n"
                           "* sheathLossFactor: 6\n"
                           "* biasPower: 0\n"
                           "* bohmFactor: 1\n"
                           "* surfaceTemperature (K): 300\n"
                           "* surfaceDensity (#/m^3): 2.20507e+28\n"
                           "* Electron Temperature (K): 44000\n"
                           "* Ion Temperature (K): 5000\n"
                           "* Ion Energy (eV): 10\n"
                           "\n" +
                           rule + "\n");
}

using ReactorSolve = KineticsDir;

TEST_F(ReactorSolve, DefineLearnsTheSizes) {
  struct Row {
    bool chemistry;
    std::size_t sites;
  } rows[] = {{true, 1}, {false, 0}};
  for (const Row& row : rows) {
    std::ostringstream log;
    PyrReactor r = Created(row.chemistry ? "Surface Chemistry = True\n" : "", log);
    log.str("");
    r.Define(log);
    EXPECT_EQ(r.gasSpeciesCount(), 2);
    EXPECT_EQ(r.materialCount(), 1);
    EXPECT_EQ(r.siteSpeciesTotal, 1);
    EXPECT_EQ(r.bulkSpeciesTotal, 1);
    EXPECT_EQ(r.siteFractions.size(), row.sites);
    EXPECT_EQ(r.depositionThickness.size(), row.sites);
    EXPECT_EQ(log.str(), "\n" + std::string(37, '*') +
                             "\nInitial GetChemistry Parsing: " + std::to_string(r.chemistrySet) +
                             " 0 2 1 1 1 0 1 0\nInitial GetMaterial Parsing: 1 1 1 0 1 1\n4 1 1\n");
    EXPECT_TRUE(Messages().empty()) << Messages().front();
  }
}

std::string Sci(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9e", v);
  return b;
}

TEST_F(ReactorSolve, OneStepOverTheStepLengthHandedIn) {
  std::ostringstream log;
  PyrReactor r = Created("Surface Chemistry = True\nsurfaceTemperature = 350\n", log);
  r.Define(log);
  r.gasDensities = {1e18, 3e18};
  r.gasTemperatures = {300, 500};
  r.reactorVolume = 2;
  r.reactorArea = 3;
  const double step = 2.5e-6;
  r.Solve(step);
  // x = (0.25, 0.75), T = 450 K, P = 450 k 4e18 · 10 dyn/cm2 = 0.2485 dyn/cm2.
  const double P = 450 * 1.380649e-23 * 4e18 * 10;
  EXPECT_NEAR(P, 0.2485, 1e-4);
  const auto diag = Lines("diagnostics_2_0.out");
  ASSERT_EQ(diag.size(), 1u);
  EXPECT_NE(diag[0].find("dt " + Sci(step) + " T " + Sci(450) + " P " + Sci(P) + " V " + Sci(2) + " A " + Sci(3) +
                         " x " + Sci(0.25) + " " + Sci(0.75)),
            std::string::npos)
      << diag[0];
  // Only SiH4 deposits Si: s0 Γ M/(ρ N_A) dt with Γ = x P/√(2π m k T).
  const double mass = 32.117 / 6.02214076e23;
  const double flux = 0.25 * P / std::sqrt(2 * M_PI * mass * 1.380649e-16 * 450);
  const double d = 0.1 * flux * 28.0855 / (2.33 * 6.02214076e23) * step;
  ASSERT_EQ(r.depositionThickness.size(), 1u);
  EXPECT_NEAR(r.depositionThickness[0], d, 1e-12 * d);
  EXPECT_EQ(r.siteFractions[0], 1.0);
  EXPECT_EQ(r.bulkActivities[0], 1.0);
  EXPECT_TRUE(Messages().empty()) << Messages().front();
}

TEST_F(ReactorSolve, NoGasAndNoMaterial) {
  Write("chem.inp", "");
  Write("surf.inp", "");
  std::ostringstream log;
  PyrReactor r = Created("Surface Chemistry = True\n", log);
  r.Define(log);
  EXPECT_EQ(r.gasSpeciesCount(), 0);
  EXPECT_EQ(r.materialCount(), 0);
  r.Solve(1e-3);
  const auto diag = Lines("diagnostics_2_0.out");
  ASSERT_EQ(diag.size(), 1u);
  EXPECT_NE(diag[0].find("T " + Sci(0) + " P " + Sci(0) + " V"), std::string::npos) << diag[0];
  EXPECT_TRUE(r.depositionThickness.empty());
  // No per-material call reached the library: it would have named a material.
  EXPECT_TRUE(Messages().empty()) << Messages().front();
}

}  // namespace
}  // namespace tarrow::kinetics_test
