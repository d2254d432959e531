// An imported field at a fixed list of mesh nodes, advanced in time without
// a sine per node: the phase of every (node, frequency) pair moves by the
// same angle -2 pi f dt, so each step costs one angle addition per pair with
// the sine and cosine of that angle taken once per frequency.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fem/FieldImport.h"

namespace tarrow {

class FieldImportSteps {
 public:
  // Binds the nodes (global numbers) of `rows` to `table`, which must have
  // been mapped; the phases are taken exactly at the next Add.
  void Bind(const FieldImport& table, const std::vector<int>& rows);
  bool BoundTo(const FieldImport& table, const std::vector<int>& rows) const {
    return table_ == &table && rows_ == &rows && rowCount_ == rows.size() && mesh_ == table.mappedMesh;
  }

  // Adds E and H at time t to e[c][j] and h[c][j] for the bound node j.
  void Add(double t, const std::array<double*, 3>& e, const std::array<double*, 3>& h);

  // Steps taken by angle addition since the phases were last taken exactly.
  std::uint64_t StepsSinceExact() const { return steps_; }

 private:
  void TakeExact(double t);

  const FieldImport* table_ = nullptr;
  const std::vector<int>* rows_ = nullptr;
  std::size_t rowCount_ = 0;
  std::uint64_t mesh_ = 0;
  std::size_t frequencies_ = 0;
  std::vector<std::uint32_t> nodes_;   // bound positions that have a point
  std::vector<std::uint32_t> points_;  // their points
  std::vector<double> distance_;       // their coordinate along the axis
  // Per (point, frequency): sqrt(2) A then sqrt(2) B of Ex, Ey, Ez, Hx, Hy, Hz.
  std::vector<double> coefficients_;
  std::vector<double> phase_;  // per (mapped node, frequency): sin, cos at time_
  std::vector<double> turn_;   // per frequency: cos, sin of the step angle
  double time_ = 0.0;
  double turnStep_ = 0.0;
  bool exact_ = false;
  std::uint64_t steps_ = 0;
};

}  // namespace tarrow
