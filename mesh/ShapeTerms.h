// What the volume shape classes share: the tables they are built over, the
// caller-owned storage they write one element's integrals into, and the
// interface through which the basis-term filler reaches all four kinds.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <memory>
#include <numeric>
#include <vector>

// Node coordinates by 0-based node number, and element rows (node numbers,
// further entries such as the body index ignored).
using NodeTable = std::vector<std::array<double, 3>>;
using ConnectivityTable = std::vector<std::vector<int>>;

// Row a of one element's integrals (a = the local node of the row), for every
// local node k of the element: ∫N_a, ∫N_a N_k, ∫N_a ∂N_k/∂x_d and the 3 x 3
// block ∫∂N_a/∂x_i ∂N_k/∂x_j stored [i * 3 + j]. All weighted by |det J|, so
// they do not depend on the element's node order.
struct ElementRowTerms {
  double* basis;                    // one value
  double* mass;                     // [k]
  std::array<double*, 3> grad;      // [d][k]
  std::array<double, 9>* gradGrad;  // [k]
};

// The full n x n blocks of one element: rows a = 0 .. n-1 one after another
// (basis [a], mass and grad [a * n + k], gradGrad [a * n + k]).
struct ElementBlockTerms {
  double* basis;
  double* mass;
  std::array<double*, 3> grad;
  std::array<double, 9>* gradGrad;
};

template <class S>
concept VolumeShape = requires(const S& s, int e, int a, const ElementRowTerms& row) {
  { S::kNodes } -> std::convertible_to<int>;
  { s.NodeCount() } -> std::same_as<int>;
  { s.ElementCount() } -> std::same_as<int>;
  s.RowTerms(e, a, row);
};

// One element's full blocks, row by row: the same values as RowTerms.
template <VolumeShape S>
void ElementTerms(const S& shape, int e, const ElementBlockTerms& out) {
  constexpr int n = S::kNodes;
  for (int a = 0; a < n; ++a)
    shape.RowTerms(e, a,
                   ElementRowTerms{out.basis + a, out.mass + a * n,
                                   {out.grad[0] + a * n, out.grad[1] + a * n, out.grad[2] + a * n},
                                   out.gradGrad + a * n});
}

// The shape object of one kind for a set-up over `elements`. A set-up over as
// many elements as the object holds (a mesh motion, a set-up again on the
// same mesh) rebuilds every element in the object's storage, which then is
// neither faulted in nor zeroed again; any other count gets a fresh object.
// The values are the same either way.
template <VolumeShape S>
void RenewShape(std::unique_ptr<S>& shape, const NodeTable& nodes, const ConnectivityTable& elements) {
  if (shape && static_cast<std::size_t>(shape->ElementCount()) == elements.size()) {
    std::vector<int> all(elements.size());
    std::iota(all.begin(), all.end(), 0);
    shape->Update(nodes, elements, all);
    return;
  }
  shape.reset();
  shape = std::make_unique<S>(nodes, elements);
}

namespace shape_detail {

// 1/|x|, or 0 where x is 0 or so small that the reciprocal is not finite: a
// quadrature point there adds nothing.
inline double InverseAbsOrZero(double x) {
  const double r = 1.0 / std::fabs(x);
  return std::isfinite(r) ? r : 0.0;
}

// det J as the tables keep it: 0 for a flat point, where |det J| is below
// 1e-12 of the cube of the Jacobian's longest column (squared length given):
// rounding leaves a flat element a tiny determinant of either sign, whose
// gradient products would swamp every sound element.
inline double SoundDet(double det, double longestSquared) {
  const double h = std::sqrt(longestSquared);
  return std::fabs(det) > 1e-12 * h * h * h ? det : 0.0;
}

// +1, -1, or 0 for a point that adds nothing.
inline double Orientation(double det) {
  if (InverseAbsOrZero(det) == 0.0) return 0.0;
  return det > 0.0 ? 1.0 : -1.0;
}

// The line on standard output for an element with a flat quadrature point.
void ReportIllDefined(int e);

// Heron's formula over the first three components; 0 where rounding pushes the
// radicand of a degenerate triangle below zero.
double HeronArea(const double* p0, const double* p1, const double* p2);

}  // namespace shape_detail

// The 3-vector members of the tetrahedron classes. The dot products always
// run over three components; the element-wise ones over the first vector.
struct ThreeVectorMembers {
  static double VecDot(const std::vector<double>& a, const std::vector<double>& b);
  static double Dot2(const std::vector<double>& a);
  static std::vector<double> VecAdd(const std::vector<double>& a, const std::vector<double>& b);
  static std::vector<double> VecSub(const std::vector<double>& a, const std::vector<double>& b);
  static std::vector<double> VecMult(const std::vector<double>& a, double s);
  static std::vector<double> CrossVec(const std::vector<double>& a, const std::vector<double>& b);
  // Determinant of the 3 x 3 matrix of the first three rows: M0 . (M1 x M2).
  static double Det(const std::vector<std::vector<double>>& M);
};
