// The average waveform of an engine vector over its last whole drive cycles.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/CircuitAll.h"

namespace tarrow {

namespace {

struct Samples {
  std::vector<double> t, v;
};

// +1 when the mean slope over the samples ending within [t0, t0 + 0.01 period] rises, else -1.
int SlopeSign(const Samples& s, double t0, double period) {
  double sum = 0.0;
  int count = 0;
  for (std::size_t a = 0; a + 1 < s.t.size(); ++a) {
    const double t1 = s.t[a + 1];
    if (t1 < t0 || t1 > t0 + 0.01 * period) continue;
    const double dt = s.t[a + 1] - s.t[a];
    if (dt == 0.0) continue;  // a time point reported twice has no slope
    sum += (s.v[a + 1] - s.v[a]) / dt;
    ++count;
  }
  return count > 0 && sum / count > 0.0 ? 1 : -1;
}

std::size_t StartIndex(const Samples& s, std::size_t i, double windowStart, double period, double mean,
                       double alignment, bool& reportStart) {
  const std::vector<double>& T = s.t;
  const std::vector<double>& V = s.v;
  const std::size_t n = T.size();
  reportStart = true;
  std::size_t start = i;
  if (alignment == 0.0) {
    double best = T[n - 1];
    for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i); j >= 0 && T[static_cast<std::size_t>(j)] > windowStart - period; --j) {
      const double r = std::abs(std::fmod(T[static_cast<std::size_t>(j)], period));
      if (r < best) best = r, start = static_cast<std::size_t>(j);
    }
  } else if (alignment == -1.0) {
    const int reference = SlopeSign(s, T[0], period);
    int last = reference, changes = 0;
    for (std::ptrdiff_t l = static_cast<std::ptrdiff_t>(i); l >= 0; --l) {
      const auto k = static_cast<std::size_t>(l);
      const int sign = SlopeSign(s, T[k], period);
      if (std::abs(V[start] - mean) > std::abs(V[k] - mean) && sign == reference) start = k;
      if (sign != last) {
        last = sign;
        if (++changes == 3) break;
      }
    }
  } else if (alignment > 0.0) {
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i);
    while (j >= 0 && T[static_cast<std::size_t>(j)] > alignment) --j;
    if (j >= 0) {
      const auto k = static_cast<std::size_t>(j);
      start = k + 1 < n && alignment - T[k] > T[k + 1] - alignment ? k + 1 : k;
    }
  } else {
    reportStart = false;
  }
  return start;
}

}  // namespace

AveragedCycles CircuitAll::extractAndAverageCycles(const std::string& vectorName, double period, double step,
                                                   int cycles, double alignment) {
  std::lock_guard<std::mutex> l(callbackContext.dataMutex);
  if (!ngGet_Vec_Info) throw std::runtime_error("ngGet_Vec_Info function not loaded.");
  std::string timeName("time"), name(vectorName);
  // Each answer is copied at once: the engine hands out one record that its
  // next answer overwrites.
  const pvector_info timeRecord = Engine(ngGet_Vec_Info, timeName.data());
  if (!timeRecord || timeRecord->v_length <= 0 || !timeRecord->v_realdata)
    throw std::runtime_error("Failed to retrieve time vector info.");
  const vector_info time = *timeRecord;
  const pvector_info nodeRecord = Engine(ngGet_Vec_Info, name.data());
  if (!nodeRecord || nodeRecord->v_length <= 0 || (!nodeRecord->v_realdata && !nodeRecord->v_compdata))
    throw std::runtime_error("Failed to retrieve node vector info.");
  const vector_info node = *nodeRecord;
  // Only the positions both vectors hold are read.
  const int n = std::min(time.v_length, node.v_length);
  Samples s;
  s.t.assign(time.v_realdata, time.v_realdata + n);
  s.v.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k)
    s.v[static_cast<std::size_t>(k)] = node.v_realdata ? node.v_realdata[k] : node.v_compdata[k].cx_real;

  AveragedCycles result;
  result.rows.assign(2, {});
  const double tEnd = s.t.back();
  if (cycles > tEnd / period) cycles = static_cast<int>(std::floor(tEnd / period)) - 1;
  if (cycles < 2) return result;

  double mean = 0.0;
  for (const double v : s.v) mean += v;
  mean /= n;
  const double windowStart = tEnd - (cycles + 1) * period;
  std::size_t i = 0;  // no sample at or before the window start: the first
  for (std::ptrdiff_t k = n - 1; k >= 0; --k)
    if (s.t[static_cast<std::size_t>(k)] <= windowStart) {
      i = static_cast<std::size_t>(k);
      break;
    }
  bool reportStart = true;
  const std::size_t start = StartIndex(s, i, windowStart, period, mean, alignment, reportStart);
  result.startTime = reportStart ? s.t[start] : 0.0;

  std::vector<double>& grid = result.rows[0];
  std::vector<double>& sum = result.rows[1];
  std::vector<double> rel, val;
  std::size_t from = start;
  for (int c = 0; c < cycles; ++c) {
    const double cycleStart = c * period + s.t[start];
    const double cycleEnd = cycleStart + period;
    rel.clear();
    val.clear();
    while (from < s.t.size() && s.t[from] < cycleStart) ++from;
    for (std::size_t k = from; k < s.t.size() && s.t[k] <= cycleEnd; ++k) {
      rel.push_back(s.t[k] - cycleStart);
      val.push_back(s.v[k]);
    }
    if (rel.empty()) throw std::runtime_error("cycle " + std::to_string(c) + " holds no sample");
    std::size_t p = 0, point = 0;
    for (double tau = 0.0; tau <= period; tau += step, ++point) {
      while (p < rel.size() && rel[p] < tau) ++p;
      double value;
      if (p == rel.size())
        value = val.back();
      else if (p == 0 || rel[p] == rel[p - 1])
        value = val[p];
      else
        value = val[p - 1] + (val[p] - val[p - 1]) * (tau - rel[p - 1]) / (rel[p] - rel[p - 1]);
      if (c == 0) {
        grid.push_back(tau);
        sum.push_back(value);
      } else {
        sum[point] += value;
      }
    }
  }
  for (double& v : sum) v /= cycles;
  return result;
}

}  // namespace tarrow
