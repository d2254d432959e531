#include "fem/FieldImportSteps.h"

#include <cmath>
#include <numbers>

#include "core/Globals.h"

namespace tarrow {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr int kValues = 12;  // A and B of six components
// Rotated phases drift by a rounding per step; they are taken exactly again
// after this many steps, far below any drift that would show.
constexpr std::uint64_t kExactEvery = 65536;
}  // namespace

void FieldImportSteps::Bind(const FieldImport& table, const std::vector<int>& rows) {
  table_ = &table;
  rows_ = &rows;
  rowCount_ = rows.size();
  mesh_ = table.mappedMesh;
  frequencies_ = table.frequencies.size();
  nodes_.clear(), points_.clear(), distance_.clear();
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const auto row = static_cast<std::size_t>(rows[j]);
    const int p = row < table.nodePoint.size() ? table.nodePoint[row] : -1;
    if (p < 0) continue;
    nodes_.push_back(static_cast<std::uint32_t>(j));
    points_.push_back(static_cast<std::uint32_t>(p));
    distance_.push_back((*table.nodeCoords)[row][static_cast<std::size_t>(table.component)]);
  }
  const std::vector<std::vector<double>>* const values[kValues] = {
      &table.exA, &table.eyA, &table.ezA, &table.hxA, &table.hyA, &table.hzA,
      &table.exB, &table.eyB, &table.ezB, &table.hxB, &table.hyB, &table.hzB};
  const std::size_t points = table.pointX.size();
  coefficients_.assign(points * frequencies_ * kValues, 0.0);
  for (std::size_t p = 0; p < points; ++p)
    for (std::size_t k = 0; k < frequencies_; ++k)
      for (std::size_t m = 0; m < kValues; ++m)
        coefficients_[(p * frequencies_ + k) * kValues + m] = kSqrt2 * (*values[m])[k][p];
  phase_.assign(nodes_.size() * frequencies_ * 2, 0.0);
  turn_.assign(frequencies_ * 2, 0.0);
  exact_ = false;
}

// Phases as the direct evaluation takes them: 2 pi f (d - c t) / c.
void FieldImportSteps::TakeExact(double t) {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const double tau = (distance_[i] - clight * t) / clight;
    for (std::size_t k = 0; k < frequencies_; ++k) {
      const double phi = kTwoPi * table_->frequencies[k] * tau;
      phase_[(i * frequencies_ + k) * 2] = std::sin(phi);
      phase_[(i * frequencies_ + k) * 2 + 1] = std::cos(phi);
    }
  }
  time_ = t;
  exact_ = true;
  steps_ = 0;
}

void FieldImportSteps::Add(double t, const std::array<double*, 3>& e, const std::array<double*, 3>& h) {
  if (!exact_ || steps_ >= kExactEvery) {
    TakeExact(t);
  } else if (t != time_) {
    const double dt = t - time_;
    if (dt != turnStep_ || steps_ == 0) {
      for (std::size_t k = 0; k < frequencies_; ++k) {
        const double angle = -kTwoPi * table_->frequencies[k] * dt;
        turn_[2 * k] = std::cos(angle);
        turn_[2 * k + 1] = std::sin(angle);
      }
      turnStep_ = dt;
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      double* ph = &phase_[i * frequencies_ * 2];
      for (std::size_t k = 0; k < frequencies_; ++k) {
        const double s = ph[2 * k], c = ph[2 * k + 1];
        const double ct = turn_[2 * k], st = turn_[2 * k + 1];
        ph[2 * k] = s * ct + c * st;
        ph[2 * k + 1] = c * ct - s * st;
      }
    }
    time_ = t;
    ++steps_;
  }
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const double* ph = &phase_[i * frequencies_ * 2];
    const double* w = &coefficients_[static_cast<std::size_t>(points_[i]) * frequencies_ * kValues];
    double f[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < frequencies_; ++k, w += kValues) {
      const double s = ph[2 * k], c = ph[2 * k + 1];
      for (int m = 0; m < 6; ++m) f[m] += w[m] * s - w[m + 6] * c;
    }
    const std::uint32_t j = nodes_[i];
    for (int m = 0; m < 3; ++m) e[static_cast<std::size_t>(m)][j] += f[m];
    for (int m = 0; m < 3; ++m) h[static_cast<std::size_t>(m)][j] += f[m + 3];
  }
}

}  // namespace tarrow
