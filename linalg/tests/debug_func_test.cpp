// The solver self-test: its listings against a golden copy (timings and the
// iterative solver's own lines masked), the solutions of all five solves
// against the exact one, and the settings it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

TEST(DebugFunc, ListingsSolutionsAndSettings) {
  FemMatrix fm;
  fm.tolerance = 1e-6;
  fm.maxIter = 7;
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  fm.DebugFunc();
  kGCout = saved;
  EXPECT_EQ(fm.tolerance, 1e-6);
  EXPECT_EQ(fm.maxIter, 7);

  // M x = b: four diagonal rows and the pair 0.2 x0 + 1.1 x5 = 1, 1.3 x0 + 2.2 x5 = 2.
  const double exact[6] = {0.0, 1.8 / 2.2, 1.0 / 1.2, 1.2 / 1.9, 1.0 / 2.2, 0.9 / 0.99};
  // The self-test writes every timing and solution value in scientific
  // notation with 3 decimals, whatever its solves wrote in between: only that
  // shape is masked, so any other fails the comparison with the golden copy.
  const std::regex number(R"([-+]?\d\.\d{3}e[-+]\d{2,3})");
  std::string masked, line;
  std::istringstream in(log.str());
  int iterative = 0, values = 0;
  bool solutions = false;
  while (std::getline(in, line)) {
    if (line.rfind("BiCGstab Iteration", 0) == 0) {
      ++iterative;
      continue;
    }
    if (line.rfind("time ", 0) == 0) line = std::regex_replace(line, number, "T");
    if (line.rfind("solve ", 0) == 0) solutions = true;
    if (solutions && line.rfind("solve ", 0) != 0) {
      const double x = exact[values % 6];
      EXPECT_NEAR(std::stod(line), x, 1e-12 + 5e-4 * std::abs(x)) << "value " << values;
      // The exact solution's own text, where rounding noise cannot show.
      char text[32];
      std::snprintf(text, sizeof text, "%.3e", x);
      if (x != 0.0) {
        EXPECT_EQ(line, text) << "value " << values;
      }
      ++values;
      if (std::regex_match(line, number)) line = "V";
    }
    masked += line + "\n";
  }
  EXPECT_GE(iterative, 2) << "each iterative solve logs its progress";
  EXPECT_EQ(values, 30);
  std::ifstream golden(TD_DEBUG_FUNC_LISTING);
  ASSERT_TRUE(golden) << TD_DEBUG_FUNC_LISTING;
  std::stringstream expected;
  expected << golden.rdbuf();
  EXPECT_EQ(masked, expected.str());
}

}  // namespace
