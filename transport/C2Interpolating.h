// Function objects built from tables: a cubic spline through (x, y) pairs,
// laid in linear or logarithmic coordinates so that power laws and
// exponentials interpolate smoothly. Values and derivatives come back in the
// table's own coordinates.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "transport/C2Function.h"

// A coordinate map with its first and second derivative and its inverse.
template <typename float_type>
class c2_transformation {
 public:
  using Map = float_type (*)(float_type);
  virtual ~c2_transformation() = default;
  virtual float_type fIn(float_type x) const { return fTransform(x); }
  virtual float_type fInPrime(float_type x) const { return fTransformPrime(x); }
  virtual float_type fInDPrime(float_type x) const { return fTransformDPrime(x); }
  virtual float_type fOut(float_type x) const { return fInverse(x); }

  const bool fIsNonlinear;
  const bool fHasStaticTransforms;  // the maps may be called through the pointers directly
  const Map fTransform, fTransformPrime, fTransformDPrime, fInverse;

  static float_type ident(float_type x) { return x; }
  static float_type one(float_type) { return 1; }
  static float_type zero(float_type) { return 0; }
  static float_type recip(float_type x) { return 1 / x; }
  static float_type recip_prime(float_type x) { return -1 / (x * x); }

 protected:
  c2_transformation(bool nonlinear, Map in, Map inPrime, Map inDPrime, Map out)
      : fIsNonlinear(nonlinear),
        fHasStaticTransforms(true),
        fTransform(in),
        fTransformPrime(inPrime),
        fTransformDPrime(inDPrime),
        fInverse(out) {}
};

template <typename float_type>
class c2_transformation_linear : public c2_transformation<float_type> {
 public:
  using B = c2_transformation<float_type>;
  c2_transformation_linear() : B(false, &B::ident, &B::one, &B::zero, &B::ident) {}
};

template <typename float_type>
class c2_transformation_log : public c2_transformation<float_type> {
 public:
  using B = c2_transformation<float_type>;
  c2_transformation_log() : B(true, &Log, &B::recip, &B::recip_prime, &Exp) {}

 private:
  static float_type Log(float_type x) { return std::log(x); }
  static float_type Exp(float_type x) { return std::exp(x); }
};

// The pair of maps of an interpolation: x and y.
template <typename float_type>
class c2_function_transformation {
 public:
  c2_function_transformation(bool identity, std::unique_ptr<c2_transformation<float_type>> x,
                             std::unique_ptr<c2_transformation<float_type>> y)
      : isIdentity(identity), X(std::move(x)), Y(std::move(y)) {}
  virtual ~c2_function_transformation() = default;
  // The raw value at raw x of transformed value Y and its derivatives yp, ypp;
  // the raw derivatives through the pointers that are not null.
  virtual float_type evaluate(float_type xraw, float_type y, float_type yp0, float_type ypp0, float_type* yprime,
                              float_type* yprime2) const;

  const bool isIdentity;
  const std::unique_ptr<c2_transformation<float_type>> X, Y;
};

template <typename float_type>
class c2_lin_lin_function_transformation : public c2_function_transformation<float_type> {
 public:
  c2_lin_lin_function_transformation()
      : c2_function_transformation<float_type>(true, std::make_unique<c2_transformation_linear<float_type>>(),
                                               std::make_unique<c2_transformation_linear<float_type>>()) {}
};

template <typename float_type>
class c2_lin_log_function_transformation : public c2_function_transformation<float_type> {
 public:
  c2_lin_log_function_transformation()
      : c2_function_transformation<float_type>(false, std::make_unique<c2_transformation_linear<float_type>>(),
                                               std::make_unique<c2_transformation_log<float_type>>()) {}
};

template <typename float_type>
class c2_log_log_function_transformation : public c2_function_transformation<float_type> {
 public:
  c2_log_log_function_transformation()
      : c2_function_transformation<float_type>(false, std::make_unique<c2_transformation_log<float_type>>(),
                                               std::make_unique<c2_transformation_log<float_type>>()) {}
};

// A cubic spline through tabulated points, natural at the upper end.
template <typename float_type>
class interpolating_function_p : public c2_function<float_type> {
 public:
  interpolating_function_p() : interpolating_function_p(std::make_unique<c2_lin_lin_function_transformation<float_type>>()) {}
  // Fills the function from equal-length lists and returns it: natural at the
  // lower end, or with dy/dx = lower_slope at the first point.
  interpolating_function_p& load(const std::vector<float_type>& x, const std::vector<float_type>& f,
                                 bool lowerSlopeNatural, float_type lowerSlope);
  float_type value_with_derivatives(float_type x, float_type* yprime, float_type* yprime2) const override;
  // A new, empty function of the same kind.
  virtual interpolating_function_p* clone() const { return new interpolating_function_p; }

 protected:
  explicit interpolating_function_p(std::unique_ptr<c2_function_transformation<float_type>> transform)
      : fTransform(std::move(transform)) {}
  void spline(bool lowerSlopeNatural, float_type lowerSlope, bool upperSlopeNatural, float_type upperSlope);

  std::unique_ptr<c2_function_transformation<float_type>> fTransform;
  std::vector<float_type> Xraw, X, F, y2;
  bool xInverted = false;
  mutable std::size_t lastKLow = 0;
};

template <typename float_type>
class lin_log_interpolating_function_p : public interpolating_function_p<float_type> {
 public:
  lin_log_interpolating_function_p()
      : interpolating_function_p<float_type>(std::make_unique<c2_lin_log_function_transformation<float_type>>()) {}
  interpolating_function_p<float_type>* clone() const override { return new lin_log_interpolating_function_p; }
};

template <typename float_type>
class log_log_interpolating_function_p : public interpolating_function_p<float_type> {
 public:
  log_log_interpolating_function_p()
      : interpolating_function_p<float_type>(std::make_unique<c2_log_log_function_transformation<float_type>>()) {}
  interpolating_function_p<float_type>* clone() const override { return new log_log_interpolating_function_p; }
};

extern template class c2_function_transformation<double>;
extern template class interpolating_function_p<double>;
