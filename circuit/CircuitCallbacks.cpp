// The engine's side: the callbacks its background thread makes, and the
// signal lists they share with the solver thread.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "circuit/CircuitAll.h"

namespace tarrow {

namespace {

CircuitAll::CallbackContext* Context(void* user) { return static_cast<CircuitAll::CallbackContext*>(user); }

}  // namespace

int CircuitAll::ng_getchar(char* text, int, void* user) {
  CallbackContext* c = Context(user);
  if (!c || !text) return 0;
  std::lock_guard<std::mutex> l(c->outputMutex);
  if (c->discardOutput) return 0;
  c->pendingOutput.emplace_back(text);
  c->lastOutput = text;
  if (std::strncmp(text, "stderr ", 7) == 0 && std::strncmp(text + 7, "Note:", 5) != 0) {
    if (c->errorLines.size() == 4) c->errorLines.erase(c->errorLines.begin());
    c->errorLines.emplace_back(text + 7);
  }
  return 0;
}

int CircuitAll::ng_getstat(char*, int, void* user) {
  CallbackContext* c = Context(user);
  if (c) std::lock_guard<std::mutex> l(c->dataMutex);
  return 0;
}

int CircuitAll::ng_exit(int status, NG_BOOL, NG_BOOL, int, void*) { return status; }

int CircuitAll::ng_initdata(pvecinfoall, int, void*) { return 0; }

int CircuitAll::ng_data(pvecvaluesall values, int, int, void* user) {
  CallbackContext* c = Context(user);
  if (!c || !values) return 0;
  {
    std::lock_guard<std::mutex> l(c->dataMutex);
    if (!c->owner) return 0;
    CircuitAll& o = *c->owner;
    if (!o.powerSources.empty()) o.MeasurePowerLocked(values);
    if (!o.sheathVoltages.empty()) o.SheathStepLocked(values);
    if (!o.circuitProbes.empty()) o.ProbesLocked(values);
    if (o.reportedVectors_.empty())
      engine::ForEachVector(values, [&](int, const char* name) { o.reportedVectors_.emplace_back(name); });
  }
  if (c->timeVectorIndex == -1)
    engine::ForEachVector(values, [&](int j, const char* name) {
      if (std::strcmp(name, "time") == 0) c->timeVectorIndex = j;
    });
  const int t = c->timeVectorIndex;
  if (t >= 0 && t < values->veccount && values->vecsa[t]) c->engineTime.store(values->vecsa[t]->creal);
  return 0;
}

int CircuitAll::ng_thread_runs(NG_BOOL flag, int, void* user) {
  CallbackContext* c = Context(user);
  if (!c) return 0;
  if (!flag) {
    c->engineThread = ::gettid();
    engine::OnEngineThread();
  }
  {
    std::lock_guard<std::mutex> l(c->dataMutex);
    if (c->owner) c->owner->noRuns = flag;
  }
  {
    std::lock_guard<std::mutex> l(c->syncMutex);
    c->runEnded = flag;
  }
  c->syncCondition.notify_all();
  return 0;
}

int CircuitAll::ng_sync(double time, double*, double, int redo, int, int location, void* user) {
  CallbackContext* c = Context(user);
  // Only after an accepted time point (location 0), whose values the engine
  // has already reported: a pause before a step is computed would leave the
  // probes one step behind the synchronisation time.
  if (!c || location != 0 || c->stop.load()) return redo;
  const double s = c->syncTime.load();
  if (!(s > 0.0 && time >= s)) return redo;
  std::unique_lock<std::mutex> l(c->syncMutex);
  if (c->stop.load()) return redo;
  c->paused = true;
  c->pausedAt = time;
  c->syncCondition.notify_all();
  c->syncCondition.wait(l, [c] { return !c->paused || c->stop.load(); });
  return redo;
}

int CircuitAll::ng_vsrcdata(double* value, double time, char* name, int, void* user) {
  CallbackContext* c = Context(user);
  if (!c || !value || !name) return 0;
  std::lock_guard<std::mutex> l(c->dataMutex);
  if (!c->owner) return 0;
  CircuitAll& o = *c->owner;
  const double base = o.BaseVoltageLocked(time);
  bool claimed = false;
  if (!o.powerSources.empty()) claimed = o.PowerVoltageLocked(value, base, name);
  if (!o.sheathVoltages.empty()) claimed = o.SheathVoltageLocked(value, name) || claimed;
  if (!o.circuitSources.empty()) claimed = o.SourcesLocked(value, name) || claimed;
  if (!claimed && o.recordRequests_) o.unclaimedRequests_.insert(name);
  return 0;
}

int CircuitAll::ng_isrcdata(double* value, double, char* name, int, void* user) {
  CallbackContext* c = Context(user);
  if (!c || !value || !name) return 0;
  std::lock_guard<std::mutex> l(c->dataMutex);
  if (!c->owner) return 0;
  CircuitAll& o = *c->owner;
  const bool claimed = !o.circuitSources.empty() && o.SourcesLocked(value, name);
  if (!claimed && o.recordRequests_) o.unclaimedRequests_.insert(name);
  return 0;
}

// ---- sources and probes ----

void CircuitAll::addCircuitProbe(const std::string& name) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  circuitProbes.emplace_back(name);
}

void CircuitAll::addCircuitSource(const std::string& name) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  circuitSources.emplace_back(name);
}

void CircuitAll::updateCircuitSourceValue(const std::string& name, double value) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  for (CircuitSource& s : circuitSources)
    if (s.getsourceName() == name) s.setSourceValue(value);
}

double CircuitAll::getCircuitProbeValue(const std::string& name) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  for (const CircuitProbe& p : circuitProbes)
    if (p.areVectorsFound() && p.name() == name) return p.getProbeValue();
  return 0.0;
}

void CircuitAll::updateAllCircuitProbes(const vecvaluesall* values) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  ProbesLocked(values);
}

void CircuitAll::ProbesLocked(const vecvaluesall* values) {
  for (CircuitProbe& p : circuitProbes) {
    if (!p.areVectorsFound()) p.findComponentIndices(values);
    if (!p.areVectorsFound()) continue;
    const int v = p.getProbeIndex(), t = p.getTimeIndex();
    if (v < values->veccount && t < values->veccount)
      p.addMeasurement(values->vecsa[v]->creal, values->vecsa[t]->creal);
  }
}

void CircuitAll::updateAllCircuitSources(double* value, const char* name) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  SourcesLocked(value, name);
}

bool CircuitAll::SourcesLocked(double* value, const char* name) {
  bool found = false;
  for (CircuitSource& s : circuitSources) {
    if (s.getsourceName() != name) continue;
    *value = s.getSourceValue();
    s.markRequested();
    found = true;
  }
  return found;
}

CircuitAll::MissingSignals CircuitAll::missingSignals() {
  MissingSignals m;
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  const auto add = [](std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
  };
  for (const CircuitProbe& p : circuitProbes)
    if (!p.areVectorsFound()) add(m.probes, p.name());
  for (const CircuitSource& s : circuitSources) {
    if (!s.wasRequested())
      add(m.sources, s.getsourceName());
    else
      add(m.requestedSources, s.getsourceName());
  }
  for (const std::string& name : unclaimedRequests_) {
    add(m.requestedSources, name);
    add(m.unfed, name);
  }
  m.reportedVectors = reportedVectors_;
  recordRequests_ = false;
  unclaimedRequests_.clear();
  return m;
}

// ---- power sources ----

void CircuitAll::addVoltagePowerSource(const std::string& sourceName, const std::string& voltageVectorName,
                                       double cyclePeriod, int averagingCycles, double targetPower, double kp,
                                       double ki, double kd) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  powerSources.emplace_back(sourceName, voltageVectorName, cyclePeriod, averagingCycles, targetPower, kp, ki, kd);
}

void CircuitAll::removeVoltagePowerSource(const std::string& name) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  std::erase_if(powerSources, [&](const VoltagePowerSource& s) { return s.sourceName == name; });
}

void CircuitAll::addMeasurmentVoltagePowerSources(const vecvaluesall* values) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  MeasurePowerLocked(values);
}

void CircuitAll::MeasurePowerLocked(const vecvaluesall* values) {
  for (VoltagePowerSource& s : powerSources) {
    if (!s.areVectorsFound()) s.findComponentIndices(values);
    if (!s.areVectorsFound()) continue;
    const int v = s.getVoltageIndex(), i = s.getCurrentIndex(), t = s.getTimeIndex();
    if (v < values->veccount && i < values->veccount && t < values->veccount)
      s.addMeasurement(-values->vecsa[v]->creal, values->vecsa[i]->creal, values->vecsa[t]->creal);
  }
}

void CircuitAll::updateVoltageVoltagePowerSources(double* out, double baseVoltage, const char* name) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  PowerVoltageLocked(out, baseVoltage, name);
}

bool CircuitAll::PowerVoltageLocked(double* out, double baseVoltage, const char* name) {
  bool found = false;
  for (const VoltagePowerSource& s : powerSources)
    if (s.areVectorsFound() && std::strcmp(s.sourceName.c_str(), name) == 0) {
      *out = s.adjustVoltage(baseVoltage);
      found = true;
    }
  return found;
}

// ---- sheath voltages ----

void CircuitAll::addSheathVoltage(const std::string& sheathName, double kp, double ki, double kd) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  sheathVoltages.emplace_back(sheathName, kp, ki, kd);
}

void CircuitAll::removeSheathVoltage(const std::string& name) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  std::erase_if(sheathVoltages, [&](const SheathVoltage& s) { return s.sheathName == name; });
}

void CircuitAll::updateAllSheaths(const vecvaluesall* values) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  SheathStepLocked(values);
}

void CircuitAll::SheathStepLocked(const vecvaluesall* values) {
  for (SheathVoltage& s : sheathVoltages) {
    if (!s.areVectorsFound()) s.findComponentIndices(values);
    if (!s.plasmaParametersDefined() || !s.areVectorsFound()) continue;
    const int i = s.getCurrentIndex(), t = s.getTimeIndex();
    if (i < values->veccount && t < values->veccount)
      s.addMeasurement(values->vecsa[i]->creal, values->vecsa[t]->creal);
  }
}

void CircuitAll::updateCircuitVoltageForAllSheaths(double* out, const char* name) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  SheathVoltageLocked(out, name);
}

bool CircuitAll::SheathVoltageLocked(double* out, const char* name) {
  bool found = false;
  for (const SheathVoltage& s : sheathVoltages)
    if (s.areVectorsFound() && std::strcmp(s.sheathName.c_str(), name) == 0) {
      *out = s.getVoltage();
      found = true;
    }
  return found;
}

bool CircuitAll::alterSheathResistance(const std::string& resistorName, double value) {
  // The name becomes part of an engine command: nothing but an element name.
  const bool plain = !resistorName.empty() && std::all_of(resistorName.begin(), resistorName.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.' || ch == ':' || ch == '#';
  });
  if (!plain) return false;
  char number[64];
  std::snprintf(number, sizeof number, "%f", value);
  return command("alter " + resistorName + " = " + number);
}

void CircuitAll::updateSheathParameters(const std::string& sheathName, const std::string& resistorName,
                                        double density, double electronTemperature, double ionMassNumber,
                                        double ionVelocity, double resistanceFactor1, double area,
                                        double resistanceFactor2) {
  std::vector<double> resistances;
  {
    std::lock_guard<std::mutex> l(callbackContext.dataMutex);
    for (SheathVoltage& s : sheathVoltages) {
      if (s.sheathName != sheathName) continue;
      s.updatePlasmaParameters(density, electronTemperature, ionMassNumber, ionVelocity, resistanceFactor1, area,
                               resistanceFactor2);
      resistances.push_back(s.getSheathResistance());
    }
  }
  for (const double r : resistances) alterSheathResistance(resistorName, r);
}

}  // namespace tarrow
