// The sheath's equal-sub-step driver and the empty operations beside it.
#include <cmath>

#include "plasma/Sheath.h"

namespace tarrow {

void ONEDPIC::PICIterate() {
  // A quotient that is no number or beyond 32 bits (SubStep 0) is one step,
  // not a cast out of range.
  const double ratio = StepInterval / SubStep;
  const bool fits = std::isfinite(ratio) && ratio >= 0.0 && ratio <= 4294967295.0;
  std::uint32_t n = fits ? static_cast<std::uint32_t>(ratio) : 1;
  if (n == 0) n = 1;
  const double dt = StepInterval / static_cast<double>(n);
  for (std::uint32_t i = 0; i < n; ++i) PICSolve(dt);
}

void ONEDPIC::PICIterate2() {}

void ONEDPIC::PICIterate3() {}

void ONEDPIC::Propagate(double) {}

}  // namespace tarrow
