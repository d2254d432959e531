// One-dimensional function objects that give a value with its first and
// second derivative, combine into new functions, carry a sampling grid and
// find where they take a value. The screened nuclear recoil builds its
// screening functions, cross-section tables and angle equations from them.
//
// Ownership: a function counts its holders and is deleted when the last one
// lets go (release_ownership). A new function has no holder and belongs to
// whoever keeps it next; operations that build from functions take holds of
// their own, so a function nobody held is deleted when such an operation is
// done with it or fails. Functions are made with new and never deleted by
// hand once held.
//
// The library is written for any floating type and built for double.
#pragma once

#include <cstddef>
#include <exception>
#include <limits>
#include <string>
#include <vector>

class c2_exception : public std::exception {
 public:
  explicit c2_exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

template <typename float_type>
class c2_function {
 public:
  virtual ~c2_function();
  c2_function(const c2_function&) = delete;
  c2_function& operator=(const c2_function&) = delete;

  // f(x); f'(x) and f''(x) through the pointers that are not null.
  virtual float_type value_with_derivatives(float_type x, float_type* yprime, float_type* yprime2) const = 0;
  float_type operator()(float_type x) const { return value_with_derivatives(x, nullptr, nullptr); }

  // Copies `grid` (checked monotonic, stored increasing) as the function's own.
  virtual void set_sampling_grid(const std::vector<float_type>& grid);
  // The grid points inside [xmin, xmax] with both ends, thinned at the ends.
  virtual void get_sampling_grid(float_type xmin, float_type xmax, std::vector<float_type>& out) const;
  // Uses the caller's list, which must outlive the function.
  virtual void set_sampling_grid_pointer(std::vector<float_type>& grid);

  // The x in [xlower, xupper] with f(x) = value, by a bracketed quadratic
  // step from `start`. An unbracketed value sets *ierr to 1 and returns 0,
  // or throws without ierr; a NaN evaluation returns NaN.
  float_type find_root(float_type xlower, float_type xupper, float_type start, float_type value, int* ierr = nullptr,
                       float_type* final_yprime = nullptr, float_type* final_yprime2 = nullptr) const;

  float_type xmin() const { return fXMin; }
  float_type xmax() const { return fXMax; }
  void set_domain(float_type amin, float_type amax) {
    fXMin = amin;
    fXMax = amax;
  }
  std::size_t get_evaluations() const { return evaluations; }
  void reset_evaluations() const { evaluations = 0; }
  void increment_evaluations() const { ++evaluations; }
  float_type get_trouble_point() const { return bad_x_point; }

  // ---- ownership ----
  void claim_ownership() const { ++owner_count; }
  std::size_t count_owners() const { return owner_count; }
  // One holder less, the count returned; throws when nobody held it.
  std::size_t release_ownership_for_return() const;
  // One holder less; the function is deleted when none is left.
  void release_ownership() const;

  // True when the list decreases; throws `message` unless strictly ordered.
  static bool check_monotonicity(const std::vector<float_type>& data, const char* message);

 protected:
  c2_function() = default;

  std::vector<float_type>* sampling_grid = nullptr;
  bool no_overwrite_grid = false;  // the grid belongs to someone else
  float_type fXMin = -std::numeric_limits<float_type>::max();
  float_type fXMax = std::numeric_limits<float_type>::max();
  mutable std::size_t evaluations = 0;
  mutable float_type bad_x_point = 0;

 private:
  struct RootBracket {
    float_type xlower, fl, fpl, fppl, xupper, fu, fpu, fppu;
    bool valid = false;
  };
  mutable RootBracket* root_info = nullptr;
  mutable std::size_t owner_count = 0;
};

// A holder of one function (read-only use).
template <typename float_type>
class c2_const_ptr {
 public:
  c2_const_ptr() = default;
  explicit c2_const_ptr(const c2_function<float_type>& f) { set_function(&f); }
  c2_const_ptr(const c2_const_ptr& other) { set_function(other.func); }
  c2_const_ptr& operator=(const c2_const_ptr& other) {
    set_function(other.func);
    return *this;
  }
  ~c2_const_ptr() { unset_function(); }

  void set_function(const c2_function<float_type>* f) {
    if (f) f->claim_ownership();
    unset_function();
    func = f;
  }
  void unset_function() {
    const c2_function<float_type>* f = func;
    func = nullptr;
    if (f) f->release_ownership();
  }
  bool valid() const { return func != nullptr; }
  const c2_function<float_type>& get() const {
    if (!func) throw c2_exception("c2_ptr accessed uninitialized");
    return *func;
  }
  const c2_function<float_type>* get_ptr() const { return func; }
  float_type operator()(float_type x) const { return get()(x); }

 protected:
  const c2_function<float_type>* func = nullptr;
};

// A holder that also allows changes to the function.
template <typename float_type>
class c2_ptr : public c2_const_ptr<float_type> {
 public:
  c2_ptr() = default;
  explicit c2_ptr(c2_function<float_type>& f) : c2_const_ptr<float_type>(f) {}
  c2_function<float_type>& get() const {
    return const_cast<c2_function<float_type>&>(c2_const_ptr<float_type>::get());
  }
};

// y = (x - x0) slope + y0
template <typename float_type>
class c2_linear_p : public c2_function<float_type> {
 public:
  c2_linear_p(float_type x0, float_type y0, float_type slope) : xint(x0), intercept(y0), slope(slope) {}
  // A function built on this line sees the new slope at its next evaluation.
  void set_slope(float_type s) { slope = s; }
  float_type value_with_derivatives(float_type x, float_type* yprime, float_type* yprime2) const override;

 private:
  float_type xint, intercept, slope;
};

// y = a d^2 + b d + y0 with d = x - x0
template <typename float_type>
class c2_quadratic_p : public c2_function<float_type> {
 public:
  c2_quadratic_p(float_type x0, float_type y0, float_type a, float_type b) : intercept(y0), center(x0), a(a), b(b) {}
  float_type value_with_derivatives(float_type x, float_type* yprime, float_type* yprime2) const override;

 private:
  float_type intercept, center, a, b;
};

// A polynomial from x0 to x2 matching value, slope and curvature of f0 at x0
// and of f2 at x2; with auto_center its middle value is the quintic's own,
// else y1.
template <typename float_type>
class c2_connector_function_p : public c2_function<float_type> {
 public:
  c2_connector_function_p(float_type x0, const c2_function<float_type>& f0, float_type x2,
                          const c2_function<float_type>& f2, bool auto_center, float_type y1);
  float_type value_with_derivatives(float_type x, float_type* yprime, float_type* yprime2) const override;

 private:
  float_type fhinv, fy1, fa, fb, fc, fd, fe, ff;
};

// Pieces of increasing, touching or bridged domains.
template <typename float_type>
class c2_piecewise_function_p : public c2_function<float_type> {
 public:
  c2_piecewise_function_p();
  // Appends f; a gap to the previous piece gets a straight bridge.
  void append_function(const c2_function<float_type>& f);
  float_type value_with_derivatives(float_type x, float_type* yprime, float_type* yprime2) const override;

 private:
  std::vector<c2_const_ptr<float_type>> functions;
  mutable int lastKLow = -1;
};

// Two operands joined by a combination rule.
template <typename float_type>
class c2_binary_function : public c2_function<float_type> {
 public:
  using Combine = float_type (*)(const c2_function<float_type>& left, const c2_function<float_type>& right,
                                 float_type x, float_type* yprime, float_type* yprime2);
  float_type value_with_derivatives(float_type x, float_type* yprime, float_type* yprime2) const override;

 protected:
  c2_binary_function(Combine combine, const c2_function<float_type>& left, const c2_function<float_type>& right);
  // A stub carries the rule alone and refuses evaluation.
  explicit c2_binary_function(Combine combine) : combine(combine), stub(true) {}

  Combine combine;
  c2_const_ptr<float_type> Left, Right;
  bool stub = false;
};

// left(right(x)); the domain is the inner function's.
template <typename float_type>
class c2_composed_function_p : public c2_binary_function<float_type> {
 public:
  c2_composed_function_p(const c2_function<float_type>& outer, const c2_function<float_type>& inner);
  static float_type combine(const c2_function<float_type>& left, const c2_function<float_type>& right, float_type x,
                            float_type* yprime, float_type* yprime2);
};

template <typename float_type>
class c2_ratio_p : public c2_binary_function<float_type> {
 public:
  c2_ratio_p(const c2_function<float_type>& left, const c2_function<float_type>& right)
      : c2_binary_function<float_type>(&combine, left, right) {}
  static float_type combine(const c2_function<float_type>& left, const c2_function<float_type>& right, float_type x,
                            float_type* yprime, float_type* yprime2);
};

template <typename float_type>
class c2_product_p : public c2_binary_function<float_type> {
 public:
  c2_product_p(const c2_function<float_type>& left, const c2_function<float_type>& right)
      : c2_binary_function<float_type>(&combine, left, right) {}
  static float_type combine(const c2_function<float_type>& left, const c2_function<float_type>& right, float_type x,
                            float_type* yprime, float_type* yprime2);
};

template <typename float_type>
class c2_diff_p : public c2_binary_function<float_type> {
 public:
  c2_diff_p(const c2_function<float_type>& left, const c2_function<float_type>& right)
      : c2_binary_function<float_type>(&combine, left, right) {}
  static float_type combine(const c2_function<float_type>& left, const c2_function<float_type>& right, float_type x,
                            float_type* yprime, float_type* yprime2);
};

// The x at which the target takes the value, searched from the previous
// result or from a hinting function's value.
template <typename float_type>
class c2_inverse_function_p : public c2_function<float_type> {
 public:
  explicit c2_inverse_function_p(const c2_function<float_type>& source);
  float_type value_with_derivatives(float_type x, float_type* yprime, float_type* yprime2) const override;
  virtual float_type get_start_hint(float_type x) const { return hinting_function.valid() ? hinting_function(x) : start_hint; }
  void set_start_hint(float_type hint) const { start_hint = hint; }
  void set_hinting_function(const c2_function<float_type>* hint) { hinting_function.set_function(hint); }

 private:
  mutable float_type start_hint;
  c2_const_ptr<float_type> func;
  c2_const_ptr<float_type> hinting_function;
};

// Forwards to a target that is set later.
template <typename float_type>
class c2_plugin_function_p : public c2_function<float_type> {
 public:
  c2_plugin_function_p() = default;
  explicit c2_plugin_function_p(c2_function<float_type>& f) { set_function(&f); }
  void set_function(c2_function<float_type>* f);
  void unset_function() { func.unset_function(); }
  bool valid() const { return func.valid(); }
  float_type value_with_derivatives(float_type x, float_type* yprime, float_type* yprime2) const override;
  void get_sampling_grid(float_type xmin, float_type xmax, std::vector<float_type>& out) const override;

 protected:
  c2_ptr<float_type> func;
};

// The same over a read-only target.
template <typename float_type>
class c2_const_plugin_function_p : public c2_plugin_function_p<float_type> {
 public:
  c2_const_plugin_function_p() = default;
  explicit c2_const_plugin_function_p(const c2_function<float_type>& f) { set_function(&f); }
  void set_function(const c2_function<float_type>* f) {
    c2_plugin_function_p<float_type>::set_function(const_cast<c2_function<float_type>*>(f));
  }
  const c2_function<float_type>& get() const { return this->func.get(); }
};

extern template class c2_function<double>;
extern template class c2_linear_p<double>;
extern template class c2_quadratic_p<double>;
extern template class c2_connector_function_p<double>;
extern template class c2_piecewise_function_p<double>;
extern template class c2_binary_function<double>;
extern template class c2_composed_function_p<double>;
extern template class c2_ratio_p<double>;
extern template class c2_product_p<double>;
extern template class c2_diff_p<double>;
extern template class c2_inverse_function_p<double>;
extern template class c2_plugin_function_p<double>;
