#include "circuit/PowerSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarrow {

namespace {

double Clamp(double v, double high) { return v < 0.0 ? 0.0 : std::min(v, high); }

// Sum of the second members over the span between the first and last times.
double SpanAverage(const std::deque<std::pair<double, double>>& history) {
  if (history.empty()) return 0.0;
  const double span = history.back().first - history.front().first;
  if (span <= 0.0) return 0.0;
  double sum = 0.0;
  for (const auto& entry : history) sum += entry.second;
  return sum / span;
}

}  // namespace

AdaptivePIDController::AdaptivePIDController(double kpIn, double kiIn, double kdIn)
    : kp(kpIn),
      ki(kiIn),
      kd(kdIn),
      initialKp(kpIn),
      initialKi(kiIn),
      initialKd(kdIn),
      learningRateP(kpIn * 1e-4),
      learningRateI(kiIn * 1e-4),
      learningRateD(kdIn * 1e-4) {}

double AdaptivePIDController::compute(double setpoint, double measurement, double step) {
  const double e = setpoint - measurement;
  integral += e * step;
  const double output = kp * e + ki * integral + kd * (e - previousError) / step;
  previousError = e;
  return output;
}

void AdaptivePIDController::updateParameters(double e, double step) {
  const double m = momentum;
  gradients[0] = m * smoothedGradientP + (1 - m) * (-e * previousError);
  gradients[1] = m * smoothedGradientI + (1 - m) * (-e * integral / step);
  gradients[2] = m * smoothedGradientD + (1 - m) * (-(e - previousError) / step);
  smoothedGradientP = gradients[0];
  smoothedGradientI = gradients[1];
  smoothedGradientD = gradients[2];
  const double s = std::abs(e) + 1.0;
  kp = Clamp(kp - (learningRateP / s) * smoothedGradientP - 1e-4 * kp, 10.0);
  ki = Clamp(ki - (learningRateI / s) * smoothedGradientI - 1e-4 * ki, 1.0);
  kd = Clamp(kd - (learningRateD / s) * smoothedGradientD - 1e-4 * kd, 1.0);
  std::fill(gradients.begin(), gradients.end(), 0.0);
  previousError = e;
}

void AdaptivePIDController::reset() {
  kp = initialKp;
  ki = initialKi;
  kd = initialKd;
  smoothedGradientP = smoothedGradientI = smoothedGradientD = 0.0;
  std::fill(gradients.begin(), gradients.end(), 0.0);
  previousError = 0.0;
  integral = 0.0;
}

VoltagePowerSource::VoltagePowerSource(std::string name, std::string voltageVector, double period, int cycles,
                                       double target, double kp, double ki, double kd)
    : cyclePeriod(period),
      averagingCycles(cycles),
      averagingWindow(cycles * period),
      targetPower(target),
      sourceName(std::move(name)),
      voltageVectorName(std::move(voltageVector)),
      branchName(sourceName + "#branch"),
      controller(kp, ki, kd) {}

double VoltagePowerSource::getRunningAveragePower() const { return SpanAverage(powerHistory); }
double VoltagePowerSource::getRunningAveragePowerRatio() const { return SpanAverage(scaleHistory); }

void VoltagePowerSource::addMeasurement(double voltage, double current, double time) {
  if (lastTime == 0.0) lastTime = time;
  const double step = time - lastTime;
  if (step <= 0.0) return;
  const double energy = voltage * current * step;
  totalEnergy += energy;
  lastTime = time;
  powerHistory.emplace_back(time, energy);
  scaleHistory.emplace_back(time, step * voltageScale);
  if (!windowFilled && time > averagingWindow) {
    windowFilled = true;
    initialPower = getRunningAveragePower();
  }
  if (windowFilled && !targetActive && time > 2 * averagingWindow) targetActive = true;
  while (!powerHistory.empty() && time - powerHistory.front().first > averagingWindow) powerHistory.pop_front();
  while (!scaleHistory.empty() && time - scaleHistory.front().first > averagingWindow) scaleHistory.pop_front();
  if (windowFilled) regulate(time);
}

void VoltagePowerSource::updatePowerRatio(double, double, double, double time) { regulate(time); }

void VoltagePowerSource::regulate(double t) {
  if (!windowFilled) return;
  const double target = targetActive ? targetPower : initialPower;
  const double power = getRunningAveragePower();
  double ratio = getRunningAveragePowerRatio();
  if (power == 0.0) return;
  const double du = t - lastUpdateTime;
  if (du <= 0.0) return;
  lastUpdateTime = t;
  update_min_max(du, stepRange.first, stepRange.second);
  update_min_max(power, powerRange.first, powerRange.second);
  update_min_max(power, powerBounds.first, powerBounds.second);
  ratio = std::isnan(ratio) ? 0.001 : std::max(ratio, 0.001);
  const double desired = power > 0.0 ? ratio * std::sqrt(target / power) : ratio * std::sqrt(2 * target / std::abs(power));
  const double e = desired - voltageScale;
  if (std::abs(e) > 0.0) controller.updateParameters(e, du);
  AdaptivePIDController& c = controller;
  c.integral += e * du;
  const double output = c.kp * e + c.ki * c.integral + c.kd * (e - c.previousError) / du;
  c.previousError = e;
  if (voltageScale + output > 0.0) voltageScale += output;
  lastCorrection = output;
  if (voltageScale < 1e-24) voltageScale = 1e-24;
}

double VoltagePowerSource::adjustVoltage(double v) const {
  const double magnitude = std::abs(voltageScale * v);
  return v < 0.0 ? -magnitude : magnitude;
}

void VoltagePowerSource::findComponentIndices(const vecvaluesall* values) {
  engine::ForEachVector(values, [&](int j, const char* name) {
    if (voltageVectorName == name)
      voltageIndex = j;
    else if (branchName == name)
      currentIndex = j;
    else if (std::strcmp(name, "time") == 0)
      timeIndex = j;
  });
  vectorsFound = voltageIndex != -1 && currentIndex != -1 && timeIndex != -1;
}

void VoltagePowerSource::reset() {
  totalEnergy = lastTime = lastUpdateTime = lastCorrection = 0.0;
  voltageScale = 1.0;
  initialPower = 0.001;
  windowFilled = targetActive = vectorsFound = false;
  powerHistory.clear();
  scaleHistory.clear();
  controller.reset();
  const Range empty{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::lowest()};
  powerRange = stepRange = ratioRange = powerBounds = empty;
}

void VoltagePowerSource::update_min_max(double value, double& min, double& max) {
  if (value < min) min = value;
  if (value > max) max = value;
}

double VoltagePowerSource::normalize(double value, double min, double max) {
  return max - min > 0.0 ? (value - min) / (max - min) : value;
}

}  // namespace tarrow
