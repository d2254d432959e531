// Continuous-slowing-down tables of one particle type in one material, on
// a log-spaced energy grid: the total stopping power as a power law within
// each bin, the CSDA range integrated exactly over those power laws (so that
// range and its inverse agree to rounding), and the energy radiated while
// slowing down, for the radiative part that leaves the material.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

namespace g4standin {

class LossTable {
 public:
  using Function = std::function<double(double)>;

  // total: stopping power (MeV/mm); radiative: its radiative part, or empty.
  LossTable(double eMin, double eMax, int pointsPerDecade, const Function& total, const Function& radiative);

  double EMin() const { return e_.front(); }
  double EMax() const { return e_.back(); }
  // Range below which a particle is under the lowest table energy.
  double MinRange() const { return r_.front(); }

  double Dedx(double e) const {
    if (e >= e_.back()) return s_.back();
    const std::size_t i = Bin(e);
    return s_[i] * std::pow(e / e_[i], k_[i]);
  }

  double Range(double e) const {
    if (e >= e_.back()) return r_.back() + (e - e_.back()) / s_.back();
    if (e <= e_.front()) return r_.front() * std::pow(e / e_.front(), 1.0 - k_.front());
    const std::size_t i = Bin(e);
    return r_[i] + Partial(i, e);
  }

  // The energy whose range is r (r at least MinRange()).
  double EnergyAtRange(double r) const {
    if (r >= r_.back()) return e_.back() + (r - r_.back()) * s_.back();
    if (r <= r_.front()) return e_.front();
    std::size_t lo = 0, hi = r_.size() - 1;
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      (r_[mid] <= r ? lo : hi) = mid;
    }
    const double d = (r - r_[lo]) * s_[lo] / e_[lo];
    const double p = 1.0 - k_[lo];
    if (std::fabs(p) < 1e-9) return e_[lo] * std::exp(d);
    return e_[lo] * std::pow(1.0 + d * p, 1.0 / p);
  }

  // Energy radiated while slowing down from e to the lowest table energy.
  double Radiated(double e) const {
    if (y_.empty() || e <= e_.front()) return 0.0;
    if (e >= e_.back()) return y_.back() + (e - e_.back()) * f_.back();
    const std::size_t i = Bin(e);
    const double t = (e - e_[i]) / (e_[i + 1] - e_[i]);
    return y_[i] + t * (y_[i + 1] - y_[i]);
  }

 private:
  std::size_t Bin(double e) const {
    const double x = (std::log(e) - logEMin_) * invLogStep_;
    const std::size_t i = x <= 0 ? 0 : static_cast<std::size_t>(x);
    return i < e_.size() - 1 ? i : e_.size() - 2;
  }
  // Range gained from e_[i] up to e within bin i.
  double Partial(std::size_t i, double e) const {
    const double p = 1.0 - k_[i];
    if (std::fabs(p) < 1e-9) return e_[i] / s_[i] * std::log(e / e_[i]);
    return e_[i] / (s_[i] * p) * (std::pow(e / e_[i], p) - 1.0);
  }

  double logEMin_, invLogStep_;
  std::vector<double> e_, s_, k_, r_;
  std::vector<double> y_, f_;  // radiated energy and radiative fraction at the grid points
};

}  // namespace g4standin
