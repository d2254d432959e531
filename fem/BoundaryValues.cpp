/*
 * Gives the prescribed value of each fixed row for one solve, and separately overwrites right-hand
 * side entries with the sheath potential.
 */
#include "fem/BoundaryValues.h"

namespace tarrow {

std::vector<double> FixedRowValues(const BoundaryValues& bv, std::size_t rows) {
  switch (bv.mode) {
    case BoundaryValues::Mode::kPerNode: return *bv.perNode;
    case BoundaryValues::Mode::kTimed: {
      const std::vector<double>& timed = *bv.timed;
      std::vector<double> values(rows, 0.0);
      for (std::size_t i = 0; i < rows; ++i) {
        values[i] = bv.constant[i];
        const int k = bv.boundary[i];
        // A boundary of -1 or one beyond the timed table leaves the constant alone; constant 2,
        // weight 0.5 and timed value 10 give 7.
        if (bv.timedWeight[i] != 0.0 && k >= 0 && static_cast<std::size_t>(k) < timed.size())
          values[i] += bv.timedWeight[i] * timed[static_cast<std::size_t>(k)];
      }
      return values;
    }
    case BoundaryValues::Mode::kConstant: break;
  }
  return bv.constant;
}

void ApplySheath(const BoundaryValues& bv, std::vector<double>& b) {
  if (!bv.sheathPotential || !bv.sheathRows) return;
  const std::vector<double>& sheath = *bv.sheathPotential;
  for (const int r : *bv.sheathRows) {
    const auto row = static_cast<std::size_t>(r);
    b.at(row) = sheath.at(row);
  }
}

}  // namespace tarrow
