// Small builders the rates tests share.
#pragma once

#include <initializer_list>
#include <utility>

#include "plasma/Rates.h"

namespace tarrow::ratestest {

// A distributed vector of one rank holding one value.
inline parvector<double> One(double x) {
  parvector<double> v;
  v.slots = {{x}};
  return v;
}

// Products: every pair (0, 0) except the ones given (pair index -> species, count).
inline FinalStates States(std::initializer_list<std::pair<std::size_t, std::pair<int, int>>> set = {}) {
  FinalStates fs(kFinalStatePairs, {0, 0});
  for (const auto& [i, p] : set) fs[i] = p;
  return fs;
}

}  // namespace tarrow::ratestest
