#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "plasma/StepSummary.h"

namespace tarrow {
namespace {

TEST(StepSummary, MeanCountsEveryMeshElementAndAnEmptyPartKeepsTheExtremes) {
  const std::vector<double> values = {2.0, -1.0, 5.0}, none;
  const SummaryPart p = SummaryOf(values, 2.0);
  EXPECT_EQ(p.min, -2.0);
  EXPECT_EQ(p.max, 10.0);
  EXPECT_EQ(p.sum, 12.0);
  // A rank without elements takes no part in a min or max joined with it.
  const SummaryPart empty = SummaryOf(none, 2.0);
  EXPECT_GT(empty.min, 1e300);
  EXPECT_LT(empty.max, -1e300);
  EXPECT_EQ(empty.sum, 0.0);
  std::ostringstream out;
  WriteSummaryTriple(out, p, 6.0);  // three more elements without particles
  EXPECT_EQ(out.str(), " -2.000e+00 1.000e+01 2.000e+00");
}

}  // namespace
}  // namespace tarrow
