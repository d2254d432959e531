#include "mesh/FourNode.h"

#include <cmath>

#include "mesh/LargeTables.h"

namespace {

using Point = std::array<double, 3>;

Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

double LongestEdge(const Point (&col)[3]) {
  double longest = 0.0;
  for (const Point& c : col) longest = std::fmax(longest, c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  return longest;
}

}  // namespace

FourNode::FourNode(const NodeTable& nodes, const ConnectivityTable& elements) : ElementTableFrame(nodes, elements) {
  Build();
}

double FourNode::DNi(int i, int k) {
  if (k < 1 || k > 3) return 0.0;
  if (i == 1) return -1.0;
  return i == k + 1 ? 1.0 : 0.0;
}

double FourNode::Jmat(int k, int c, int e) const {
  double sum = 0.0;
  for (int n = 0; n < 4; ++n) sum += DNi(n + 1, k) * Node(e, n)[c - 1];
  return sum;
}

double FourNode::Jinv(int r, int s, int e) const {
  // J[R][S] with R a coordinate and S a direction, each 0-based.
  auto J = [&](int R, int S) { return Jmat(S + 1, R + 1, e); };
  const int R = r % 3, R1 = (r + 1) % 3, S = s % 3, S1 = (s + 1) % 3;
  return J(R, S) * J(R1, S1) - J(R1, S) * J(R, S1);
}

double FourNode::Jdet(int e) const {
  const Point& p0 = Node(e, 0);
  const Point d1 = Sub(Node(e, 1), p0), d2 = Sub(Node(e, 2), p0), d3 = Sub(Node(e, 3), p0);
  return d1[0] * (d2[1] * d3[2] - d3[1] * d2[2]) - d2[0] * (d1[1] * d3[2] - d3[1] * d1[2]) +
         d3[0] * (d1[1] * d2[2] - d2[1] * d1[2]);
}

void FourNode::Resize(std::size_t count) {
  large_tables::Resize(jacobianDets, count);
  large_tables::Resize(scaledGradients, count * kNodes * 3);
  large_tables::Resize(inverseSixDets, count);
  large_tables::Resize(gradientIntegrals, count * kNodes * 3);
}

// The columns of J are the edge vectors from P0 (what Jmat sums to); the
// cofactors are taken from them directly.
void FourNode::BuildElement(std::size_t e) {
  const int ei = static_cast<int>(e);
  const Point& p0 = Node(ei, 0);
  const Point col[3] = {Sub(Node(ei, 1), p0), Sub(Node(ei, 2), p0), Sub(Node(ei, 3), p0)};
  const double det = shape_detail::SoundDet(Jdet(ei), LongestEdge(col));
  jacobianDets[e] = det;
  inverseSixDets[e] = shape_detail::InverseAbsOrZero(det * 6.0);
  if (shape_detail::InverseAbsOrZero(det) == 0.0) shape_detail::ReportIllDefined(ei);
  auto J = [&](int R, int S) { return col[S][R]; };
  double* sg = &scaledGradients[e * kNodes * 3];
  for (int k = 0; k < 3; ++k) {
    double C[3];
    for (int s = 1; s <= 3; ++s) {
      const int R = (k + 1) % 3, R1 = (k + 2) % 3, S = s % 3, S1 = (s + 1) % 3;
      C[s - 1] = J(R, S) * J(R1, S1) - J(R1, S) * J(R, S1);
    }
    sg[0 * 3 + k] = 0.0 - C[0] - C[1] - C[2];
    sg[1 * 3 + k] = C[0];
    sg[2 * 3 + k] = C[1];
    sg[3 * 3 + k] = C[2];
  }
  const double o = shape_detail::Orientation(det);
  for (int m = 0; m < kNodes * 3; ++m) gradientIntegrals[e * kNodes * 3 + m] = o * sg[m] / 24.0;
}

double FourNode::BasisFour(int e, int) const { return std::fabs(jacobianDets[static_cast<std::size_t>(e)]) / 24.0; }

double FourNode::BasisFour(int e, int i, int j) const {
  return std::fabs(jacobianDets[static_cast<std::size_t>(e)]) / (i == j ? 60.0 : 120.0);
}

double FourNode::DbasisFour(int e, int, int b, int k) const {
  return gradientIntegrals[static_cast<std::size_t>(e) * kNodes * 3 + b * 3 + k];
}

double FourNode::DbasisFour(int e, int a, int b, int k, int l) const {
  const double* sg = &scaledGradients[static_cast<std::size_t>(e) * kNodes * 3];
  return sg[a * 3 + k] * inverseSixDets[static_cast<std::size_t>(e)] * sg[b * 3 + l];
}

void FourNode::RowTerms(int e, int a, const ElementRowTerms& out) const {
  const double det = jacobianDets[static_cast<std::size_t>(e)];
  const double* sg = &scaledGradients[static_cast<std::size_t>(e) * kNodes * 3];
  const double* gi = &gradientIntegrals[static_cast<std::size_t>(e) * kNodes * 3];
  const double absDet = std::fabs(det), diagonal = absDet / 60.0, offDiagonal = absDet / 120.0;
  const double r = inverseSixDets[static_cast<std::size_t>(e)];
  const double u[3] = {sg[a * 3] * r, sg[a * 3 + 1] * r, sg[a * 3 + 2] * r};
  *out.basis = absDet / 24.0;
  for (int k = 0; k < kNodes; ++k) {
    out.mass[k] = k == a ? diagonal : offDiagonal;
    for (int d = 0; d < 3; ++d) out.grad[d][k] = gi[k * 3 + d];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out.gradGrad[k][i * 3 + j] = u[i] * sg[k * 3 + j];
  }
}

double FourNode::AFunc(int e, int c) const {
  const Point &P = Node(e, (c + 1) % 4), &Q = Node(e, (c + 2) % 4), &R = Node(e, (c + 3) % 4);
  const double det = P[0] * (Q[1] * R[2] - Q[2] * R[1]) - P[1] * (Q[0] * R[2] - Q[2] * R[0]) +
                     P[2] * (Q[0] * R[1] - Q[1] * R[0]);
  return std::pow(-1.0, c) * det;
}

double FourNode::BFunc(int e, int c) const {
  const Point &P = Node(e, (c + 1) % 4), &Q = Node(e, (c + 2) % 4), &R = Node(e, (c + 3) % 4);
  return std::pow(-1.0, c + 1) * (Q[1] * R[2] - Q[2] * R[1] + (Q[2] - R[2]) * P[1] - (Q[1] - R[1]) * P[2]);
}

double FourNode::CFunc(int e, int c) const {
  const Point &P = Node(e, (c + 1) % 4), &Q = Node(e, (c + 2) % 4), &R = Node(e, (c + 3) % 4);
  return std::pow(-1.0, (c + 1) % 4 + 1) * ((Q[2] - R[2]) * P[0] + (R[0] - Q[0]) * P[2] - (R[0] * Q[2] - Q[0] * R[2]));
}

double FourNode::DFunc(int e, int c) const {
  const Point &P = Node(e, (c + 1) % 4), &Q = Node(e, (c + 2) % 4), &R = Node(e, (c + 3) % 4);
  return std::pow(-1.0, (c + 2) % 4 + 1) * (Q[0] * R[1] - Q[1] * R[0] - (R[1] - Q[1]) * P[0] + (R[0] - Q[0]) * P[1]);
}

double FourNode::VolFunc(int e) const {
  auto v = [&](int position) {
    const Point& p = Node(e, position);
    return std::vector<double>{p[0], p[1], p[2]};
  };
  const std::vector<double> p3 = v(3);
  return std::fabs(VecDot(VecSub(v(0), p3), CrossVec(VecSub(v(1), p3), VecSub(v(2), p3)))) / 6.0;
}
