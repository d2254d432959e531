// The one rule for a macro loop's counter ("/control/loop <macro> <name>
// <first> <last> <step>"): a loop that cannot end, or that would run its
// macro more often than any case needs, is refused before its first pass.
#pragma once

#include <cmath>
#include <string>

namespace g4standin {

inline constexpr double kMostLoopPasses = 100000;

// Why the loop may not run; empty when it may.
inline std::string LoopCountFault(double first, double last, double step) {
  if (!std::isfinite(first) || !std::isfinite(last) || !std::isfinite(step))
    return "its first, last and step values must be finite numbers";
  if (step == 0) return "its step is 0, so the counter never advances";
  // The counter takes every value between the ends: at the larger one the
  // step must still change it.
  const double widest = std::fabs(first) > std::fabs(last) ? first : last;
  if (widest + step == widest || first + step == first)
    return "its step is too small to change the counter, so the loop would never end";
  const double passes = std::floor((last - first) / step) + 1;
  if (passes > kMostLoopPasses)
    return "it would run its macro " + std::to_string(static_cast<long long>(std::fmin(passes, 9e18))) +
           " times, more than " + std::to_string(static_cast<long long>(kMostLoopPasses));
  return {};
}

}  // namespace g4standin
