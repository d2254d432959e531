#include "transport/C2Function.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <typeinfo>

namespace {

template <typename float_type>
std::string Numbers(std::initializer_list<std::pair<const char*, float_type>> parts) {
  std::ostringstream s;
  s.precision(6);
  for (const auto& [text, v] : parts) s << text << v;
  return s.str();
}

}  // namespace

// ---- c2_function ----

template <typename float_type>
c2_function<float_type>::~c2_function() {
  if (sampling_grid && !no_overwrite_grid) delete sampling_grid;
  delete root_info;
}

template <typename float_type>
std::size_t c2_function<float_type>::release_ownership_for_return() const {
  if (owner_count == 0) {
    std::ostringstream s;
    s << "attempt to release ownership of an unowned function in class " << typeid(*this).name() << '\n';
    throw c2_exception(s.str());
  }
  return --owner_count;
}

template <typename float_type>
void c2_function<float_type>::release_ownership() const {
  if (release_ownership_for_return() == 0) delete this;
}

template <typename float_type>
bool c2_function<float_type>::check_monotonicity(const std::vector<float_type>& data, const char* message) {
  if (data.size() < 2) return false;
  const bool decreasing = data[1] < data[0];
  for (std::size_t j = 2; j < data.size(); ++j) {
    const bool ordered = decreasing ? data[j] < data[j - 1] : data[j] > data[j - 1];
    if (!ordered) throw c2_exception(message);
  }
  return decreasing;
}

template <typename float_type>
void c2_function<float_type>::set_sampling_grid(const std::vector<float_type>& grid) {
  const bool decreasing = check_monotonicity(grid, "set_sampling_grid: sampling grid not monotonic");
  if (!sampling_grid || no_overwrite_grid) sampling_grid = new std::vector<float_type>;
  no_overwrite_grid = false;
  *sampling_grid = grid;
  if (decreasing) std::reverse(sampling_grid->begin(), sampling_grid->end());
}

template <typename float_type>
void c2_function<float_type>::set_sampling_grid_pointer(std::vector<float_type>& grid) {
  if (sampling_grid && !no_overwrite_grid) delete sampling_grid;
  sampling_grid = &grid;
  no_overwrite_grid = true;
}

template <typename float_type>
void c2_function<float_type>::get_sampling_grid(float_type amin, float_type amax, std::vector<float_type>& out) const {
  out.clear();
  const std::vector<float_type>* g = sampling_grid;
  if (!g || g->empty() || !(g->front() < amax) || !(amin < g->back())) {
    out = {amin, amax};
    return;
  }
  // Bisections: the first point above amin, and past the last one not above amax.
  const auto first = amin <= g->front() ? g->begin() : std::upper_bound(g->begin(), g->end(), amin);
  const auto last = std::upper_bound(g->begin(), g->end(), amax);
  out.push_back(amin);
  if (first < last) out.insert(out.end(), first, last);
  out.push_back(amax);

  constexpr float_type eps = std::numeric_limits<float_type>::epsilon();
  constexpr float_type tiny = std::numeric_limits<float_type>::min();
  if (out.size() > 2) {
    const float_type t = 10 * (eps * (std::abs(out[0]) + std::abs(out[1])) + tiny);
    if (out[1] - out[0] < t || (out[1] - out[0]) / (out[2] - out[0]) < 0.1) out.erase(out.begin() + 1);
  }
  if (out.size() > 2) {
    const std::size_t m = out.size();
    const float_type t = 10 * (eps * (std::abs(out[m - 1]) + std::abs(out[m - 2])) + tiny);
    if (out[m - 1] - out[m - 2] < t || (out[m - 1] - out[m - 2]) / (out[m - 1] - out[m - 3]) < 0.1)
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(m - 2));
  }
}

template <typename float_type>
float_type c2_function<float_type>::find_root(float_type lower, float_type upper, float_type start, float_type value,
                                             int* ierr, float_type* final_yprime, float_type* final_yprime2) const {
  constexpr float_type eps = std::numeric_limits<float_type>::epsilon();
  constexpr float_type tiny = std::numeric_limits<float_type>::min();
  if (ierr) *ierr = 0;
  if (!root_info) root_info = new RootBracket;
  RootBracket& r = *root_info;
  if (!r.valid || r.xlower != lower || r.xupper != upper) {
    r.xupper = upper;
    r.fu = value_with_derivatives(upper, &r.fpu, &r.fppu);
    increment_evaluations();
    r.xlower = lower;
    r.fl = value_with_derivatives(lower, &r.fpl, &r.fppl);
    increment_evaluations();
    r.valid = true;
  }
  const auto at = [&](float_type x, float_type fp, float_type fpp) {
    if (final_yprime) *final_yprime = fp;
    if (final_yprime2) *final_yprime2 = fpp;
    return x;
  };
  if (r.fl == value) return at(lower, r.fpl, r.fppl);
  if (r.fu == value) return at(upper, r.fpu, r.fppu);

  const float_type s = r.fl < value ? -1 : 1;
  if (s * (r.fu - value) > 0) {
    if (ierr) {
      *ierr = 1;
      return 0;
    }
    throw c2_exception(Numbers<float_type>({{"unbracketed root in find_root at xlower= ", lower},
                                            {", xupper= ", upper},
                                            {", value= ", value}}) +
                       ": bailing");
  }

  const float_type xtol = 5 * (eps * (std::abs(lower) + std::abs(upper)) + tiny);
  const float_type ytol = 5 * (eps * std::abs(value) + tiny);
  float_type x = start, yp = 0, ypp = 0;
  float_type y = value_with_derivatives(x, &yp, &ypp) - value;
  increment_evaluations();
  if (std::abs(upper - lower) <= xtol) return at(x, yp, ypp);

  float_type lo = lower, hi = upper;
  while (std::abs(y) > ytol && std::abs(y) > std::abs(yp) * xtol) {
    const float_type a = ypp / 2;
    const float_type d = yp * yp - 4 * a * y;
    float_type step = 0;
    bool bisect = d < 0;
    if (!bisect) {
      const float_type q = yp >= 0 ? -0.5 * (yp + std::sqrt(d)) : -0.5 * (yp - std::sqrt(d));
      step = q * q > std::abs(a * y) ? y / q : q / a;
      const float_type candidate = x + step;
      bisect = candidate < lo || candidate > hi || std::abs(step) >= (hi - lo) / 2;
    }
    if (bisect) {
      step = hi - lo;
      x = (lo + hi) / 2;
    } else {
      x += step;
    }
    y = value_with_derivatives(x, &yp, &ypp) - value;
    increment_evaluations();
    if (std::isnan(y)) {
      bad_x_point = x;
      return y;
    }
    if (s * y < 0) hi = x;
    else lo = x;
    if (std::abs(step) <= xtol) break;
  }
  return at(x, yp, ypp);
}

// ---- linear and quadratic ----

template <typename float_type>
float_type c2_linear_p<float_type>::value_with_derivatives(float_type x, float_type* yprime, float_type* yprime2) const {
  if (yprime) *yprime = slope;
  if (yprime2) *yprime2 = 0;
  return (x - xint) * slope + intercept;
}

template <typename float_type>
float_type c2_quadratic_p<float_type>::value_with_derivatives(float_type x, float_type* yprime,
                                                              float_type* yprime2) const {
  const float_type d = x - center;
  if (yprime) *yprime = 2 * a * d + b;
  if (yprime2) *yprime2 = 2 * a;
  return a * d * d + b * d + intercept;
}

// ---- connector ----

template <typename float_type>
c2_connector_function_p<float_type>::c2_connector_function_p(float_type x0, const c2_function<float_type>& f0,
                                                             float_type x2, const c2_function<float_type>& f2,
                                                             bool auto_center, float_type y1) {
  // Taken and let go here: an end function nobody else holds ends with this.
  const c2_const_ptr<float_type> hold0(f0), hold2(f2);
  float_type p0, s0, p2, s2;
  const float_type y0 = f0.value_with_derivatives(x0, &p0, &s0);
  f0.increment_evaluations();
  const float_type y2 = f2.value_with_derivatives(x2, &p2, &s2);
  f2.increment_evaluations();
  const float_type h = (x2 - x0) / 2;
  fhinv = 1 / h;
  this->set_domain(x0, x2);
  const float_type P0 = p0 * h, P2 = p2 * h, S0 = s0 * h * h, S2 = s2 * h * h;
  const float_type ymid = (5 * (P0 - P2) + 8 * (y0 + y2) + S0 + S2) / 16;
  if (auto_center) y1 = ymid;
  fy1 = y1;
  fa = (y2 - y0) / 2;
  fb = (y0 + y2) / 2 - y1;
  fc = ((P0 + P2) - (y2 - y0)) / 4;
  fd = ((P2 - P0) - 4 * fb) / 4;
  fe = ((S2 - S0) - 12 * fc) / 16;
  ff = ymid - y1;
}

template <typename float_type>
float_type c2_connector_function_p<float_type>::value_with_derivatives(float_type x, float_type* yprime,
                                                                       float_type* yprime2) const {
  const float_type x0 = this->xmin(), x2 = this->xmax();
  const float_type q = (x - (x0 + x2) / 2) * fhinv;
  const float_type r = (x - x0) * (x - x2) * fhinv * fhinv;
  const float_type y = fy1 + (fa + fb * q) * q + q * r * (fc + fd * q) + q * r * r * (fe + ff * q);
  if (yprime)
    *yprime = (fa + 2 * fb * q + fd * q * r + (fc + fd * q) * (3 * r + 2) + ff * q * r * r +
               r * (4 + 5 * r) * (fe + ff * q)) *
              fhinv;
  if (yprime2)
    *yprime2 = 2 *
               (fb + fd * (3 * r + 2) + 3 * q * (fc + fd * q) + ff * r * (4 + 5 * r) +
                2 * q * (5 * r + 2) * (fe + ff * q)) *
               fhinv * fhinv;
  return y;
}

// ---- piecewise ----

template <typename float_type>
c2_piecewise_function_p<float_type>::c2_piecewise_function_p() {
  this->set_sampling_grid(std::vector<float_type>{});
}

template <typename float_type>
void c2_piecewise_function_p<float_type>::append_function(const c2_function<float_type>& f) {
  const c2_const_ptr<float_type> hold(f);
  if (!functions.empty()) {
    const c2_function<float_type>& last = functions.back().get();
    const float_type p = last.xmax(), q = f.xmin();
    if (p < q) {
      const float_type yp = last(p);
      auto* bridge = new c2_linear_p<float_type>(p, yp, (f(q) - yp) / (q - p));
      bridge->set_domain(p, q);
      functions.emplace_back(*bridge);
      this->sampling_grid->push_back(q);
    } else if (q < p) {
      throw c2_exception("function domains not increasing in c2_piecewise_function");
    }
  }
  functions.emplace_back(f);
  this->set_domain(functions.front().get().xmin(), f.xmax());
  std::vector<float_type> grid;
  f.get_sampling_grid(f.xmin(), f.xmax(), grid);
  if (!grid.empty()) this->sampling_grid->insert(this->sampling_grid->end(), grid.begin() + 1, grid.end());
}

template <typename float_type>
float_type c2_piecewise_function_p<float_type>::value_with_derivatives(float_type x, float_type* yprime,
                                                                       float_type* yprime2) const {
  if (functions.empty()) throw c2_exception("attempting to evaluate an empty piecewise function");
  if (x < this->xmin() || x > this->xmax())
    throw c2_exception(Numbers<float_type>({{"piecewise function argument ", x},
                                            {" out of range ", this->xmin()},
                                            {" -- ", this->xmax()}}));
  const int n = static_cast<int>(functions.size());
  if (lastKLow >= 0 && lastKLow < n) {
    const c2_function<float_type>& f = functions[static_cast<std::size_t>(lastKLow)].get();
    if (f.xmin() <= x && x < f.xmax()) return f.value_with_derivatives(x, yprime, yprime2);
  }
  int lo = 0, hi = n;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (functions[static_cast<std::size_t>(mid)].get().xmin() > x) hi = mid;
    else lo = mid;
  }
  lastKLow = lo;
  return functions[static_cast<std::size_t>(lo)].get().value_with_derivatives(x, yprime, yprime2);
}

// ---- binary ----

template <typename float_type>
c2_binary_function<float_type>::c2_binary_function(Combine combine, const c2_function<float_type>& left,
                                                   const c2_function<float_type>& right)
    : combine(combine), Left(left), Right(right) {
  this->set_domain(std::max(left.xmin(), right.xmin()), std::min(left.xmax(), right.xmax()));
}

template <typename float_type>
float_type c2_binary_function<float_type>::value_with_derivatives(float_type x, float_type* yprime,
                                                                  float_type* yprime2) const {
  if (stub) throw c2_exception("attempt to evaluate a c2_binary_function stub");
  return combine(Left.get(), Right.get(), x, yprime, yprime2);
}

template <typename float_type>
c2_composed_function_p<float_type>::c2_composed_function_p(const c2_function<float_type>& outer,
                                                           const c2_function<float_type>& inner)
    : c2_binary_function<float_type>(&combine, outer, inner) {
  this->set_domain(inner.xmin(), inner.xmax());
}

namespace {

// Operand values, with derivatives only when the caller asks for them.
template <typename float_type>
struct Operand {
  float_type y = 0, p = 0, pp = 0;
  Operand(const c2_function<float_type>& f, float_type x, bool derivatives) {
    y = derivatives ? f.value_with_derivatives(x, &p, &pp) : f(x);
  }
};

}  // namespace

template <typename float_type>
float_type c2_composed_function_p<float_type>::combine(const c2_function<float_type>& left,
                                                       const c2_function<float_type>& right, float_type x,
                                                       float_type* yprime, float_type* yprime2) {
  const bool d = yprime || yprime2;
  const Operand<float_type> R(right, x, d);
  const Operand<float_type> L(left, R.y, d);
  if (yprime) *yprime = L.p * R.p;
  if (yprime2) *yprime2 = R.p * R.p * L.pp + L.p * R.pp;
  return L.y;
}

namespace {

// Both operands at x, then the rule's value and, where asked, derivatives.
template <typename float_type, class Rule>
float_type Combined(const c2_function<float_type>& left, const c2_function<float_type>& right, float_type x,
                    float_type* yprime, float_type* yprime2, Rule rule) {
  const bool d = yprime || yprime2;
  const Operand<float_type> L(left, x, d);
  const Operand<float_type> R(right, x, d);
  float_type p = 0, pp = 0;
  const float_type y = rule(L, R, p, pp);
  if (yprime) *yprime = p;
  if (yprime2) *yprime2 = pp;
  return y;
}

}  // namespace

template <typename float_type>
float_type c2_ratio_p<float_type>::combine(const c2_function<float_type>& left, const c2_function<float_type>& right,
                                           float_type x, float_type* yprime, float_type* yprime2) {
  return Combined(left, right, x, yprime, yprime2, [](const auto& L, const auto& R, float_type& p, float_type& pp) {
    p = (L.p * R.y - R.p * L.y) / (R.y * R.y);
    pp = (L.y * (2 * R.p * R.p - R.pp * R.y) + L.pp * R.y * R.y - 2 * R.y * L.p * R.p) / (R.y * R.y * R.y);
    return L.y / R.y;
  });
}

template <typename float_type>
float_type c2_product_p<float_type>::combine(const c2_function<float_type>& left, const c2_function<float_type>& right,
                                             float_type x, float_type* yprime, float_type* yprime2) {
  return Combined(left, right, x, yprime, yprime2, [](const auto& L, const auto& R, float_type& p, float_type& pp) {
    p = L.p * R.y + R.p * L.y;
    pp = 2 * L.p * R.p + L.pp * R.y + R.pp * L.y;
    return L.y * R.y;
  });
}

template <typename float_type>
float_type c2_diff_p<float_type>::combine(const c2_function<float_type>& left, const c2_function<float_type>& right,
                                          float_type x, float_type* yprime, float_type* yprime2) {
  return Combined(left, right, x, yprime, yprime2, [](const auto& L, const auto& R, float_type& p, float_type& pp) {
    p = L.p - R.p;
    pp = L.pp - R.pp;
    return L.y - R.y;
  });
}

// ---- inverse ----

template <typename float_type>
c2_inverse_function_p<float_type>::c2_inverse_function_p(const c2_function<float_type>& source) : func(source) {
  const float_type lo = source.xmin(), hi = source.xmax();
  start_hint = (lo + hi) / 2;
  const float_type ylo = source(lo), yhi = source(hi);
  this->set_domain(std::min(ylo, yhi), std::max(ylo, yhi));
}

template <typename float_type>
float_type c2_inverse_function_p<float_type>::value_with_derivatives(float_type x, float_type* yprime,
                                                                     float_type* yprime2) const {
  const c2_function<float_type>& f = func.get();
  float_type fp = 0, fpp = 0;
  const float_type y = f.find_root(f.xmin(), f.xmax(), get_start_hint(x), x, nullptr, &fp, &fpp);
  start_hint = y;
  if (yprime) *yprime = 1 / fp;
  if (yprime2) *yprime2 = -fpp / (fp * fp * fp);
  return y;
}

// ---- plugin ----

template <typename float_type>
void c2_plugin_function_p<float_type>::set_function(c2_function<float_type>* f) {
  func.set_function(f);
  if (f) this->set_domain(f->xmin(), f->xmax());
}

template <typename float_type>
float_type c2_plugin_function_p<float_type>::value_with_derivatives(float_type x, float_type* yprime,
                                                                    float_type* yprime2) const {
  if (!func.valid()) throw c2_exception("c2_plugin_function_p called uninitialized");
  return func.get().value_with_derivatives(x, yprime, yprime2);
}

template <typename float_type>
void c2_plugin_function_p<float_type>::get_sampling_grid(float_type amin, float_type amax,
                                                         std::vector<float_type>& out) const {
  if (!func.valid()) throw c2_exception("c2_plugin_function_p called uninitialized");
  if (this->sampling_grid) c2_function<float_type>::get_sampling_grid(amin, amax, out);
  else func.get().get_sampling_grid(amin, amax, out);
}

template class c2_function<double>;
template class c2_linear_p<double>;
template class c2_quadratic_p<double>;
template class c2_connector_function_p<double>;
template class c2_piecewise_function_p<double>;
template class c2_binary_function<double>;
template class c2_composed_function_p<double>;
template class c2_ratio_p<double>;
template class c2_product_p<double>;
template class c2_diff_p<double>;
template class c2_inverse_function_p<double>;
template class c2_plugin_function_p<double>;
