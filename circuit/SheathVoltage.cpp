#include "circuit/SheathVoltage.h"

#include <cmath>
#include <cstring>

#include "core/Globals.h"

namespace tarrow {

SheathVoltage::SheathVoltage(std::string name, double kp, double ki, double kd)
    : sheathName(std::move(name)), branchName(sheathName + "#branch"), controller(kp, ki, kd) {}

void SheathVoltage::updatePlasmaParameters(double n, double te, double ionMassNumber, double vi, double factor1,
                                           double a, double factor2) {
  plasmaDefined = true;
  density = n;
  electronTemperature = te;
  ionVelocity = vi;
  area = a;
  ionMass = ionMassNumber * kpMass;
  double vf = te * std::log(std::sqrt(ionMass / (2 * std::numbers::pi * keMass)));
  sheathResistance = keMass / (keDurava * keDurava * a * n) * (std::sqrt(te * keDurava / keMass) + factor1 * factor2);
  if (vf == 0.0) vf = 1e-6;
  floatingVoltage = vf;
  voltage = vf;
}

double SheathVoltage::ElectronCurrentAt(double v) const {
  const double te = electronTemperature;
  if (v == 0.0) v = te * std::log(std::sqrt(ionMass / (2 * std::numbers::pi * keMass)));
  return -(0.25 * keDurava * density) * std::sqrt(8 * te * keDurava / (std::numbers::pi * keMass)) * std::exp(-v / te) * area;
}

double SheathVoltage::calculateElectronCurrent(double v) const { return ElectronCurrentAt(v); }
double SheathVoltage::calculateIonCurrent() const { return density * keDurava * ionVelocity * area; }
double SheathVoltage::getTotalCurrent() const { return ElectronCurrentAt(voltage) + calculateIonCurrent(); }

double SheathVoltage::calculate_dEdV(double v) const {
  const double te = electronTemperature;
  const double vp = v <= 0.0 ? 1e-6 : v;
  const double x = std::sqrt(1 + 2 * vp / te);
  const double ex = std::exp(-vp / te);
  const double e0 = std::sqrt(2 * te * keDurava * density / kVacPerm);
  return (1 / te) * (1 / x - ex) * e0 / (2 * std::sqrt(x + ex - 2));
}

double SheathVoltage::update_integral(double dEdV, double circuitCurrent, double plasmaCurrent, double step) {
  const double h = (circuitCurrent - plasmaCurrent) / dEdV;
  const double inc = previousdEdV == 0.0 ? h * step
                                         : ((previousCurrent - previousPlasmaCurrent) / previousdEdV + h) * step * 0.5;
  if (voltage + inc > 0.0) {
    stepIncrement = inc;
    previousdEdV = dEdV;
    previousCurrent = circuitCurrent;
    previousPlasmaCurrent = plasmaCurrent;
    previousStep = step;
  }
  return inc;
}

void SheathVoltage::Step(double step, double circuitCurrent) {
  if (voltage == 0.0) voltage = floatingVoltage;
  const double plasmaCurrent = calculateIonCurrent() + ElectronCurrentAt(voltage);
  const double g = calculate_dEdV(voltage);
  const double before = stepIncrement;
  double inc = update_integral(g, circuitCurrent, plasmaCurrent, step);
  // A step that would drive the voltage to zero or below keeps the last accepted increment.
  if (!(voltage + inc > 0.0)) inc = before;
  targetVoltage = floatingVoltage + inc / (area * kVacPerm);
  if (targetVoltage > 1e6 || std::isnan(targetVoltage))
    targetVoltage = 0.0;
  else if (targetVoltage < 1e-6)
    targetVoltage = 1e-6;
  const double e2 = targetVoltage - voltage;
  double e = e2;
  if (std::isnan(e) || std::abs(e) > 1e6) e = lastError;
  if (std::abs(e) > 0.0) controller.updateParameters(e, step);
  lastError = e;
  AdaptivePIDController& c = controller;
  c.integral += e2 * step;
  const double output = c.kp * e2 + c.ki * c.integral + c.kd * (e2 - c.previousError) / step;
  c.previousError = e2;
  voltage = std::max(1e-6, voltage + output);
}

void SheathVoltage::addMeasurement(double circuitCurrent, double time) {
  if (lastTime == 0.0) lastTime = time;
  const double step = time - lastTime;
  if (step <= 0.0) return;
  lastCurrent = circuitCurrent;
  Step(step, circuitCurrent);
  lastTime = time;
}

void SheathVoltage::updateSheathVoltage(double step, double circuitCurrent) { Step(step, circuitCurrent); }

void SheathVoltage::findComponentIndices(const vecvaluesall* values) {
  engine::ForEachVector(values, [&](int j, const char* name) {
    if (branchName == name)
      currentIndex = j;
    else if (std::strcmp(name, "time") == 0)
      timeIndex = j;
  });
  vectorsFound = currentIndex != -1 && timeIndex != -1;
}

void SheathVoltage::reset() {
  controller.reset();
  stepIncrement = targetVoltage = previousStep = 0.0;
  vectorsFound = false;
  voltage = floatingVoltage;
  lastError = previousdEdV = previousCurrent = previousPlasmaCurrent = 0.0;
  lastTime = lastCurrent = 0.0;
}

}  // namespace tarrow
