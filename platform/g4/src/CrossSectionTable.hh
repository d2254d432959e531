// A macroscopic cross section (1/mm) of one process in one material on a
// log-spaced energy grid, linear in the value between grid points (cross
// sections may start at zero at a threshold).
#pragma once

#include <cmath>
#include <functional>
#include <vector>

namespace g4standin {

class CrossSectionTable {
 public:
  CrossSectionTable(double eMin, double eMax, int pointsPerDecade, const std::function<double(double)>& sigma) {
    const int n = std::max(2, static_cast<int>(std::ceil(std::log10(eMax / eMin) * pointsPerDecade)) + 1);
    logEMin_ = std::log(eMin);
    const double step = std::log(eMax / eMin) / (n - 1);
    invLogStep_ = 1.0 / step;
    v_.resize(n);
    for (int i = 0; i < n; ++i) v_[i] = sigma(std::exp(logEMin_ + i * step));
  }
  double operator()(double e) const {
    const double x = (std::log(e) - logEMin_) * invLogStep_;
    if (x <= 0) return v_.front();
    const std::size_t i = static_cast<std::size_t>(x);
    if (i + 1 >= v_.size()) return v_.back();
    const double t = x - static_cast<double>(i);
    return v_[i] + t * (v_[i + 1] - v_[i]);
  }

 private:
  double logEMin_, invLogStep_;
  std::vector<double> v_;
};

}  // namespace g4standin
