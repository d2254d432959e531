// The fixed-row inputs of one potential solve at one field time, filled by the
// field solver's binding (fem/FieldBinding.cpp) from the resolved boundary
// conditions: the solve cycle reads no boundary line of the case itself.
#pragma once

#include <vector>

namespace tarrow {

struct BoundaryValues {
  // How the fixed values arise: the set-up's constants, those plus each
  // row's share of its boundary's timed value, or one evaluation per node (the
  // surface boundaries, which the binding evaluates).
  enum class Mode { kConstant, kTimed, kPerNode };
  Mode mode = Mode::kConstant;
  // Per fixed row: its constant value, the weight of its boundary's timed
  // value (0: none) and its boundary (-1: none).
  const std::vector<double>& constant;
  const std::vector<double>& timedWeight;
  const std::vector<int>& boundary;
  // Per boundary, its table or circuit value at the solve's time (kTimed).
  const std::vector<double>* timed = nullptr;
  // Per fixed row, its value (kPerNode).
  const std::vector<double>* perNode = nullptr;
  // The particle model's sheath potential (this rank's slot) and the owned
  // rows it overrides; null when no sheath model runs.
  const std::vector<double>* sheathPotential = nullptr;
  const std::vector<int>* sheathRows = nullptr;
};

// The value of every one of `rows` fixed rows.
std::vector<double> FixedRowValues(const BoundaryValues& bv, std::size_t rows);

// Writes the sheath potential into the right-hand side rows it overrides.
void ApplySheath(const BoundaryValues& bv, std::vector<double>& b);

}  // namespace tarrow
