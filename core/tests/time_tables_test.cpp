// Look-up of time tables: clamping, linear interpolation inside the first
// bracketing interval, the "no value" marker, and the bisection form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "root/ReadNew.h"

namespace {

using Rows = std::vector<std::vector<double>>;

struct Case {
  const char* what;
  Rows table;
  double t;
  double expected;
};

TEST(TimeTables, EveryRuleOfTheLookUp) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"empty table", {}, 3.0, 0.0},
      {"one row before", {{5, 7}}, 0.0, 7.0},
      {"one row at", {{5, 7}}, 5.0, 7.0},
      {"one row after", {{5, 7}}, 100.0, 7.0},
      {"before the first time", {{0, 0}, {10, 100}}, -1.0, 0.0},
      {"at the first time", {{0, 0}, {10, 100}}, 0.0, 0.0},
      {"inside", {{0, 0}, {10, 100}}, 2.5, 25.0},
      {"at the last time", {{0, 0}, {10, 100}}, 10.0, 100.0},
      {"long after", {{0, 0}, {10, 100}}, 1e9, 100.0},
      {"interior time starts its interval", {{0, 1}, {1, 2}, {2, 4}}, 1.0, 2.0},
      {"second interval", {{0, 1}, {1, 2}, {2, 4}}, 1.5, 3.0},
      {"marker below is returned", {{0, -1e31}, {10, 5}}, 5.0, -1e31},
      {"marker above keeps the lower value", {{0, 3}, {10, -1e31}}, 5.0, 3.0},
      {"marker at the threshold", {{0, 3}, {10, -9e30}}, 5.0, 3.0},
      {"just above the marker interpolates", {{0, 0}, {10, -8.9e30}}, 5.0, -4.45e30},
      {"equal first times", {{0, 1}, {0, 2}, {10, 3}}, 0.0, 1.0},
      {"empty interval passed over", {{0, 1}, {0, 2}, {10, 3}}, 5.0, 2.5},
      {"out of order, late", {{0, 1}, {10, 2}, {5, 3}, {20, 4}}, 15.0, 3.0 + 10.0 / 15.0},
      {"out of order, early", {{0, 1}, {10, 2}, {5, 3}, {20, 4}}, 7.0, 1.7},
      {"time not a number", {{0, 1}, {10, 2}}, nan, 0.0},
      {"extra columns ignored", {{0, 1, 99}, {10, 2, 99}}, 5.0, 1.5},
  };
  for (const Case& c : cases) {
    Rows rows = c.table;
    TimeTable fixed;
    std::vector<std::pair<double, double>> pairs;
    std::vector<double> xs, ys;
    for (const auto& r : c.table) {
      fixed.push_back({r[0], r[1]});
      pairs.emplace_back(r[0], r[1]);
      xs.push_back(r[0]);
      ys.push_back(r[1]);
    }
    EXPECT_DOUBLE_EQ(ReadNew::InterpolatedData(c.t, rows), c.expected) << c.what;
    EXPECT_EQ(rows, c.table) << c.what << ": the table is not changed";
    EXPECT_DOUBLE_EQ(ReadNew::InterpolatedData(c.t, fixed), c.expected) << c.what;
    EXPECT_DOUBLE_EQ(ReadNew::InterpolatedData(c.t, pairs), c.expected) << c.what;
    if (!xs.empty()) {
      EXPECT_DOUBLE_EQ(ReadNew::InterpolatedData2(c.t, xs, ys), c.expected) << c.what;
    }
  }
}

TEST(TimeTables, InterpolationIsExactOnALinearFunction) {
  // A table sampled from v = 3t - 2 reproduces the line everywhere inside.
  TimeTable table;
  for (double t = -4.0; t <= 4.0; t += 0.5) table.push_back({t, 3.0 * t - 2.0});
  for (double t = -3.9; t < 4.0; t += 0.37)
    EXPECT_NEAR(ReadNew::InterpolatedData(t, table), 3.0 * t - 2.0, 1e-12) << t;
}

TEST(TimeTables, BisectionGivesTheScanResultOnAscendingTables) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> step(0.0, 1.0), value(-10.0, 10.0);
  for (int trial = 0; trial < 200; ++trial) {
    TimeTable table;
    double t = value(random);
    const int n = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) {
      // Repeated times and markers occur on purpose.
      if (step(random) > 0.2) t += step(random);
      table.push_back({t, step(random) < 0.1 ? -1e31 : value(random)});
    }
    std::vector<double> xs, ys;
    for (const auto& r : table) {
      xs.push_back(r[0]);
      ys.push_back(r[1]);
    }
    for (int q = 0; q < 50; ++q) {
      // Queries at, between and beyond the rows.
      const double at = q % 3 == 0 ? table[random() % table.size()][0]
                                   : table.front()[0] - 1.0 + (t - table.front()[0] + 2.0) * step(random);
      const double scan = ReadNew::InterpolatedData(at, table);
      EXPECT_EQ(ReadNew::InterpolatedDataAscending(at, table), scan);
      EXPECT_EQ(ReadNew::InterpolatedDataAscending(at, xs, ys), scan);
    }
  }
  EXPECT_EQ(ReadNew::InterpolatedDataAscending(std::nan(""), TimeTable{{0, 1}, {1, 2}}), 0.0);
  EXPECT_EQ(ReadNew::InterpolatedDataAscending(1.0, TimeTable{}), 0.0);
}

}  // namespace
