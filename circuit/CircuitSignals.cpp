#include "circuit/CircuitSignals.h"

#include <cstring>

namespace tarrow {

namespace {

// Own index and time index over the record; later matches replace earlier
// ones, and an own name of "time" never finds its own vector.
void FindIndices(const vecvaluesall* values, const std::string& own, int& index, int& time) {
  engine::ForEachVector(values, [&](int j, const char* name) {
    if (own == name)
      index = j;
    else if (std::strcmp(name, "time") == 0)
      time = j;
  });
}

}  // namespace

bool CircuitSource::findComponentIndices(const vecvaluesall* values) {
  FindIndices(values, sourceName, sourceIndex, timeIndex);
  vectorsFound = sourceIndex != -1 && timeIndex != -1;
  return vectorsFound;
}

void CircuitProbe::findComponentIndices(const vecvaluesall* values) {
  FindIndices(values, probeName, probeIndex, timeIndex);
  vectorsFound = probeIndex != -1 && timeIndex != -1;
}

void CircuitProbe::addMeasurement(double value, double time) {
  if (time == timeValue) return;
  probeValue = value;
  timeValue = time;
}

}  // namespace tarrow
