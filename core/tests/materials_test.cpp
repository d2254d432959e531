// "materials_defined.dat" and the fit of the secondary-electron yield curve.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "core/tests/CoreTestSupport.h"
#include "root/ReadNew.h"

namespace {

using coretest::CapturedLog;
using coretest::ScratchDir;

// Yield shape f(E) = (1 - exp(-alpha S(E))) / S'(E) with S = b1 E^q1 + b2 E^q2.
double Yield(const PROPERTY& m, double e) {
  const double s = m.range1 * std::pow(e, m.exponent1) + m.range2 * std::pow(e, m.exponent2);
  const double ds = m.range1 * m.exponent1 * std::pow(e, m.exponent1 - 1.0) +
                    m.range2 * m.exponent2 * std::pow(e, m.exponent2 - 1.0);
  return (1.0 - std::exp(-m.seyScale * s)) / ds;
}

// Maximum of the yield by golden-section search on a bracket around its peak,
// found independently of the fit's own derivative.
double YieldPeak(const PROPERTY& m) {
  double best = 1e-4;
  for (double e = 1e-4; e < 1e3; e *= 1.01)
    if (Yield(m, e) > Yield(m, best)) best = e;
  double a = best / 1.01, b = best * 1.01;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int i = 0; i < 200; ++i) {
    const double c = b - g * (b - a), d = a + g * (b - a);
    (Yield(m, c) > Yield(m, d) ? b : a) = (Yield(m, c) > Yield(m, d) ? d : c);
  }
  return 0.5 * (a + b);
}

std::string Block(const std::string& name, const double v[16], const std::string& tribo = "") {
  static const char* const labels[16] = {"Dielectric", "Thickness", "Conductivity", "Z",
                                         "Dmax",       "Emax",      "b1",           "q1",
                                         "b2",         "q2",        "PYield",       "PMax",
                                         "Photo",      "Resist",    "Density",      "Extra"};
  std::ostringstream s;
  s << "Material Name " << name << '\n';
  for (int i = 0; i < 16; ++i) s << labels[i] << ' ' << v[i] << '\n';
  if (!tribo.empty()) s << tribo << '\n';
  return s.str();
}

// Dielectric with a two-term range law, a conductor with a one-term law.
const double kTwoTerm[16] = {3.5, 1e-4, 1e-15, 6.0, 2.1, 0.15, 71.2, 0.6, 312.0, 1.77,
                             0.455, 140.0, 2e-5, 0.0, 1420.0, 7.0};
const double kOneTerm[16] = {1.0, 1e-3, 3.5e7, 13.0, 0.97, 0.3, -1.0, 0.0, 0.0, 0.0,
                             0.244, 230.0, 4e-5, 2e13, 2700.0, 0.0};

TEST(Materials, ReadsRecordsAndTheirTriboelectricData) {
  CapturedLog log;
  ScratchDir dir;
  dir.Write("tribo.dat", "0 1e-9\n10 2e-9\n20 3e-9");  // no line end after the last row
  dir.Write("materials_defined.dat",
            "Count 3\n" + Block("Kapton", kTwoTerm, "Tribo tribo.dat") +
                Block("Aluminium", kOneTerm, "Tribo 4e-10") + Block("Bare", kTwoTerm));
  ReadNew rn;
  ASSERT_TRUE(rn.ReadMaterials()) << log.str();
  ASSERT_EQ(rn.materials.size(), 3u);
  const PROPERTY& kapton = rn.materials[0];
  EXPECT_EQ(kapton.name, "Kapton");
  EXPECT_EQ(kapton.dielectricConstant, 3.5);
  EXPECT_FALSE(kapton.conductor);
  EXPECT_EQ(kapton.surfaceResistivity, 1e13) << "raised to the floor";
  EXPECT_EQ(kapton.reservedValue, 7.0);
  EXPECT_TRUE(kapton.hasTriboTable);
  ASSERT_EQ(kapton.triboTable.size(), 3u);
  EXPECT_EQ(kapton.triboTable[2][1], 3e-9);

  const PROPERTY& aluminium = rn.materials[1];
  EXPECT_TRUE(aluminium.conductor);
  EXPECT_EQ(aluminium.surfaceResistivity, 2e13);
  EXPECT_FALSE(aluminium.hasTriboTable);
  EXPECT_EQ(aluminium.triboValue, 4e-10);
  // One-term law from Z and density.
  const double q2 = 1.2 / (1.0 - 0.29 * std::log10(13.0));
  EXPECT_DOUBLE_EQ(aluminium.exponent2, q2);
  EXPECT_DOUBLE_EQ(aluminium.range2, 13.0 * 2.25 * 250.0 / (2.7 * std::pow(13.0, q2 / 2.0)));
  EXPECT_EQ(aluminium.range1, 0.0);
  EXPECT_EQ(aluminium.exponent1, 0.0);
  EXPECT_TRUE(log.Has("Exponential argument: "));
  EXPECT_TRUE(log.Has("Range value: "));

  EXPECT_EQ(rn.materials[2].name, "Bare") << "a block without a tribo line is followed by the next";
  EXPECT_EQ(rn.materials[2].triboValue, 0.0);
}

// A tribo row or value with text after its number was read up to the text,
// and the pairs stopped at the first bad word without a message.
TEST(Materials, TriboWordsThatAreNoFiniteNumberNameFileAndLine) {
  struct Row {
    const char* name;
    const char* tribo;  // the material's tribo line
    const char* table;  // tribo.dat
    const char* message;
  } rows[] = {
      {"table row", "Tribo tribo.dat", "0 1e-9\n10 2e-9x\n",
       "Error in materials_defined.dat, line 19: the tribo data file tribo.dat, line 2: the word \"2e-9x\" is not a "
       "finite number"},
      {"table value not finite", "Tribo tribo.dat", "0 1e-9\n10 inf\n", "tribo.dat, line 2: the word \"inf\""},
      {"value", "Tribo 4e-10x", "",
       "Error in materials_defined.dat, line 19: expected a label and the tribo value of material Kapton as a finite "
       "number or a table file, not \"4e-10x\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CapturedLog log;
    ScratchDir dir;
    dir.Write("tribo.dat", row.table);
    dir.Write("materials_defined.dat", "Count 1\n" + Block("Kapton", kTwoTerm, row.tribo));
    ReadNew rn;
    EXPECT_FALSE(rn.ReadMaterials());
    EXPECT_TRUE(log.Has(row.message)) << log.str();
  }
}

TEST(Materials, FittedYieldPeaksAtTheMaximumYieldEnergy) {
  for (const double* values : {kTwoTerm, kOneTerm}) {
    CapturedLog log;
    PROPERTY m;
    m.name = "probe";
    double* fields[16] = {&m.dielectricConstant, &m.thickness, &m.bulkConductivity, &m.atomicNumber,
                          &m.deltaMax, &m.eMax, &m.range1, &m.exponent1, &m.range2, &m.exponent2,
                          &m.protonYield, &m.protonMax, &m.photoemission, &m.surfaceResistivity,
                          &m.density, &m.reservedValue};
    for (int i = 0; i < 16; ++i) *fields[i] = values[i];
    ReadNew rn;
    ASSERT_TRUE(rn.AlphaSet(m)) << log.str();
    EXPECT_GT(m.seyScale, 0.0);
    EXPECT_NEAR(YieldPeak(m), m.eMax, 1e-6 * m.eMax);
  }
}

TEST(Materials, RejectedYieldParameters) {
  struct {
    double dmax, emax, b1, q1, b2, q2;
    const char* message;
  } cases[] = {
      {2.0, 0.0, 1.0, 1.0, 1.0, 1.0, "ERROR - BAD PARAMETERS: EMAX = 0"},
      {0.0, 0.2, 1.0, 1.0, 1.0, 1.0, "ERROR - BAD PARAMETERS: DMAX = 0"},
      {2.0, 0.2, 1.0, 0.0, 1.0, -1.0, "ERROR - BAD PARAMETERS: q1 = 0 q2 = -1"},
      {2.0, 0.2, 1.0, 0.0, 0.0, 1.0, "ERROR - BAD PARAMETERS: q1 = 0 b2 = 0"},
      {2.0, 0.2, 0.0, 1.0, -2.0, 1.0, "ERROR - BAD PARAMETERS: b1 = 0 b2 = -2"},
      {2.0, 0.2, -3.0, 1.0, 1.0, 0.0, "ERROR - BAD PARAMETERS: b1 = -3 q2 = 0"},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    PROPERTY m;
    m.deltaMax = c.dmax;
    m.eMax = c.emax;
    m.range1 = c.b1;
    m.exponent1 = c.q1;
    m.range2 = c.b2;
    m.exponent2 = c.q2;
    m.seyScale = 5.0;
    ReadNew rn;
    EXPECT_FALSE(rn.AlphaSet(m)) << c.message;
    EXPECT_TRUE(log.Has(c.message)) << log.str();
    EXPECT_EQ(m.deltaMax, 0.0);
    EXPECT_EQ(m.seyScale, 0.0);
  }
}

TEST(Materials, OneTermLawWithZeroPeakEnergyIsAcceptedAtOnce) {
  CapturedLog log;
  PROPERTY m;
  m.range1 = -1.0;
  m.atomicNumber = 13.0;
  m.density = 2700.0;
  ReadNew rn;
  EXPECT_TRUE(rn.AlphaSet(m));
  EXPECT_EQ(m.seyScale, 1.0);
}

TEST(Materials, FileProblems) {
  {
    CapturedLog log;
    ScratchDir dir;
    ReadNew rn;
    EXPECT_FALSE(rn.ReadMaterials());
    EXPECT_TRUE(log.Has("error opening materials_defined.dat"));
  }
  {
    CapturedLog log;
    ScratchDir dir;
    dir.Write("materials_defined.dat", "Count 0\n");
    ReadNew rn;
    EXPECT_TRUE(rn.ReadMaterials());
    EXPECT_TRUE(rn.materials.empty());
  }
  {
    CapturedLog log;
    ScratchDir dir;
    dir.Write("materials_defined.dat", "Count 1\n" + Block("Kapton", kTwoTerm, "Tribo missing.dat"));
    ReadNew rn;
    EXPECT_TRUE(rn.ReadMaterials());
    EXPECT_TRUE(log.Has("error opening tribo data file"));
    EXPECT_FALSE(rn.materials[0].hasTriboTable);
    EXPECT_GT(rn.materials[0].seyScale, 0.0) << "the record is still completed";
  }
  {
    // A value line lost: the next material's name line stands where a number should.
    CapturedLog log;
    ScratchDir dir;
    std::string first = Block("Kapton", kTwoTerm);
    first.erase(first.find("Extra"));
    dir.Write("materials_defined.dat", "Count 2\n" + first + Block("Aluminium", kOneTerm));
    ReadNew rn;
    EXPECT_FALSE(rn.ReadMaterials());
    EXPECT_TRUE(log.Has("Error in materials_defined.dat, line 18")) << log.str();
  }
}

}  // namespace
