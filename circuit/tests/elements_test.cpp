// The regulated elements that no run mode wires yet: the adaptive PID
// controller, the voltage power source and the sheath voltage, and the
// cycle averaging of an engine vector.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "circuit/CircuitAll.h"
#include "core/Globals.h"

namespace {

using tarrow::AdaptivePIDController;
using tarrow::CircuitAll;
using tarrow::SheathVoltage;
using tarrow::VoltagePowerSource;

TEST(AdaptivePID, OutputsAreProportionalIntegralAndDerivativeTerms) {
  AdaptivePIDController pid(1.0, 0.5, 0.1);
  EXPECT_DOUBLE_EQ(pid.compute(2.0, 1.0, 0.5), 1.0 + 0.5 * 0.5 + 0.1 * 1.0 / 0.5);
  EXPECT_DOUBLE_EQ(pid.compute(2.0, 1.5, 0.5), 0.5 + 0.5 * 0.75 + 0.1 * (0.5 - 1.0) / 0.5);
  // After an adaptation with error e, the same error has no derivative term.
  pid.updateParameters(0.3, 0.5);
  const double kp = pid.kp, ki = pid.ki, integral = pid.integral;
  EXPECT_DOUBLE_EQ(pid.compute(1.3, 1.0, 0.5), kp * 0.3 + ki * (integral + 0.3 * 0.5));
  pid.reset();
  EXPECT_EQ(pid.kp, 1.0);
  EXPECT_EQ(pid.integral, 0.0);
  EXPECT_EQ(pid.previousError, 0.0);
}

TEST(AdaptivePID, AdaptationMovesTheGainsDownTheSmoothedGradientWithinTheirBounds) {
  AdaptivePIDController pid(2.0, 0.4, 0.2);
  pid.previousError = 0.5;
  pid.integral = 0.1;
  const double e = 1.5, step = 0.25;
  pid.updateParameters(e, step);
  const double w = 1 - 0.9;  // the share of the new gradient at momentum 0.9
  const double gp = w * (-e * 0.5), gi = w * (-e * 0.1 / step), gd = w * (-(e - 0.5) / step);
  const double s = std::abs(e) + 1;
  EXPECT_DOUBLE_EQ(pid.kp, 2.0 - (2e-4 / s) * gp - 1e-4 * 2.0);
  EXPECT_DOUBLE_EQ(pid.ki, 0.4 - (0.4e-4 / s) * gi - 1e-4 * 0.4);
  EXPECT_DOUBLE_EQ(pid.kd, 0.2 - (0.2e-4 / s) * gd - 1e-4 * 0.2);
  EXPECT_DOUBLE_EQ(pid.smoothedGradientP, gp);
  EXPECT_EQ(pid.previousError, e);
  EXPECT_EQ(pid.integral, 0.1) << "the adaptation leaves the integral";
  EXPECT_EQ(pid.gradients, (std::vector<double>{0, 0, 0}));
  const struct {
    double kp, ki, kd, wantKp, wantKi, wantKd;
  } clamps[] = {{20, 5, 3, 10, 1, 1}, {-1, -1, -1, 0, 0, 0}};
  for (const auto& c : clamps) {
    AdaptivePIDController q(c.kp, c.ki, c.kd);
    q.updateParameters(0.0, 1.0);
    EXPECT_EQ(q.kp, c.wantKp);
    EXPECT_EQ(q.ki, c.wantKi);
    EXPECT_EQ(q.kd, c.wantKd);
  }
}

TEST(PowerSource, SamplesEnterAsEnergyOverTheWindowAndTheScaleMovesOnlyOnceTheWindowIsFull) {
  VoltagePowerSource s("v1", "in", 1e-3, 2, 0.5, 0.5, 0.05, 0.0);
  s.addMeasurement(2.0, 1.0, 0.0);
  EXPECT_EQ(s.getLastTime(), 0.0) << "a first sample at 0 leaves no time";
  s.addMeasurement(2.0, 1.0, 1e-4);
  EXPECT_FALSE(s.hasData()) << "the next one only sets it";
  const double h = 1e-4, p = 2.0;
  for (int k = 2; k <= 20; ++k) s.addMeasurement(2.0, 1.0, k * h);
  // 19 energies over a span of 18 steps: the first counts in full.
  EXPECT_NEAR(s.getRunningAveragePower(), p * 19 / 18, 1e-12);
  EXPECT_EQ(s.adjustVoltage(3.0), 3.0) << "no regulation within the first window";
  s.addMeasurement(2.0, 1.0, 21 * h);
  EXPECT_TRUE(s.windowFilled);
  EXPECT_NEAR(s.initialPower, p * 20 / 19, 1e-12) << "from the history before it is trimmed";
  EXPECT_NE(s.voltageScale, 1.0) << "the first sample past the window regulates";
  EXPECT_GT(s.voltageScale, 0.0);
  EXPECT_LT(s.adjustVoltage(-2.0), 0.0);
  EXPECT_EQ(s.adjustVoltage(0.0), 0.0);
}

// One regulation step from a full window of mean power `power` and mean scale
// `ratio`; with kp 1 and no other gain the scale moves by 0.9999 of the error
// (the adaptation first takes 1e-4 of kp).
double RegulatedScale(double power, double ratio, double target) {
  VoltagePowerSource s("v1", "in", 1.0, 1, target, 1.0, 0.0, 0.0);
  s.windowFilled = s.targetActive = true;
  s.powerHistory = {{0.0, 0.0}, {1.0, power}};
  s.scaleHistory = {{0.0, 0.0}, {1.0, ratio}};
  s.updatePowerRatio(0, 0, 0, 1.0);
  return s.voltageScale;
}

TEST(PowerSource, TheScaleAimsAtTheRatioTimesTheRootOfTargetOverPower) {
  const struct {
    double power, ratio, desired;
  } cases[] = {
      {0.5, 1.0, 2.0},                     // sqrt(2 / 0.5)
      {-0.5, 1.0, std::sqrt(8.0)},         // a negative power: twice the target over its magnitude
      {0.5, 1e-5, 0.001 * 2.0},            // a mean scale below 0.001 counts as 0.001
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(RegulatedScale(c.power, c.ratio, 2.0), 1.0 + 0.9999 * (c.desired - 1.0)) << c.power;
  EXPECT_EQ(RegulatedScale(0.0, 1.0, 2.0), 1.0) << "no power, no regulation";
}

TEST(PowerSource, SourcesOfOneNameAreAllMeasuredTheLastAnswersAndBothAreRemoved) {
  CircuitAll c;
  c.addVoltagePowerSource("v1", "in", 1.0, 1, 1.0, 1.0, 0.0, 0.0);
  c.addVoltagePowerSource("v1", "in", 1.0, 1, 1.0, 1.0, 0.0, 0.0);
  vecvalues t{const_cast<char*>("time"), 0.25, 0, true, false}, in{const_cast<char*>("in"), -2.0, 0, false, false},
      br{const_cast<char*>("v1#branch"), 1.0, 0, false, false};
  pvecvalues list[] = {&t, &in, &br};
  vecvaluesall record{3, 0, list};
  c.addMeasurmentVoltagePowerSources(&record);
  t.creal = 0.5;
  c.addMeasurmentVoltagePowerSources(&record);
  EXPECT_TRUE(c.powerSources[0].hasData() && c.powerSources[1].hasData());
  c.powerSources[1].voltageScale = 3.0;
  double out = 0.0;
  c.updateVoltageVoltagePowerSources(&out, 2.0, "v1");
  EXPECT_EQ(out, 6.0);
  c.removeVoltagePowerSource("v1");
  EXPECT_TRUE(c.powerSources.empty());
}

// ---- sheath voltages ----

TEST(Sheath, PlasmaParametersGiveTheFloatingVoltageAndTheSheathResistance) {
  SheathVoltage s("vs", 1.0, 0.1, 0.0);
  s.updatePlasmaParameters(1e16, 3.0, 40.0, 0.0, 0.0, 1e-4, 7.0);
  EXPECT_NEAR(s.floatingVoltage, 14.0496, 5e-5);
  EXPECT_NEAR(s.getSheathResistance(), 25.777, 5e-4);
  EXPECT_EQ(s.getVoltage(), s.floatingVoltage);
  SheathVoltage cold("vs", 1.0, 0.1, 0.0);
  cold.updatePlasmaParameters(1e16, 0.0, 40.0, 0.0, 0.0, 1e-4, 0.0);
  EXPECT_EQ(cold.floatingVoltage, 1e-6) << "a zero floating voltage is kept off zero";
}

TEST(Sheath, TheFieldDerivativeIsThatOfTheBohmSheathWallField) {
  SheathVoltage s("vs", 1.0, 0.1, 0.0);
  s.updatePlasmaParameters(1e16, 3.0, 40.0, 1e4, 0.0, 1e-4, 0.0);
  const double te = 3.0, e0 = std::sqrt(2 * te * keDurava * 1e16 / kVacPerm);
  const auto field = [&](double v) { return e0 * std::sqrt(std::sqrt(1 + 2 * v / te) + std::exp(-v / te) - 2); };
  for (const double v : {0.5, 5.0, 14.0, 40.0}) {
    const double h = 1e-5 * v;
    const double numerical = (field(v + h) - field(v - h)) / (2 * h);
    EXPECT_NEAR(s.calculate_dEdV(v), numerical, 1e-6 * std::abs(numerical)) << "v = " << v;
  }
  EXPECT_EQ(s.calculate_dEdV(0.0), s.calculate_dEdV(1e-6));
  EXPECT_EQ(s.calculate_dEdV(-2.0), s.calculate_dEdV(1e-6));
}

TEST(Sheath, IonsAtTheBohmSpeedBalanceTheElectronsAtTheFloatingVoltage) {
  const double te = 3.0, bohm = std::sqrt(te * keDurava / (40.0 * kpMass));
  SheathVoltage s("vs", 1.0, 0.1, 0.0);
  s.updatePlasmaParameters(1e16, te, 40.0, bohm, 0.0, 1e-4, 0.0);
  EXPECT_GT(s.calculateIonCurrent(), 0.0);
  EXPECT_NEAR(s.getTotalCurrent(), 0.0, 1e-7 * s.calculateIonCurrent());
  EXPECT_LT(s.calculateElectronCurrent(s.floatingVoltage + te), -s.calculateIonCurrent() / 3)
      << "one temperature above it the electron current falls by e";
}

TEST(Sheath, TheIncrementStartsRectangularThenTrapezoidalAndARejectedStepChangesNothing) {
  SheathVoltage s("vs", 1.0, 0.1, 0.0);
  s.voltage = 1.0;
  EXPECT_DOUBLE_EQ(s.update_integral(2.0, 3.0, 1.0, 0.5), 0.5);
  EXPECT_EQ(s.previousdEdV, 2.0);
  EXPECT_DOUBLE_EQ(s.update_integral(4.0, 5.0, 1.0, 0.5), ((3.0 - 1.0) / 2.0 + 1.0) * 0.5 * 0.5);
  EXPECT_EQ(s.previousdEdV, 4.0);
  EXPECT_DOUBLE_EQ(s.update_integral(1.0, -20.0, 0.0, 0.5), (1.0 - 20.0) * 0.25);
  EXPECT_EQ(s.previousdEdV, 4.0) << "rejected: it would drive the voltage below zero";
  EXPECT_EQ(s.previousCurrent, 5.0);
  EXPECT_DOUBLE_EQ(s.stepIncrement, 0.5);
}

int gAlters = 0;
std::string gLastCommand;

TEST(Sheath, SheathsOfOneNameAreAllSteppedTheLastAnswersAndEachAltersTheResistor) {
  CircuitAll c;
  c.ngSpice_Command = [](char* text) {
    ++gAlters;
    gLastCommand = text;
    return 0;
  };
  c.addSheathVoltage("vs", 0.5, 0.05, 0.0);
  c.addSheathVoltage("vs", 0.5, 0.05, 0.0);
  vecvalues t{const_cast<char*>("time"), 1e-6, 0, true, false}, br{const_cast<char*>("vs#branch"), 1e-3, 0, false, false};
  pvecvalues list[] = {&t, &br};
  vecvaluesall record{2, 0, list};
  c.updateAllSheaths(&record);
  double out = -1.0;
  c.updateCircuitVoltageForAllSheaths(&out, "vs");
  EXPECT_EQ(out, 0.0) << "found, but without plasma it supplies 0 V";
  EXPECT_EQ(c.sheathVoltages[0].lastTime, 0.0) << "and is not stepped";
  c.updateSheathParameters("vs", "R1", 1e16, 3.0, 40.0, 1e4, 0.0, 1e-4, 0.0);
  EXPECT_EQ(gAlters, 2);
  EXPECT_EQ(gLastCommand.rfind("alter R1 = 25.77", 0), 0u) << gLastCommand;
  c.sheathVoltages[1].voltage = 9.0;
  c.updateCircuitVoltageForAllSheaths(&out, "vs");
  EXPECT_EQ(out, 9.0);
  t.creal = 1e-6;
  c.updateAllSheaths(&record);
  t.creal = 2e-6;
  c.updateAllSheaths(&record);
  EXPECT_EQ(c.sheathVoltages[0].lastTime, 2e-6);
  EXPECT_EQ(c.sheathVoltages[1].lastTime, 2e-6);
  EXPECT_GE(c.sheathVoltages[0].voltage, 1e-6);
}

TEST(Sheath, AResistanceIsSentAsAnAlterCommandOfAPlainElementName) {
  CircuitAll c;
  c.ngSpice_Command = [](char* text) {
    gLastCommand = text;
    return 0;
  };
  const struct {
    const char* name;
    double value;
    bool sent;
    const char* command;
  } cases[] = {{"R1", 1234.5, true, "alter R1 = 1234.500000"},
               {"r_sheath.2", 4e-7, true, "alter r_sheath.2 = 0.000000"},
               {"R1; shell ls", 1.0, false, ""},
               {"R1 `ls`", 1.0, false, ""},
               {"", 1.0, false, ""}};
  for (const auto& k : cases) {
    gLastCommand.clear();
    EXPECT_EQ(c.alterSheathResistance(k.name, k.value), k.sent) << k.name;
    EXPECT_EQ(gLastCommand, k.command) << k.name;
  }
}

// ---- cycle averaging ----

std::vector<double> gT, gV;

// As the engine answers: one record, overwritten by every answer.
pvector_info Vectors(char* name) {
  static vector_info record;
  const bool time = std::string(name) == "time", out = std::string(name) == "out";
  std::vector<double>& data = time ? gT : gV;
  if (!(time || out) || data.empty()) return nullptr;
  record = {name, 0, 0, data.data(), nullptr, static_cast<int>(data.size())};
  return &record;
}

void Samples(double end, double dt, double (*f)(double)) {
  gT.clear();
  gV.clear();
  for (int k = 0; k * dt <= end + 1e-12; ++k) {
    gT.push_back(k * dt);
    gV.push_back(f(k * dt));
  }
}

TEST(CycleAverage, WholeCyclesOfASineAverageToTheSine) {
  CircuitAll c;
  c.ngGet_Vec_Info = Vectors;
  Samples(10.0, 1e-3, [](double t) { return std::sin(2 * std::numbers::pi * t); });
  const tarrow::AveragedCycles a = c.extractAndAverageCycles("out", 1.0, 0.125, 20, 0.0);
  ASSERT_EQ(a.rows.size(), 2u);
  ASSERT_EQ(a.rows[0].size(), 9u);
  // 20 cycles do not fit: 9 are averaged, the window starting a period earlier.
  EXPECT_NEAR(a.startTime, 0.0, 1e-9);
  for (std::size_t k = 0; k < a.rows[0].size(); ++k)
    EXPECT_NEAR(a.rows[1][k], std::sin(2 * std::numbers::pi * a.rows[0][k]), 1e-5) << "tau = " << a.rows[0][k];
}

TEST(CycleAverage, TheAlignmentRulesPickTheCycleStart) {
  CircuitAll c;
  c.ngGet_Vec_Info = Vectors;
  Samples(10.0, 0.5, [](double t) { return t; });
  const struct {
    double alignment, startTime;
  } cases[] = {
      {0.0, 5.0},     // whole multiple of the period at or before the window start (tEnd - 5 periods)
      {2.25, 2.0},    // halfway between two samples: the earlier
      {2.3, 2.5},     // nearer to the later sample
      {-2.0, 0.0},    // no rule: the last sample at or before the window start, reported as 0
  };
  for (const auto& k : cases)
    EXPECT_EQ(c.extractAndAverageCycles("out", 1.0, 0.5, 4, k.alignment).startTime, k.startTime) << k.alignment;
  // A step above the period: a one-point grid.
  EXPECT_EQ(c.extractAndAverageCycles("out", 1.0, 2.0, 4, 0.0).rows[0], std::vector<double>{0.0});
  // Mean-crossing alignment on a sine starts where the rising slope meets the mean.
  Samples(10.0, 1e-2, [](double t) { return std::sin(2 * std::numbers::pi * t); });
  const double start = c.extractAndAverageCycles("out", 1.0, 0.1, 4, -1.0).startTime;
  EXPECT_NEAR(std::remainder(start, 1.0), 0.0, 0.02) << start;
}

TEST(CycleAverage, ASampleAtTheCycleEndBelongsToTheCycleAndFewCyclesGiveNoRows) {
  CircuitAll c;
  c.ngGet_Vec_Info = Vectors;
  Samples(4.0, 1.0, [](double t) { return t * t; });
  // Cycles of samples {s, s + 1}: the grid's end point takes the sample at the end.
  const tarrow::AveragedCycles a = c.extractAndAverageCycles("out", 1.0, 1.0, 2, -2.0);
  ASSERT_EQ(a.rows[1].size(), 2u);
  EXPECT_DOUBLE_EQ(a.rows[1][0], (1.0 + 4.0) / 2) << "cycles from 1 and from 2";
  EXPECT_DOUBLE_EQ(a.rows[1][1], (4.0 + 9.0) / 2);
  const tarrow::AveragedCycles few = c.extractAndAverageCycles("out", 2.0, 1.0, 5, 0.0);
  EXPECT_TRUE(few.rows[0].empty() && few.rows[1].empty());
  EXPECT_EQ(few.startTime, 0.0);
}

TEST(CycleAverage, MissingVectorsAndEmptyCyclesAreErrorsThatNameThem) {
  CircuitAll c;
  const auto error = [&](const char* name, double period) {
    try {
      c.extractAndAverageCycles(name, period, 0.1, 3, 0.0);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(error("out", 1.0), "ngGet_Vec_Info function not loaded.");
  c.ngGet_Vec_Info = Vectors;
  gT.clear();
  gV.clear();
  EXPECT_EQ(error("out", 1.0), "Failed to retrieve time vector info.");
  Samples(10.0, 0.5, [](double t) { return t; });
  EXPECT_EQ(error("nosuch", 1.0), "Failed to retrieve node vector info.");
  // A gap of more than a period in the record leaves a cycle empty.
  gT = {0, 1, 2, 2.5, 9, 9.5, 10};
  gV = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(error("out", 1.0), "cycle 1 holds no sample");
}

}  // namespace
