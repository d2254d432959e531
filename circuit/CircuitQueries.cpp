// Thin queries over the engine's interface, the reset of the regulated
// elements and the periodic base-voltage table.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "circuit/CircuitAll.h"

namespace tarrow {

namespace {

std::vector<std::string> Names(char** list) {
  std::vector<std::string> out;
  if (list)
    for (char** p = list; *p; ++p) out.emplace_back(*p);
  return out;
}

}  // namespace

vector_info CircuitAll::getVectorInfo(const std::string& name) {
  vector_info empty{};
  if (!ngGet_Vec_Info) return empty;
  std::string copy(name);
  const pvector_info info = Engine(ngGet_Vec_Info, copy.data());
  return info ? *info : empty;
}

std::string CircuitAll::getCurrentPlot() {
  const char* plot = ngSpice_CurPlot ? Engine(ngSpice_CurPlot) : nullptr;
  return plot ? plot : "";
}

std::vector<std::string> CircuitAll::getAllPlots() {
  return ngSpice_AllPlots ? Names(Engine(ngSpice_AllPlots)) : std::vector<std::string>{};
}

std::vector<std::string> CircuitAll::getAllVecs(const std::string& plotName) {
  if (!ngSpice_AllVecs) return {};
  std::string copy(plotName);
  return Names(Engine(ngSpice_AllVecs, copy.data()));
}

bool CircuitAll::setBreakpoint(double time) { return ngSpice_SetBkpt && Engine(ngSpice_SetBkpt, time); }

bool CircuitAll::checkNgSpiceRunningState() {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  return !noRuns;
}

std::wstring CircuitAll::getLastError() {
  const char* text = library.loaderError();
  return text ? Utf8ToWide(text) : std::wstring();
}

bool CircuitAll::resetSimulation() {
  CallbackContext& c = callbackContext;
  std::lock_guard<std::mutex> l(c.dataMutex);
  powerSources.clear();
  sheathVoltages.clear();
  c.timeVectorIndex.store(-1);
  c.syncTime.store(0.0);
  c.engineTime.store(0.0);
  return true;
}

bool CircuitAll::readVoltageData(const std::string& fileName) {
  CallbackContext& c = callbackContext;
  std::lock_guard<std::mutex> l(c.dataMutex);
  std::ifstream in(fileName);
  if (!in) {
    std::cerr << "Error opening file: " << fileName << std::endl;
    return false;
  }
  c.voltageTimes.clear();
  c.voltageValues.clear();
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    double t, v;
    if (!(s >> t >> v)) break;
    c.voltageTimes.push_back(t);
    c.voltageValues.push_back(v);
  }
  return true;
}

std::size_t CircuitAll::findInterpolationIndex(double time) const {
  const std::vector<double>& t = callbackContext.voltageTimes;
  return static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), time) - t.begin());
}

double CircuitAll::getInterpolatedVoltage(double time) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  return BaseVoltageLocked(time);
}

double CircuitAll::BaseVoltageLocked(double time) const {
  const std::vector<double>& t = callbackContext.voltageTimes;
  const std::vector<double>& v = callbackContext.voltageValues;
  if (t.empty() || v.empty()) return 0.0;
  const std::size_t n = std::min(t.size(), v.size());
  const double tau = std::fmod(time, t.back());  // keeps the sign of the time
  const std::size_t k = findInterpolationIndex(tau);
  if (k == 0) return v.front();
  if (k >= n) return v[n - 1];
  return v[k - 1] + (v[k] - v[k - 1]) * (tau - t[k - 1]) / (t[k] - t[k - 1]);
}

}  // namespace tarrow
