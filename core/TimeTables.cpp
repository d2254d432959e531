// Look-up of (time, value) tables: clamped at both ends, linear between the
// rows of the first interval that brackets the time, and never interpolating
// across a "no value" marker.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "root/ReadNew.h"

namespace {

// Values at or below this mark a missing value.
constexpr double kNoValue = -9e30;

double Between(double t, double t0, double v0, double t1, double v1) {
  if (v0 <= kNoValue || v1 <= kNoValue) return v0;
  return v0 + (t - t0) * (v1 - v0) / (t1 - t0);
}

// Rows are reached through time(i) and value(i) so that every table form
// shares one rule.
template <class Time, class Value>
double Scan(double t, std::size_t n, Time time, Value value) {
  if (n == 0) return 0.0;
  if (n == 1) return value(0);
  if (t <= time(0)) return value(0);
  if (t >= time(n - 1)) return value(n - 1);
  for (std::size_t j = 0; j + 1 < n; ++j)
    if (time(j) <= t && t < time(j + 1)) return Between(t, time(j), value(j), time(j + 1), value(j + 1));
  return 0.0;  // t is not a number
}

// The same result for tables whose times never decrease: the first bracketing
// interval is the one that starts at the last time not after t.
template <class Time, class Value>
double Bisect(double t, std::size_t n, Time time, Value value) {
  if (n == 0) return 0.0;
  if (n == 1) return value(0);
  if (t <= time(0)) return value(0);
  if (t >= time(n - 1)) return value(n - 1);
  if (t != t) return 0.0;
  std::size_t lo = 0, hi = n - 1;  // time(lo) <= t < time(hi)
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (time(mid) <= t)
      lo = mid;
    else
      hi = mid;
  }
  return Between(t, time(lo), value(lo), time(hi), value(hi));
}

}  // namespace

double ReadNew::InterpolatedData(double t, std::vector<std::vector<double>>& table) {
  return Scan(
      t, table.size(), [&](std::size_t i) { return table[i][0]; },
      [&](std::size_t i) { return table[i][1]; });
}

double ReadNew::InterpolatedData(double t, const TimeTable& table) {
  return Scan(
      t, table.size(), [&](std::size_t i) { return table[i][0]; },
      [&](std::size_t i) { return table[i][1]; });
}

double ReadNew::InterpolatedData(double t, const std::vector<std::pair<double, double>>& table) {
  return Scan(
      t, table.size(), [&](std::size_t i) { return table[i].first; },
      [&](std::size_t i) { return table[i].second; });
}

double ReadNew::InterpolatedData2(double x, std::vector<double> xs, std::vector<double> ys) {
  if (ys.size() == 1) return ys[0];
  return Scan(
      x, std::min(xs.size(), ys.size()), [&](std::size_t i) { return xs[i]; },
      [&](std::size_t i) { return ys[i]; });
}

double ReadNew::InterpolatedDataAscending(double t, const TimeTable& table) {
  return Bisect(
      t, table.size(), [&](std::size_t i) { return table[i][0]; },
      [&](std::size_t i) { return table[i][1]; });
}

double ReadNew::InterpolatedDataAscending(double t, const std::vector<double>& xs,
                                          const std::vector<double>& ys) {
  if (ys.size() == 1) return ys[0];
  return Bisect(
      t, std::min(xs.size(), ys.size()), [&](std::size_t i) { return xs[i]; },
      [&](std::size_t i) { return ys[i]; });
}
