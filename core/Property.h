// Surface material record and per-element run-time record: plain data that
// the case input fills (core/Materials.cpp) and the surface model, the
// adaptive layers and the transport read. EnvT is defined with the surface
// model (td_surface).
#pragma once

#include <cmath>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

struct PROPERTY {
  std::string name;
  int nameLine = 0;  // of "Material Name" in materials_defined.dat, 0 when not read from it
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
  // linearly and held at its ends, or the constant value without a table
  // (or with one whose times do not increase).
  double TriboFunc(double t) const {
    if (!hasTriboTable || triboTable.empty()) return triboValue;
    if (triboTable.size() == 1 || t <= triboTable.front()[0]) return triboTable.front()[1];
    if (t >= triboTable.back()[0]) return triboTable.back()[1];
    for (std::size_t i = 0; i + 1 < triboTable.size(); ++i) {
      const std::vector<double>& a = triboTable[i];
      const std::vector<double>& b = triboTable[i + 1];
      if (a[0] <= t && t < b[0]) return a[1] + (t - a[0]) * (b[1] - a[1]) / (b[0] - a[0]);
    }
    return triboValue;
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

  // Net charge, in elementary charges, that one transported particle of
  // `energy` (MeV) and `charge` (elementary charges) leaves on surface
  // element `element` of the program-wide tables, whose record this is.
  double EnvT(double energy, double charge, int element) const;
};

// value rounded to a multiple of step, halves away from zero, through a
// 32-bit integer: the snapping of the node readers.
inline double ScaleOff(double value, double step) {
  return static_cast<double>(static_cast<std::int32_t>(std::lround(value / step))) * step;
}

// The one-term range law that range1 = -1 asks for: the first term dropped,
// the second's exponent and coefficient from the atomic number and the
// density. Both are logged.
inline void OneTermRangeLaw(PROPERTY& m, std::ostream& log) {
  m.range1 = 0.0;
  m.exponent1 = 0.0;
  m.exponent2 = 1.2 / (1.0 - 0.29 * std::log10(m.atomicNumber));
  log << "Exponential argument: " << m.exponent2 << '\n';
  m.range2 = m.atomicNumber * 2.25 * 250.0 / ((m.density / 1000.0) * std::pow(m.atomicNumber, m.exponent2 / 2.0));
  log << "Range value: " << m.range2 << '\n';
}

// The first failed check of the form-1 yield parameters ("EMAX = 0", ...),
// "" when they can be fitted.
inline std::string YieldParameterProblem(const PROPERTY& m) {
  const double b1 = m.range1, q1 = m.exponent1, b2 = m.range2, q2 = m.exponent2;
  std::ostringstream bad;
  if (m.eMax <= 0.0)
    bad << "EMAX = " << m.eMax;
  else if (m.deltaMax <= 0.0)
    bad << "DMAX = " << m.deltaMax;
  else if (q1 <= 0.0 && q2 <= 0.0)
    bad << "q1 = " << q1 << " q2 = " << q2;
  else if (q1 <= 0.0 && b2 <= 0.0)
    bad << "q1 = " << q1 << " b2 = " << b2;
  else if (b2 <= 0.0 && b1 <= 0.0)
    bad << "b1 = " << b1 << " b2 = " << b2;
  else if (q2 <= 0.0 && b1 <= 0.0)
    bad << "b1 = " << b1 << " q2 = " << q2;
  return bad.str();
}

// What precedes the fit of the form-1 scale: the one-term law when asked
// for, else the parameter checks; a failed check is logged and silences the
// material's secondary emission (false: nothing to fit).
inline bool PrepareYieldFit(PROPERTY& m, std::ostream& log) {
  if (m.range1 == -1.0) {
    OneTermRangeLaw(m, log);
    return true;
  }
  const std::string bad = YieldParameterProblem(m);
  if (bad.empty()) return true;
  log << "ERROR - BAD PARAMETERS: " << bad << '\n';
  m.deltaMax = 0.0;
  m.seyScale = 0.0;
  return false;
}
