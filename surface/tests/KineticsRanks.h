// The world's rank and size, and the sum over it, for the multi-rank
// surface chemistry tests.
#pragma once

#include <vector>

#include "platform/mpi_wrapper/wmpi.h"
#include "surface/KineticsViews.h"

namespace tarrow::kinetics_test {

inline int WorldRank() {
  int r = 0;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &r);
  return r;
}
inline int WorldSize() {
  int s = 1;
  WMPI_Comm_size(WMPI_COMM_WORLD, &s);
  return s;
}
inline const KineticsSum kWorldSum = [](std::vector<double>& v) {
  WMPI_Allreduce(v.data(), v.data(), static_cast<int>(v.size()), WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
};

}  // namespace tarrow::kinetics_test
