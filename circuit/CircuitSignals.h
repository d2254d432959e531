// The circuit's two kinds of signal: a source whose value the program hands
// the engine when it asks, and a probe that keeps the latest value the engine
// reports for one of its vectors. Plain values, kept in lists of the circuit
// object and used only under its data lock.
#pragma once

#include <string>

#include "circuit/EngineInterface.h"

namespace tarrow {

class CircuitSource {
 public:
  explicit CircuitSource(std::string name) : sourceName(std::move(name)) {}
  void setSourceValue(double value) { sourceValue = value; }
  // True when both positions are known.
  bool findComponentIndices(const vecvaluesall* values);
  bool areVectorsFound() const { return vectorsFound; }
  int getSourceIndex() const { return sourceIndex; }
  int getTimeIndex() const { return timeIndex; }
  double getTimeValue() const { return timeValue; }
  double getSourceValue() const { return sourceValue; }
  std::string getsourceName() const { return sourceName; }
  // Whether the engine has asked for this source's value since the start.
  bool wasRequested() const { return requested; }
  void markRequested() { requested = true; }

 private:
  double timeValue = 0.0;
  double sourceValue = 0.0;
  int sourceIndex = -1;
  int timeIndex = -1;
  bool vectorsFound = false;
  std::string sourceName;
  bool requested = false;
};

class CircuitProbe {
 public:
  explicit CircuitProbe(std::string name) : probeName(std::move(name)) {}
  void findComponentIndices(const vecvaluesall* values);
  bool areVectorsFound() const { return vectorsFound; }
  int getProbeIndex() const { return probeIndex; }
  int getTimeIndex() const { return timeIndex; }
  double getTimeValue() const { return timeValue; }
  double getProbeValue() const { return probeValue; }
  std::string getProbeName() const { return probeName; }
  const std::string& name() const { return probeName; }
  // The first value reported for a time point stays.
  void addMeasurement(double value, double time);

 private:
  double probeValue = 0.0;
  double timeValue = 0.0;
  int probeIndex = -1;
  int timeIndex = -1;
  bool vectorsFound = false;
  std::string probeName;
};

}  // namespace tarrow
