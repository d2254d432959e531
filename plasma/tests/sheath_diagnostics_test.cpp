// The sheath's current-corrected field, energy check, profile file and
// plasma addition on hand-built objects, against values worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "plasma/Sheath.h"
#include "plasma/tests/SheathFixture.h"

namespace tarrow {
namespace {

using test::FixedDraw;

// N interior nodes of spacing 0.01 m under a potential with some curvature,
// and a store of the given particles (x, vx, q) of weight 2 and fraction 0.5.
ONEDPIC Grid(std::uint32_t N, const std::vector<std::array<double, 3>>& particles = {}) {
  ONEDPIC o;
  o.InteriorNodeCount = N;
  o.GridSpacing = o.FieldSpacing = o.DepositSpacing = 0.01;
  o.SubStep = 1e-9;
  for (std::uint32_t i = 0; i < N + 2; ++i) o.Potential.push_back(3.0 * std::sin(0.7 * i) - 0.2 * i * i);
  for (const auto& p : particles) {
    o.ParticlePosition.push_back(p[0]);
    o.ParticleVelocityX.push_back(p[1]);
    o.ParticleVelocityY.push_back(0.0);
    o.ParticleVelocityZ.push_back(0.0);
    o.ParticleDurava.push_back(p[2]);
    o.ParticleMass.push_back(1e-30);
    o.ParticleWeight.push_back(2.0);
    o.ParticleStepFraction.push_back(0.5);
  }
  o.ParticleCount = static_cast<std::uint32_t>(particles.size());
  return o;
}

// The correction amount of one particle of the Grid store.
double Amount(double vx, double q) { return -(0.5 * 2.0 * 1e-9 * vx * q) / (0.01 * kVacPerm); }

TEST(SheathCorrectedField, WithoutParticlesItIsThePlainField) {
  for (bool spline : {false, true}) {
    SCOPED_TRACE(spline);
    ONEDPIC plain = Grid(6), corrected = Grid(6);
    plain.SplineField = corrected.SplineField = spline;
    plain.EfieldSolve1();
    corrected.EfieldSolve2();
    EXPECT_EQ(corrected.ElectricField, plain.ElectricField);
    EXPECT_EQ(corrected.SlopeCubicA, plain.SlopeCubicA);
    EXPECT_EQ(corrected.SlopeCubicC, plain.SlopeCubicC);
    for (const auto* c : {&corrected.CorrectionCubicA, &corrected.CorrectionCubicB, &corrected.CorrectionCubicC,
                          &corrected.CorrectionCubicD})
      EXPECT_EQ(*c, std::vector<double>(7, 0.0));
  }
  // The linear field is the negative centred slope, one-sided at the ends.
  ONEDPIC o = Grid(6);
  o.EfieldSolve2();
  ASSERT_EQ(o.ElectricField.size(), 8u);
  EXPECT_DOUBLE_EQ(o.ElectricField[0], -(o.Potential[1] - o.Potential[0]) / 0.01);
  EXPECT_DOUBLE_EQ(o.ElectricField[3], -(o.Potential[4] - o.Potential[2]) / 0.02);
}

TEST(SheathCorrectedField, LinearCorrectionQuartersTheAmountOnTheCellNodes) {
  struct Row {
    double x;
    std::size_t first;  // the two raised nodes, first and first + 1; 99: none
  };
  const Row rows[] = {{0.004, 0}, {0.035, 3}, {0.07, 6}, {0.0799, 6}, {-1e-6, 99}, {0.0801, 99}};
  const double vx = 1e5, q = -1e-9, u = Amount(vx, q);  // u about 1 V/m
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    ONEDPIC plain = Grid(6), o = Grid(6, {{r.x, vx, q}});
    plain.EfieldSolve1();
    o.EfieldSolve2();
    for (std::size_t i = 0; i < 8; ++i) {
      const double raise = (i == r.first || i == r.first + 1) ? 0.25 * u : 0.0;
      EXPECT_NEAR(o.ElectricField[i] - plain.ElectricField[i], raise, 1e-9 * std::abs(u)) << i;
    }
  }
}

TEST(SheathCorrectedField, SplineCorrectionSpreadsTheWholeAmountAndSmallGridsGetNone) {
  // Cell 2 of 7 cells, s = 0.3: the four nodes 1 .. 4 share u, so the cell
  // cubics' constant terms (the nodal values) sum to u.
  const double vx = -3e4, q = 1e-9, u = Amount(vx, q);
  ONEDPIC o = Grid(6, {{0.023, vx, q}});
  o.SplineField = true;
  o.EfieldSolve2();
  double sum = 0.0;
  for (double d : o.CorrectionCubicD) sum += d;
  EXPECT_NEAR(sum, u, 1e-12 * std::abs(u));
  // At a node (s = 0) the particle's own node takes it all.
  ONEDPIC atNode = Grid(6, {{0.03, vx, q}});
  atNode.SplineField = true;
  atNode.EfieldSolve2();
  EXPECT_NEAR(atNode.CorrectionCubicD[3], u, 1e-12 * std::abs(u));
  EXPECT_NEAR(atNode.CorrectionCubicD[2], 0.0, 1e-12 * std::abs(u));
  // One cell: the plain field, no correction.
  for (bool spline : {false, true}) {
    ONEDPIC plain = Grid(0), small = Grid(0, {{0.005, vx, q}});
    plain.SplineField = small.SplineField = spline;
    plain.EfieldSolve1();
    small.EfieldSolve2();
    EXPECT_EQ(small.ElectricField, plain.ElectricField);
    EXPECT_EQ(small.CorrectionCubicD, std::vector<double>(1, 0.0));
  }
  ONEDPIC bare;
  std::ostringstream out;
  bare.Print = &out;
  bare.InteriorNodeCount = 4;
  bare.EfieldSolve2();
  EXPECT_NE(out.str().find("EfieldSolve2: the sheath object holds no potential"), std::string::npos);
  EXPECT_TRUE(bare.ElectricField.empty());
}

TEST(SheathCorrectedField, EnergyCheckSumsKineticAndPotentialInsideTheGrid) {
  // N = 2 (0.03 m); potentials 0, 1, 2, 3 V on a line 100 V/m.
  ONEDPIC o = Grid(2, {{0.015, 2e5, -1.6e-19}, {0.025, -1e5, 1.6e-19}, {-0.001, 1e6, 1.6e-19}, {0.03, 1e6, 1.0}});
  o.Potential = {0.0, 1.0, 2.0, 3.0};
  o.ParticleVelocityY[1] = 3e5;
  std::ostringstream out;
  out.precision(17);
  o.Print = &out;
  o.ConserveCheck();
  const double kinetic = 0.5 * 2.0 * 1e-30 * (4e10 + 1e10 + 9e10);
  const double potential = 1.5 * -1.6e-19 * 2.0 + 2.5 * 1.6e-19 * 2.0;
  EXPECT_NEAR(o.TotalEnergy, kinetic + potential, 1e-12 * (kinetic + std::abs(potential)));
  std::istringstream line(out.str());
  std::string a, b;
  double E, M, Q;
  ASSERT_TRUE(line >> a >> b >> E >> M >> Q);
  EXPECT_EQ(a + " " + b, "total energy");
  EXPECT_EQ(E, o.TotalEnergy);
  EXPECT_NEAR(M, 2.0 * 2e-30, 1e-45);
  EXPECT_NEAR(Q, 0.0, 1e-60);  // m q of the two inside: -1.6e-49 + 1.6e-49
}

class SheathProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("sheath_profile_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::vector<std::string> Lines() const {
    std::ifstream in(dir_ / "plot_1d.dat");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  std::filesystem::path dir_;
};

TEST_F(SheathProfileFile, OneLinePerNodeBeforeTheLastAndOnlyTheLastCall) {
  ONEDPIC o = Grid(3);
  o.ResultFolder = dir_.string();
  o.Potential = {1.0, 2.0, 3.5, 4.0, 9.0};
  o.NodeElectronDensity = {1e12, 2e12, 3e12, 4e12};
  o.NodeIonDensity = {5e11, 6e11, 7e11, 8e11};
  o.WriteOneDResults();
  o.Potential[1] = -2.0;
  o.WriteOneDResults();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "0 1 1e+12 5e+11");
  EXPECT_EQ(lines[1], "0.01 -2 2e+12 6e+11");
  EXPECT_EQ(lines[3], "0.03 4 4e+12 8e+11");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plot_1d.dat.partial"));
}

TEST_F(SheathProfileFile, UnopenableFileIsSaidOnceAndAShortProfileIsNotWritten) {
  ONEDPIC o = Grid(3);
  std::ostringstream out;
  o.Print = &out;
  o.ResultFolder = (dir_ / "missing").string();
  o.NodeElectronDensity.assign(4, 1.0);
  o.NodeIonDensity.assign(4, 1.0);
  o.WriteOneDResults();
  EXPECT_EQ(out.str(), "cannot open " + (dir_ / "missing" / "plot_1d.dat.partial").string() +
                           " for writing; profile not written\n");
  o.ResultFolder = dir_.string();
  o.NodeIonDensity.pop_back();
  out.str("");
  o.WriteOneDResults();
  EXPECT_NE(out.str().find("no profile of 4 nodes"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plot_1d.dat"));
}

// Four cells of 0.01 m, ion weight 5, electron weight 3, face of area 1,
// draws of 0.5: every arrival lands at x = 0.035 in cell 3.
ONEDPIC Receiver(DrawSource& draws) {
  ONEDPIC o;
  o.Draws = &draws;
  o.Species.resize(2);
  o.InteriorNodeCount = 3;
  o.GridSpacing = 0.01;
  o.DomainLength = 0.04;
  o.SurfaceArea = 1.0;
  o.IonWeight = 5.0;
  o.ElectronWeight = 3.0;
  o.RotationAngle = 0.0;
  return o;
}

void Arrive(ONEDPIC& o, double q, double weight, const std::array<double, 3>& v, int species) {
  o.ArrivalDurava.push_back(q);
  o.ArrivalWeight.push_back(weight);
  o.ArrivalVelocityX.push_back(v[0]);
  o.ArrivalVelocityY.push_back(v[1]);
  o.ArrivalVelocityZ.push_back(v[2]);
  o.ArrivalMass.push_back(species == 0 ? 9.1e-31 : 1.67e-27);
  o.ArrivalSpecies.push_back(species);
}

TEST(SheathPlasmaAdd, ArrivalWeightsSetCountAndWeightOfTheMacroParticles) {
  struct Row {
    double q, weight;
    std::size_t made;
    double w, charge;
  };
  const double e = keDurava, inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {1.0, 2.0, 2, 5.0, e},     // n = 2: two of the ion weight
      {1.0, 0.4, 10, 6.0, e},    // n = 12: ten of 12 x 5 / 10
      {1.0, 6.0, 0, 0.0, e},     // n = 0
      {1.0, 0.0, 0, 0.0, e},     // a ratio beyond 32 bits adds nothing
      {1.0, 1e-12, 0, 0.0, e},   // 5e12 > 2^32 - 1
      {1.0, std::numeric_limits<double>::quiet_NaN(), 0, 0.0, e},
      {0.0, 1.0, 3, 3.0, -e},    // charge 0 is an electron
      {-1.0, 0.3, 10, 3.0, -e},  // n = 10
      {1.0, inf, 0, 0.0, e},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.weight);
    FixedDraw draws(0.5);
    ONEDPIC o = Receiver(draws);
    Arrive(o, r.q, r.weight, {10.0, 0.0, 0.0}, r.q > 0.0 ? 1 : 0);
    double speed = 100.0;
    o.PlasmaAdd(speed);
    ASSERT_EQ(o.Transfer.size(), r.made);
    for (std::size_t i = 0; i < r.made; ++i) {
      EXPECT_NEAR(o.Transfer.Position[i], 0.035, 1e-15);
      EXPECT_EQ(o.Transfer.OldPosition[i], o.Transfer.Position[i]);
      EXPECT_EQ(o.Transfer.OldVelocityX[i], o.Transfer.VelocityX[i]);
      EXPECT_DOUBLE_EQ(o.Transfer.Weight[i], r.w);
      EXPECT_EQ(o.Transfer.Zadizi[i], r.charge);
      EXPECT_EQ(o.Transfer.StepFraction[i], 1.0);
      const std::uint32_t s = r.q > 0.0 ? 1 : 0;
      EXPECT_EQ(o.Transfer.Species[i], static_cast<double>(s));
      EXPECT_EQ(o.Transfer.Bin[i], 3u * 2u + s);  // cell 3, then species
    }
    EXPECT_EQ(o.Transfer.Bin.size(), r.made);
    EXPECT_EQ(o.ArrivalDurava.size(), 1u);  // the lists stay
  }
}

TEST(SheathPlasmaAdd, SpeedAndStepFractionRules) {
  FixedDraw draws(0.25);
  ONEDPIC o = Receiver(draws);
  Arrive(o, 1.0, 2.5, {-4e3, 1.0, 2.0}, 1);  // two ions
  Arrive(o, 1.0, 2.5, {1e3, 0.0, 0.0}, 1);
  double speed = 0.0;
  o.PlasmaAdd(speed);
  EXPECT_EQ(speed, 4e3);  // raised by the first, kept by the slower second
  ASSERT_EQ(o.Transfer.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(o.Transfer.StepFraction[i], 1.0);
    EXPECT_EQ(o.Transfer.Weight[i], 5.0);
  }
  EXPECT_EQ(o.Transfer.VelocityX[0], -4e3);  // angle 0: unchanged
  EXPECT_EQ(o.Transfer.VelocityZ[1], 2.0);
  EXPECT_NEAR(o.Transfer.Position[2], 0.0325, 1e-15);

  ONEDPIC limited = Receiver(draws);
  limited.StepFractionLimit = true;
  Arrive(limited, 1.0, 2.5, {-8e3, 0.0, 0.0}, 1);
  Arrive(limited, 1.0, 2.5, {3e3, 0.0, 0.0}, 1);
  double cap = 4e3;
  limited.PlasmaAdd(cap);
  EXPECT_EQ(cap, 4e3);
  ASSERT_EQ(limited.Transfer.size(), 4u);
  EXPECT_EQ(limited.Transfer.StepFraction[0], 0.5);
  EXPECT_EQ(limited.Transfer.Weight[0], 10.0);
  EXPECT_EQ(limited.Transfer.StepFraction[3], 1.0);
  EXPECT_EQ(limited.Transfer.Weight[3], 5.0);
}

TEST(SheathPlasmaAdd, VelocityTurnsBackIntoTheFaceFrameAndBadListsAddNothing) {
  // A face whose normal is y: the wall turns the face's x into y by +90
  // degrees about z; the addition turns y back into x.
  FixedDraw draws(0.5);
  ONEDPIC o = Receiver(draws);
  o.RotationAxis = {0.0, 0.0, 1.0};
  o.RotationAngle = 0.5 * std::numbers::pi;
  Arrive(o, 1.0, 5.0, {0.0, 7e3, -2e3}, 1);
  double speed = 1e9;
  o.PlasmaAdd(speed);
  ASSERT_EQ(o.Transfer.size(), 1u);
  EXPECT_NEAR(o.Transfer.VelocityX[0], 7e3, 1e-9);
  EXPECT_NEAR(o.Transfer.VelocityY[0], 0.0, 1e-9);
  EXPECT_NEAR(o.Transfer.VelocityZ[0], -2e3, 1e-12);

  ONEDPIC wrong = Receiver(draws);
  std::ostringstream out;
  wrong.Print = &out;
  Arrive(wrong, 1.0, 1.0, {1.0, 0.0, 0.0}, 5);
  wrong.PlasmaAdd(speed);
  EXPECT_EQ(wrong.Transfer.size(), 0u);
  EXPECT_EQ(out.str(), "PlasmaAdd: arrival 0 names species 5 of 2; not added\n");
  ONEDPIC undrawn = Receiver(draws);
  undrawn.Draws = nullptr;
  undrawn.Print = &out;
  Arrive(undrawn, 1.0, 1.0, {1.0, 0.0, 0.0}, 1);
  undrawn.PlasmaAdd(speed);
  EXPECT_EQ(undrawn.Transfer.size(), 0u);
}

}  // namespace
}  // namespace tarrow
