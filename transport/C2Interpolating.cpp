#include "transport/C2Interpolating.h"

#include <algorithm>
#include <cmath>
#include <sstream>

template <typename float_type>
float_type c2_function_transformation<float_type>::evaluate(float_type xraw, float_type y, float_type yp0,
                                                            float_type ypp0, float_type* yprime,
                                                            float_type* yprime2) const {
  const bool direct = X->fHasStaticTransforms && Y->fHasStaticTransforms;
  const float_type out = direct ? Y->fInverse(y) : Y->fOut(y);
  if (yprime || yprime2) {
    const float_type gx1 = direct ? X->fTransformPrime(xraw) : X->fInPrime(xraw);
    const float_type gx2 = direct ? X->fTransformDPrime(xraw) : X->fInDPrime(xraw);
    const float_type gy1 = direct ? Y->fTransformPrime(out) : Y->fInPrime(out);
    const float_type gy2 = direct ? Y->fTransformDPrime(out) : Y->fInDPrime(out);
    const float_type p = yp0 * gx1 / gy1;
    if (yprime) *yprime = p;
    if (yprime2) *yprime2 = (yp0 * gx2 + ypp0 * gx1 * gx1 - gy2 * p * p) / gy1;
  }
  return out;
}

template <typename float_type>
interpolating_function_p<float_type>& interpolating_function_p<float_type>::load(const std::vector<float_type>& x,
                                                                                  const std::vector<float_type>& f,
                                                                                  bool lowerSlopeNatural,
                                                                                  float_type lowerSlope) {
  this->claim_ownership();
  try {
    if (x.size() != f.size())
      throw c2_exception("interpolating_function::init() -- x & y inputs are of different size");
    if (x.size() < 2) throw c2_exception("interpolating_function::init() -- input < 2 elements ");
    Xraw = x;
    X = x;
    F = f;
    this->set_domain(std::min(x.front(), x.back()), std::max(x.front(), x.back()));
    if (c2_function<float_type>::check_monotonicity(x, "interpolating_function::init() non-monotonic raw x input"))
      this->set_sampling_grid(x);
    else
      this->set_sampling_grid_pointer(Xraw);

    const c2_transformation<float_type>& tx = *fTransform->X;
    const c2_transformation<float_type>& ty = *fTransform->Y;
    if (tx.fIsNonlinear) {
      if (!lowerSlopeNatural) lowerSlope /= tx.fInPrime(x.front());
      for (float_type& v : X) v = tx.fIn(v);
    }
    if (ty.fIsNonlinear) {
      if (!lowerSlopeNatural) lowerSlope *= ty.fInPrime(f.front());
      for (float_type& v : F) v = ty.fIn(v);
    }
    xInverted = c2_function<float_type>::check_monotonicity(
        X, "interpolating_function::init() non-monotonic transformed x input");
    spline(lowerSlopeNatural, lowerSlope, true, 0);
    lastKLow = 0;
  } catch (...) {
    this->release_ownership();  // deletes a function nobody else holds
    throw;
  }
  this->release_ownership_for_return();
  return *this;
}

template <typename float_type>
void interpolating_function_p<float_type>::spline(bool lowerSlopeNatural, float_type lowerSlope,
                                                  bool upperSlopeNatural, float_type upperSlope) {
  const std::size_t n = X.size();
  std::vector<float_type> u(n);
  y2.assign(n, 0);
  const auto h = [&](std::size_t i) { return X[i + 1] - X[i]; };
  const auto slope = [&](std::size_t i) { return (F[i + 1] - F[i]) / h(i); };
  if (lowerSlopeNatural) {
    y2[0] = u[0] = 0;
  } else {
    y2[0] = -0.5;
    u[0] = (3 / h(0)) * (slope(0) - lowerSlope);
  }
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const float_type sig = h(i - 1) / (X[i + 1] - X[i - 1]);
    const float_type p = sig * y2[i - 1] + 2;
    y2[i] = (sig - 1) / p;
    u[i] = (6 * (slope(i) - slope(i - 1)) / (X[i + 1] - X[i - 1]) - sig * u[i - 1]) / p;
  }
  float_type qn = 0, un = 0;
  if (!upperSlopeNatural) {
    qn = 0.5;
    un = (3 / h(n - 2)) * (upperSlope - slope(n - 2));
  }
  y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1);
  for (std::size_t k = n - 1; k-- > 0;) y2[k] = y2[k] * y2[k + 1] + u[k];
}

template <typename float_type>
float_type interpolating_function_p<float_type>::value_with_derivatives(float_type x, float_type* yprime,
                                                                        float_type* yprime2) const {
  if (x < this->xmin() || x > this->xmax()) {
    std::ostringstream s;
    s.precision(6);
    s << "Interpolating function argument " << x << " out of range " << this->xmin() << " -- " << this->xmax()
      << ": bailing";
    throw c2_exception(s.str());
  }
  const c2_transformation<float_type>& tx = *fTransform->X;
  const float_type t = tx.fIsNonlinear ? (tx.fHasStaticTransforms ? tx.fTransform(x) : tx.fIn(x)) : x;
  if (X.empty()) throw c2_exception("Uninitialized interpolating function being evaluated");

  // Between X[k] and X[k + 1], mirrored for decreasing X; the last interval
  // and its neighbours first.
  const std::size_t n = X.size();
  const auto within = [&](std::size_t k) {
    return xInverted ? X[k] >= t && t >= X[k + 1] : X[k] <= t && t <= X[k + 1];
  };
  std::size_t k = lastKLow;
  if (!(k + 1 < n && within(k))) {
    if (k + 2 < n && within(k + 1)) {
      ++k;
    } else if (k > 0 && k < n && within(k - 1)) {
      --k;
    } else {
      std::size_t lo = 0, hi = n - 1;
      while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (xInverted ? t <= X[mid] : X[mid] <= t) lo = mid;
        else hi = mid;
      }
      k = lo;
    }
  }
  lastKLow = k;

  const float_type h = X[k + 1] - X[k];
  const float_type a = (X[k + 1] - t) / h, b = 1 - a;
  const float_type y = a * F[k] + b * F[k + 1] + ((a * a * a - a) * y2[k] + (b * b * b - b) * y2[k + 1]) * h * h / 6;
  const bool derivatives = yprime || yprime2;
  float_type yp = 0, ypp = 0;
  if (derivatives) {
    yp = (F[k + 1] - F[k]) / h + ((3 * b * b - 1) * y2[k + 1] - (3 * a * a - 1) * y2[k]) * h / 6;
    ypp = b * y2[k + 1] + a * y2[k];
  }
  if (fTransform->isIdentity) {
    if (yprime) *yprime = yp;
    if (yprime2) *yprime2 = ypp;
    return y;
  }
  return fTransform->evaluate(x, y, yp, ypp, yprime, yprime2);
}

template class c2_function_transformation<double>;
template class interpolating_function_p<double>;
