// A voltage source of the netlist regulated to a power: the base waveform
// times a scale that an adaptive PID controller moves, first to hold the
// power of the first averaging window, then to reach a target power.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "circuit/EngineInterface.h"

namespace tarrow {

class AdaptivePIDController {
 public:
  AdaptivePIDController(double kp, double ki, double kd);
  double compute(double setpoint, double measurement, double step);
  // One gain-adaptation step; leaves the integral alone.
  void updateParameters(double error, double step);
  void reset();

  double kp, ki, kd;
  double initialKp, initialKi, initialKd;
  double previousError = 0.0;
  double integral = 0.0;
  double learningRateP, learningRateI, learningRateD;
  double smoothedGradientP = 0.0, smoothedGradientI = 0.0, smoothedGradientD = 0.0;
  double momentum = 0.9;
  std::vector<double> gradients = std::vector<double>(3, 0.0);
};

class VoltagePowerSource {
 public:
  using Range = std::pair<double, double>;  // (min, max)

  VoltagePowerSource(std::string sourceName, std::string voltageVectorName, double cyclePeriod, int averagingCycles,
                     double targetPower, double kp, double ki, double kd);

  void addMeasurement(double voltage, double current, double time);
  // The regulation step at the time given last; the first three are not used.
  void updatePowerRatio(double, double, double, double time);
  double getRunningAveragePower() const;
  double getRunningAveragePowerRatio() const;
  double adjustVoltage(double baseVoltage) const;
  void findComponentIndices(const vecvaluesall* values);
  void reset();

  bool areVectorsFound() const { return vectorsFound; }
  int getVoltageIndex() const { return voltageIndex; }
  int getCurrentIndex() const { return currentIndex; }
  int getTimeIndex() const { return timeIndex; }
  double getLastTime() const { return lastTime; }
  std::string getsourceName() const { return sourceName; }
  bool hasData() const { return !powerHistory.empty(); }

  static void update_min_max(double value, double& min, double& max);
  static double normalize(double value, double min, double max);

  double cyclePeriod;
  int averagingCycles;
  double averagingWindow;
  double totalEnergy = 0.0;
  double lastTime = 0.0;
  double lastUpdateTime = 0.0;
  double voltageScale = 1.0;
  double lastCorrection = 0.0;
  double targetPower;
  double initialPower = 0.001;
  bool targetActive = false;
  bool windowFilled = false;
  int voltageIndex = -1, currentIndex = -1, timeIndex = -1;
  bool vectorsFound = false;
  std::string sourceName;
  std::string voltageVectorName;
  std::string branchName;
  std::deque<std::pair<double, double>> powerHistory;  // (time, energy)
  std::deque<std::pair<double, double>> scaleHistory;  // (time, scale x step)
  AdaptivePIDController controller;
  Range powerRange{0.0, 1e4};
  Range stepRange{1e-24, 1e4};
  Range ratioRange{1e-20, 1e6};
  Range powerBounds{1e-20, 1e20};

 private:
  void regulate(double time);
};

}  // namespace tarrow
