// Continuous-slowing-down tables of one particle type in one material, on
// a log-spaced energy grid: the total stopping power as a power law within
// each bin, the CSDA range integrated exactly over those power laws, its
// inverse as a cubic Hermite in range through the grid energies and their
// stopping powers (within 1e-5 of the power laws' exact inverse, at a
// fraction of the cost of pow on every step), and the energy radiated while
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
    std::size_t bin;
    return Range(e, bin);
  }
  // The range, and the bin of e for RadiatedIn (past the last bin beyond the grid).
  double Range(double e, std::size_t& bin) const {
    if (e >= e_.back()) {
      bin = e_.size();
      return r_.back() + (e - e_.back()) / s_.back();
    }
    if (e <= e_.front()) {
      bin = 0;
      return r_.front() * std::pow(e / e_.front(), 1.0 - k_.front());
    }
    const double x = std::log(e);
    bin = BinOfLog(x);
    const double p = 1.0 - k_[bin];
    if (std::fabs(p) < 1e-9) return r_[bin] + e_[bin] / s_[bin] * (x - logE_[bin]);
    return r_[bin] + e_[bin] / (s_[bin] * p) * (std::exp(p * (x - logE_[bin])) - 1.0);
  }

  // The energy whose range is r (r at least MinRange()), and its bin.
  double EnergyAtRange(double r) const {
    std::size_t bin = r_.size() - 1;
    return EnergyAtRange(r, bin);
  }
  // bin: on entry a bin at or above the answer's (a step only loses energy),
  // on return the answer's.
  double EnergyAtRange(double r, std::size_t& bin) const {
    if (r >= r_.back()) {
      bin = e_.size();
      return e_.back() + (r - r_.back()) * s_.back();
    }
    if (r <= r_.front()) {
      bin = 0;
      return e_.front();
    }
    std::size_t lo = std::min(bin, r_.size() - 2);
    while (lo > 0 && r_[lo] > r) --lo;
    bin = lo;
    const double h = r_[lo + 1] - r_[lo];
    const double t = (r - r_[lo]) * invDr_[lo];
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * e_[lo] + (t3 - 2 * t2 + t) * h * s_[lo] + (3 * t2 - 2 * t3) * e_[lo + 1] +
           (t3 - t2) * h * s_[lo + 1];
  }

  // Energy radiated while slowing down from e to the lowest table energy.
  double Radiated(double e) const {
    return y_.empty() || e <= e_.front() ? 0.0 : RadiatedIn(e, e >= e_.back() ? e_.size() : Bin(e));
  }
  // The same for an energy whose bin is known (from Range or EnergyAtRange).
  double RadiatedIn(double e, std::size_t bin) const {
    if (y_.empty() || e <= e_.front()) return 0.0;
    if (bin >= e_.size() - 1) return y_.back() + (e - e_.back()) * f_.back();
    return y_[bin] + (e - e_[bin]) * dydE_[bin];
  }

 private:
  std::size_t Bin(double e) const { return BinOfLog(std::log(e)); }
  std::size_t BinOfLog(double logE) const {
    const double x = (logE - logEMin_) * invLogStep_;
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
  std::vector<double> e_, logE_, s_, k_, r_, invDr_;
  std::vector<double> y_, f_;  // radiated energy and radiative fraction at the grid points
  std::vector<double> dydE_;   // slope of y_ in each bin
};

}  // namespace g4standin
