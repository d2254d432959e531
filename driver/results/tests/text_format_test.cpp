#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "driver/results/ElmerPost.h"
#include "driver/results/TextFormat.h"

namespace {

using tarrow::results::LineBuffer;

std::string Stream(double v, int digits, int width) {
  std::ostringstream o;
  o << std::scientific << std::setprecision(digits) << std::left << std::setw(width) << v;
  return o.str();
}

TEST(TextFormat, ValuesMatchAScientificLeftJustifiedStream) {
  const double cases[] = {0.0,
                          -0.0,
                          std::numeric_limits<double>::denorm_min(),
                          9.9999995e5,
                          -4e5,
                          1e100,
                          -1.234e-300,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::quiet_NaN(),
                          1.25e-3,
                          std::numeric_limits<double>::max()};
  for (double v : cases) {
    for (auto [digits, width] : {std::pair{6, 15}, std::pair{9, 0}, std::pair{12, 0}}) {
      LineBuffer b;
      b.Sci(v, digits, width);
      EXPECT_EQ(b.str(), Stream(v, digits, width)) << v;
    }
  }
  LineBuffer b;
  b.Sci(-4e5);
  EXPECT_EQ(b.str(), "-4.000000e+05  ");
  b.clear();
  b.Sci(-1e-100);
  EXPECT_EQ(b.str(), "-1.000000e-100 ");  // 14 characters still leave a blank
}

TEST(TextFormat, IntegersAndLabelsAreLeftJustified) {
  LineBuffer b;
  b.Int(-12, 10);
  b.Left("Node", 6);
  b.Left("a-long-label", 4);
  EXPECT_EQ(b.str(), "-12       Node  a-long-label");
}

TEST(TextFormat, FrameAndBlockLines) {
  LineBuffer b;
  tarrow::results::FrameLine(b, 3, 1.5e-6);
  EXPECT_EQ(b.str(), "#time      3     3  1.500000000e-06\n");
  b.clear();
  tarrow::results::BlockHead(b, 0.0, 12);
  EXPECT_EQ(b.str(),
            "\n******************************\n***** Simulation Update ******\n******************************\n"
            "\nCurrent time: 0.000000000000e+00\n\nQuantities on the Nodes:\n");
}

}  // namespace
