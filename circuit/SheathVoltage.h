// The voltage across a plasma sheath in series with the circuit: an external
// source of the netlist whose value follows the sheath's charging by the
// difference of circuit and plasma currents, steered by the adaptive PID
// controller. SI units, the electron temperature in volts.
#pragma once

#include <string>

#include "circuit/EngineInterface.h"
#include "circuit/PowerSource.h"

namespace tarrow {

class SheathVoltage {
 public:
  SheathVoltage(std::string sheathName, double kp, double ki, double kd);

  // ionMassNumber in proton masses; the two resistance factors enter as
  // their product, a speed added in the sheath resistance.
  void updatePlasmaParameters(double density, double electronTemperature, double ionMassNumber, double ionVelocity,
                              double resistanceFactor1, double area, double resistanceFactor2);
  double calculateElectronCurrent(double v) const;
  double calculateIonCurrent() const;
  double getTotalCurrent() const;
  // dE/dV of the wall field E = E0 sqrt(x + exp(-v/Te) - 2), x = sqrt(1 + 2v/Te),
  // of a collisionless planar sheath with Bohm-speed ions.
  double calculate_dEdV(double v) const;
  double update_integral(double dEdV, double circuitCurrent, double plasmaCurrent, double step);
  void addMeasurement(double circuitCurrent, double time);
  void updateSheathVoltage(double step, double circuitCurrent);
  void findComponentIndices(const vecvaluesall* values);
  void reset();

  bool plasmaParametersDefined() const { return plasmaDefined; }
  bool areVectorsFound() const { return vectorsFound; }
  int getCurrentIndex() const { return currentIndex; }
  int getTimeIndex() const { return timeIndex; }
  double getVoltage() const { return voltage; }
  double getSheathResistance() const { return sheathResistance; }
  std::string getsheathVoltageName() const { return sheathName; }

  std::string sheathName;
  std::string branchName;
  std::string timeVectorName = "time";
  double lastTime = 0.0;
  double lastCurrent = 0.0;
  double voltage = 0.0;
  double targetVoltage = 0.0;
  double floatingVoltage = 0.0;
  double stepIncrement = 0.0;
  double density = 0.0;
  double electronTemperature = 0.0;
  double ionVelocity = 0.0;
  double area = 0.0;
  double ionMass = 0.0;
  double lastError = 0.0;
  double previousdEdV = 0.0;
  double previousCurrent = 0.0;
  double previousPlasmaCurrent = 0.0;
  double previousStep = 0.0;
  double sheathResistance = 50.0;
  bool plasmaDefined = false;
  int currentIndex = -1, timeIndex = -1;
  bool vectorsFound = false;
  AdaptivePIDController controller;

 private:
  double ElectronCurrentAt(double v) const;
  void Step(double step, double circuitCurrent);
};

}  // namespace tarrow
