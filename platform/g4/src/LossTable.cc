#include "LossTable.hh"

#include <algorithm>

namespace g4standin {

LossTable::LossTable(double eMin, double eMax, int pointsPerDecade, const Function& total, const Function& radiative) {
  const double decades = std::log10(eMax / eMin);
  const int n = std::max(2, static_cast<int>(std::ceil(decades * pointsPerDecade)) + 1);
  logEMin_ = std::log(eMin);
  const double logStep = std::log(eMax / eMin) / (n - 1);
  invLogStep_ = 1.0 / logStep;
  e_.resize(n);
  s_.resize(n);
  for (int i = 0; i < n; ++i) {
    e_[i] = std::exp(logEMin_ + i * logStep);
    s_[i] = total(e_[i]);
  }
  e_.back() = eMax;
  logE_.resize(n);
  for (int i = 0; i < n; ++i) logE_[i] = std::log(e_[i]);
  k_.resize(n);
  for (int i = 0; i + 1 < n; ++i) k_[i] = std::log(s_[i + 1] / s_[i]) / std::log(e_[i + 1] / e_[i]);
  k_.back() = 0.0;
  // Below the grid the stopping power continues as the first bin's power law.
  r_.resize(n);
  const double p0 = 1.0 - k_.front();
  r_[0] = p0 > 0.05 ? e_[0] / (s_[0] * p0) : e_[0] / s_[0];
  for (int i = 0; i + 1 < n; ++i) r_[i + 1] = r_[i] + Partial(i, e_[i + 1]);
  invDr_.resize(n - 1);
  for (int i = 0; i + 1 < n; ++i) invDr_[i] = 1.0 / (r_[i + 1] - r_[i]);

  if (!radiative) return;
  f_.resize(n);
  for (int i = 0; i < n; ++i) f_[i] = std::clamp(radiative(e_[i]) / s_[i], 0.0, 1.0);
  y_.assign(n, 0.0);
  for (int i = 0; i + 1 < n; ++i) {
    // Simpson over the bin in log energy: dY = f E dlnE.
    const double lm = 0.5 * (std::log(e_[i]) + std::log(e_[i + 1]));
    const double em = std::exp(lm);
    const double fm = std::clamp(radiative(em) / total(em), 0.0, 1.0);
    const double h = std::log(e_[i + 1] / e_[i]);
    y_[i + 1] = y_[i] + h / 6.0 * (f_[i] * e_[i] + 4.0 * fm * em + f_[i + 1] * e_[i + 1]);
  }
  dydE_.resize(n - 1);
  for (int i = 0; i + 1 < n; ++i) dydE_[i] = (y_[i + 1] - y_[i]) / (e_[i + 1] - e_[i]);
}

}  // namespace g4standin
