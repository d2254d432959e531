// Surface material record and per-element run-time record of the surface
// model. Plain data; the operations on them arrive with the surface model.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

struct PROPERTY {
  std::string name;
  double dielectricConstant = 0.0;
  double thickness = 0.0;         // m
  double bulkConductivity = 0.0;  // S/m
  double atomicNumber = 0.0;
  double deltaMax = 0.0;  // peak secondary yield
  double eMax = 0.0;      // keV, energy of the peak yield
  double range1 = 0.0;    // -1 asks for the one-term range law
  double exponent1 = 0.0;
  double range2 = 0.0;
  double exponent2 = 0.0;
  double protonYield = 0.0;
  double protonMax = 0.0;  // keV
  double photoemission = 0.0;
  double surfaceResistivity = 0.0;
  double density = 0.0;  // kg/m3
  double reservedValue = 0.0;
  double layerCapacitance = 0.0;
  double spaceCapacitance = 0.0;
  bool conductor = false;
  double seyScale = 0.0;  // fitted absorption scale alpha
  double backscatterPeakEnergy = 0.0;
  double triboValue = 0.0;
  bool hasTriboTable = false;
  std::vector<std::vector<double>> triboTable;  // rows [time, value]
  double form2Coefficient1 = 0.0;
  double form2Coefficient2 = 0.0;
  double form2Exponent = 0.0;
  double form2ExponentShift = 0.0;

  // Triboelectric current density at time t: the table interpolated
  // linearly and held at its ends, or the constant value without a table.
  double TriboFunc(double t) const {
    if (!hasTriboTable || triboTable.empty()) return triboValue;
    if (t <= triboTable.front()[0]) return triboTable.front()[1];
    if (t >= triboTable.back()[0]) return triboTable.back()[1];
    std::size_t k = 1;
    while (triboTable[k][0] < t) ++k;
    const std::vector<double>& a = triboTable[k - 1];
    const std::vector<double>& b = triboTable[k];
    return a[1] + (b[1] - a[1]) * (t - a[0]) / (b[0] - a[0]);
  }
};

struct LPROPERTY {
  double transportCurrent = 0.0;
  double plumeCurrent = 0.0;
  std::vector<double> extraValues1;
  std::vector<double> extraValues2;
  double illumination = 0.0;
  double area = 0.0;
  std::unordered_map<int, double> neighbourConductance;
  double potential = 0.0;
  double maxEnergy = 0.5;  // MeV
};
