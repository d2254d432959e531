// "environments.dat" and its table files: one fixture of every kind, the wake
// token, the defaults of a missing file, the summary log, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "core/tests/CoreTestSupport.h"
#include "surface/SurfacePotentials.h"

namespace {

using coretest::CapturedLog;
using coretest::ScratchDir;
using tarrow::SurfaceUtilities;

const char* const kFourKinds =
    "SEY_Form 2\n"
    "Environments 4 0 0 -7.5e3 1011\n"
    "Hot electrons\n"
    "Density 1e6\n"
    "Temperature temperature.dat\n"
    "Species 1 2.5 1 1\n"
    "Zeta Max electrons\n"
    "Zeta 2e-6\n"
    "Temperature 40\n"
    "Species 1\n"
    "Zeta Gauss beam\n"
    "Zeta 1e-7\n"
    "Width 2000\n"
    "Centre 8000\n"
    "Species 3\n"
    "Zeta Power Law tail\n"
    "Zeta 5e-8\n"
    "Upper 5e4\n"
    "Lower 50\n"
    "Exponent 2.2\n"
    "Species 1\n";

class EnvironmentReader : public ::testing::Test {
 protected:
  ScratchDir dir;
  SurfaceUtilities s;
};

TEST_F(EnvironmentReader, FourKindsWithTablesAndWakeFlags) {
  dir.Write("environments.dat", kFourKinds);
  dir.Write("temperature.dat", "0 1e4\n100 2e4\n\n");
  CapturedLog log;
  ASSERT_EQ(s.ReadEnvs().message(), "");
  EXPECT_EQ(SurfaceUtilities::kSEYForm, 2);
  ASSERT_EQ(s.environments.size(), 4u);
  EXPECT_EQ(s.wakeFactors, (std::vector<std::int32_t>{1, 0, 1, 1}));
  EXPECT_TRUE(s.wakeOn);
  EXPECT_EQ(s.globalVelocity[2], -7.5e3);

  const SMAX& k = s.environments[0];
  EXPECT_EQ(k.density, 1e6);
  EXPECT_FALSE(k.densityFromTable);
  EXPECT_TRUE(k.temperatureFromTable);
  EXPECT_EQ(k.temperatureTable, (ParameterTable{{0, 1e4}, {100, 2e4}}));
  EXPECT_DOUBLE_EQ(k.TempFunc(50.0), 1.5e4);
  EXPECT_EQ(k.kappa, 2.5);
  EXPECT_EQ(KindAt(k, 0.0), SpectrumKind::kKappa);

  const SMAX& m = s.environments[1];
  EXPECT_EQ(m.zetaKind, ZetaKind::kMaxwellian);
  EXPECT_EQ(m.zetaMax, 2e-6);
  EXPECT_EQ(m.temperature, 40.0);
  EXPECT_EQ(m.massMult, 1.0);
  EXPECT_EQ(m.duravaMult, 1.0);

  const SMAX& g = s.environments[2];
  EXPECT_EQ(g.zetaKind, ZetaKind::kGaussian);
  EXPECT_EQ(g.width, 2000.0);
  EXPECT_EQ(g.ezero, 8000.0);
  EXPECT_EQ(g.species, 1);  // forced, with a message
  EXPECT_TRUE(log.Has("Zeta environments can only be applied to electrons\n"));

  const SMAX& p = s.environments[3];
  EXPECT_EQ(p.zetaKind, ZetaKind::kPowerLaw);
  EXPECT_EQ(p.eUpper, 5e4);
  EXPECT_EQ(p.eLower, 50.0);
  EXPECT_EQ(p.alpha, 2.2);
  EXPECT_EQ(KindAt(p, 0.0), SpectrumKind::kPowerLaw);
}

TEST_F(EnvironmentReader, SummaryLog) {
  dir.Write("environments.dat", kFourKinds);
  dir.Write("temperature.dat", "0 1e4\n100 2e4\n");
  CapturedLog log;
  ASSERT_EQ(s.ReadEnvs().message(), "");
  const std::string rule = "*************************************\n";
  // The velocity block sets the log's number format, which the summary keeps.
  const std::string expected =
      "\n" + rule + "Global Velocity Vector (Surface Charging): 0.00e+00 0.00e+00 -7.50e+03\n" + rule + "\n" + rule +
      "Geometric Wake Factors: (Surface Charging): 1 0 1 1\n" + rule + "\n" +
      "Zeta environments can only be applied to electrons\n" + rule +
      "Environments Summary\nNumber of environments: 4\n" + rule + "\n" +
      rule + "Environment 1: Kappa\nDensity: 1.00e+06\nTemperature: Data file\nKappa: 2.50e+00\n"
      "Species: 1\nZadizi Multiplier: 1.00e+00\nMass Multiplier: 1.00e+00\n" +
      rule + "Environment 2: Zeta Maxwellian\nZeta: 2.00e-06\nTemperature: 4.00e+01\n"
      "Species: 1\nZadizi Multiplier: 1.00e+00\nMass Multiplier: 1.00e+00\n" +
      rule + "Environment 3: Gaussian\nZeta: 1.00e-07\nGaussian Width: 2.00e+03\nGaussian Center: 8.00e+03\n"
      "Species: 1\nZadizi Multiplier: 1.00e+00\nMass Multiplier: 1.00e+00\n" +
      rule + "Environment 4: Power Law\nZeta: 5.00e-08\nUpper Energy: 5.00e+04\nLower Energy: 5.00e+01\n"
      "Exponent: 2.20e+00\nSpecies: 1\nZadizi Multiplier: 1.00e+00\nMass Multiplier: 1.00e+00\n" +
      rule + "\n";
  EXPECT_EQ(log.str(), expected);
}

TEST_F(EnvironmentReader, KappaTableAndShortWakeToken) {
  dir.Write("environments.dat",
            "SEY 1\nEnv 3 0 0 0 0\nA\nDensity 2e5\nTemperature 10\nSpecies 2 kappa.dat 1 16\n"
            "B\nDensity density.dat\nTemperature 5\nSpecies 1 0 2 1\n"
            "C\nDensity 1\nTemperature 1\nSpecies 5 -1 1 4\n");
  dir.Write("kappa.dat", "0 0.5\n10 3\n");
  dir.Write("density.dat", "0 1e5\n1 2e5\n");
  CapturedLog log;
  s.wakeOn = false;
  ASSERT_EQ(s.ReadEnvs().message(), "");
  EXPECT_FALSE(s.wakeOn);  // no drift: stays as it was, no velocity block
  EXPECT_FALSE(log.Has("Global Velocity"));
  EXPECT_EQ(s.wakeFactors, (std::vector<std::int32_t>{0, 1, 1}));
  const SMAX& a = s.environments[0];
  EXPECT_TRUE(a.kappaFromTable);
  EXPECT_EQ(a.kappa, 0.0);
  EXPECT_EQ(a.kappaTable, (ParameterTable{{0, 2}, {10, 3}}));  // below 1: the default 2
  EXPECT_TRUE(log.Has("From data file, interpreted kappa value of : 0.5\nUsing default kappa (2.0).\n"));
  EXPECT_EQ(a.massMult, 16.0);
  EXPECT_TRUE(s.environments[1].densityFromTable);
  EXPECT_EQ(s.environments[1].duravaMult, 2.0);
  EXPECT_TRUE(log.Has("Environment 2: Maxwellian\nDensity: Data file\n"));
  EXPECT_TRUE(log.Has("Environment 1: Kappa\nDensity: 200000\nTemperature: 10\nKappa: Data file\n"));
  // A negative kappa is a Maxwellian.
  EXPECT_EQ(KindAt(s.environments[2], 0.0), SpectrumKind::kMaxwellian);
}

TEST_F(EnvironmentReader, NoEnvironmentsAndAMissingFile) {
  dir.Write("environments.dat", "SEY 3\nEnv 0 0 0 0\n");
  CapturedLog log;
  ASSERT_EQ(s.ReadEnvs().message(), "");
  EXPECT_TRUE(s.environments.empty());
  EXPECT_EQ(SurfaceUtilities::kSEYForm, 3);
  EXPECT_TRUE(log.Has("Number of environments: 0\n"));

  ScratchDir empty;
  CapturedLog missing;
  s.wakeFactors = {0, 0};
  ASSERT_EQ(s.ReadEnvs().message(), "");
  ASSERT_EQ(s.environments.size(), 1u);
  const SMAX& d = s.environments[0];
  EXPECT_EQ(d.species, 1);
  EXPECT_EQ(d.density, 100.0);
  EXPECT_EQ(d.temperature, 100.0);
  EXPECT_EQ(d.massMult, 1.0);
  EXPECT_EQ(SurfaceUtilities::kSEYForm, 1);
  EXPECT_EQ(s.wakeFactors, (std::vector<std::int32_t>{0, 0}));  // kept
  const std::string text = missing.str();
  std::size_t banners = 0;
  for (std::size_t p = text.find("NO ENVIRONMENTS.DAT FOUND"); p != std::string::npos;
       p = text.find("NO ENVIRONMENTS.DAT FOUND", p + 1))
    ++banners;
  EXPECT_EQ(banners, 100u);

  // The particle environment alone: no file is read.
  ScratchDir other;
  other.Write("environments.dat", "garbage\n");
  ASSERT_EQ(s.ReadEnvs(true).message(), "");
  EXPECT_EQ(s.environments.size(), 1u);
}

TEST_F(EnvironmentReader, RefusesMalformedInput) {
  const std::string block = "E\nDensity 1e6\nTemperature 10\nSpecies 1 0 1 1\n";
  struct Case {
    std::string file, table, expected;
  } cases[] = {
      {"SEY 4\nEnv 1 0 0 0\n" + block, "", "environments.dat line 1: secondary-yield form 4 is not 1, 2 or 3"},
      {"SEY one\nEnv 1 0 0 0\n" + block, "", "environments.dat line 1: secondary-yield form \"one\" is not an integer"},
      {"SEY 1\nEnv -1 0 0 0\n", "", "environments.dat line 2: environment count -1 must not be negative"},
      {"SEY 1\nEnv x 0 0 0\n", "", "environments.dat line 2: environment count \"x\" is not an integer"},
      {"SEY 1\nEnv 1 0 fast 0\n" + block, "", "environments.dat line 2: drift velocity y \"fast\" is not a number"},
      {"SEY 1\nEnv 1 0 0\n" + block, "", "environments.dat line 2: the drift velocity z is missing"},
      {"SEY 1\nEnv 1 0 0 1 1a\n" + block, "", "environments.dat line 2: wake flags \"1a\" must be digits"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity\nTemperature 10\nSpecies 1 0 1 1\n", "",
       "environments.dat line 4: the density line has no value"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity 1e6\nTemperature 0\nSpecies 1 0 1 1\n", "",
       "environments.dat line 5: temperature 0 eV must be above 0"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity 1e6\nTemperature 10\nSpecies 1 1 1 1\n", "",
       "environments.dat line 6: kappa 1 must be above 1"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity 1e6\nTemperature 10\nSpecies 1 0 1 0\n", "",
       "environments.dat line 6: mass multiplier 0 must be above 0"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity 1e6\nTemperature 10\nSpecies 1 0 1\n", "",
       "environments.dat line 6: the mass multiplier is missing"},
      {"SEY 1\nEnv 1 0 0 0\nZeta Gauss\nZeta 1e-6\nWidth 0\nCentre 5\nSpecies 1\n", "",
       "environments.dat line 5: Gaussian width 0 eV must be above 0"},
      {"SEY 1\nEnv 1 0 0 0\nZeta Power Law\nZeta 1e-6\nUpper 10\nLower 0\nExponent 2\nSpecies 1\n", "",
       "environments.dat line 6: lower energy 0 eV must be above 0"},
      {"SEY 1\nEnv 1 0 0 0\nZeta Power Law\nZeta 1e-6\nUpper 10\nLower 20\nExponent 2\nSpecies 1\n", "",
       "environments.dat line 5: upper energy 10 eV must be above the lower energy 20 eV"},
      {"SEY 1\nEnv 1 0 0 0\nZeta Power Law\nZeta 1e-6\nUpper 100\nLower 20\nExponent 1\nSpecies 1\n", "",
       "environments.dat line 7: power-law exponent 1 must not be 0 or 1"},
      {"SEY 1\nEnv 2 0 0 0\n" + block, "", "environments.dat: the file ends after line 6, where the kind line of environment 2 of 2"},
      {"SEY 1\nEnv 1 0 0 0 00\n" + block + block, "",
       "environments.dat line 7: text follows the last of the 1 environments that line 2 counts"},
      {"SEY 1\nEnv 2147483647 0 0 0\n" + block, "",
       "environments.dat line 2: environment count 2147483647 is more than the 4 lines that follow can hold"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity 1OO.0\nTemperature 10\nSpecies 1 0 1 1\n", "",
       "environments.dat line 4: density \"1OO.0\" is not a number"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity 1e6\n", "", "environments.dat: the file ends after line 4, where the temperature line of environment 1"},
      {"SEY 1\nEnv 1 0 0 0\n\n", "", "environments.dat line 3: the kind line of environment 1 of 1 is empty"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity none.dat\nTemperature 10\nSpecies 1 0 1 1\n", "",
       "environments.dat line 4: the density table \"none.dat\" cannot be opened"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity t.dat\nTemperature 10\nSpecies 1 0 1 1\n", "0 1\n5\n",
       "t.dat line 2: a row needs a time and a value, both numbers"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity t.dat\nTemperature 10\nSpecies 1 0 1 1\n", "0 1\n0 2\n",
       "t.dat line 2: time 0 does not follow the time before it"},
      {"SEY 1\nEnv 1 0 0 0\nE\nDensity t.dat\nTemperature 10\nSpecies 1 0 1 1\n", "\n",
       "t.dat: the density table holds no rows"},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    d.Write("environments.dat", c.file);
    if (!c.table.empty()) d.Write("t.dat", c.table);
    SurfaceUtilities fresh;
    CapturedLog log;
    const std::string problem = fresh.ReadEnvs().message();
    EXPECT_EQ(problem.substr(0, c.expected.size()), c.expected) << c.file;
    EXPECT_TRUE(fresh.environments.empty()) << "nothing half-read: " << c.file;
  }
}

}  // namespace
