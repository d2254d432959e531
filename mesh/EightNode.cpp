#include "mesh/EightNode.h"

#include <cmath>

#include "mesh/LargeTables.h"

namespace {

// Corner signs of local nodes 1..8.
constexpr int kSign[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                             {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

double Factor(int sign, double v) { return sign < 0 ? 1.0 - v : 1.0 + v; }

double Cofactor(const std::array<std::array<double, 3>, 3>& J, int r, int s) {
  const int R = r % 3, R1 = (r + 1) % 3, S = s % 3, S1 = (s + 1) % 3;
  return J[R][S] * J[R1][S1] - J[R][S1] * J[R1][S];
}

double LongestColumn(const std::array<std::array<double, 3>, 3>& J) {
  double longest = 0.0;
  for (int k = 0; k < 3; ++k) longest = std::fmax(longest, J[0][k] * J[0][k] + J[1][k] * J[1][k] + J[2][k] * J[2][k]);
  return longest;
}

double Determinant(const std::array<std::array<double, 3>, 3>& J) {
  return J[0][0] * (J[1][1] * J[2][2] - J[2][1] * J[1][2]) - J[1][0] * (J[2][2] * J[0][1] - J[2][1] * J[0][2]) +
         J[2][0] * (J[1][2] * J[0][1] - J[1][1] * J[0][2]);
}

}  // namespace

EightNode::EightNode(const NodeTable& nodes, const ConnectivityTable& elements) : ElementTableFrame(nodes, elements) {
  Build();
}

double EightNode::Ni(int i, double xi, double eta, double zeta) {
  if (i < 1 || i > 8) return 0.0;
  const int* s = kSign[i - 1];
  return Factor(s[0], xi) * Factor(s[1], eta) * Factor(s[2], zeta) * 0.125;
}

double EightNode::DNi(int i, int k, double xi, double eta, double zeta) {
  if (i < 1 || i > 8) return 0.0;
  const int* s = kSign[i - 1];
  switch (k) {
    case 1:
      return s[0] * Factor(s[1], eta) * Factor(s[2], zeta) * 0.125;
    case 2:
      return s[1] * Factor(s[0], xi) * Factor(s[2], zeta) * 0.125;
    case 3:
      return s[2] * Factor(s[0], xi) * Factor(s[1], eta) * 0.125;
    default:
      return 0.0;
  }
}

EightNode::Jacobian EightNode::JacobianAt(double xi, double eta, double zeta, int e) const {
  const std::vector<int>& nodes = (*elementTable)[static_cast<std::size_t>(e)];
  Jacobian J{};
  for (int k = 0; k < 3; ++k)
    for (int n = 0; n < 8; ++n) {
      const double d = DNi(n + 1, k + 1, xi, eta, zeta);
      const auto& x = (*nodeTable)[static_cast<std::size_t>(nodes[n])];
      for (int c = 0; c < 3; ++c) J[c][k] += d * x[c];
    }
  return J;
}

double EightNode::Jmat(int k, int c, double xi, double eta, double zeta, int e) const {
  if (k < 1 || k > 3) return 0.0;
  return JacobianAt(xi, eta, zeta, e)[c - 1][k - 1];
}

double EightNode::Jinv(int r, int s, double xi, double eta, double zeta, int e) const {
  return Cofactor(JacobianAt(xi, eta, zeta, e), r, s);
}

double EightNode::Jdet(double xi, double eta, double zeta, int e) const {
  return Determinant(JacobianAt(xi, eta, zeta, e));
}

void EightNode::Resize(std::size_t count) {
  large_tables::Resize(jacobianDets, count * kPoints);
  large_tables::Resize(pointWeights, count * kPoints * 3);
  large_tables::Resize(scaledGradients, count * kPoints * kNodes * 3);
  large_tables::Resize(basisIntegrals, count * kNodes);
  large_tables::Resize(gaussBasis, count * kPoints * kNodes);
}

namespace {

// Basis values and local derivatives at the eight Gauss points, the same for
// every element.
struct PointTables {
  double N[8][8];
  double dN[8][8][3];
  explicit PointTables(const std::vector<double>& p) {
    for (int g = 0; g < 8; ++g)
      for (int n = 0; n < 8; ++n) {
        const double xi = p[g / 4], eta = p[g / 2 % 2], zeta = p[g % 2];
        N[g][n] = EightNode::Ni(n + 1, xi, eta, zeta);
        for (int k = 0; k < 3; ++k) dN[g][n][k] = EightNode::DNi(n + 1, k + 1, xi, eta, zeta);
      }
  }
};

}  // namespace

// The Jacobian is summed once per point and every cofactor taken from it.
void EightNode::BuildElement(std::size_t e) {
  static const PointTables T(gaussPoints);
  const std::vector<int>& row = (*elementTable)[e];
  std::array<double, 3> x[8];
  for (int n = 0; n < 8; ++n) x[n] = (*nodeTable)[static_cast<std::size_t>(row[n])];
  bool flat = false;
  for (int g = 0; g < kPoints; ++g) {
    Jacobian J{};
    for (int k = 0; k < 3; ++k)
      for (int n = 0; n < 8; ++n)
        for (int c = 0; c < 3; ++c) J[c][k] += T.dN[g][n][k] * x[n][c];
    double C[3][3];
    for (int k = 0; k < 3; ++k)
      for (int s = 1; s <= 3; ++s) C[k][s - 1] = Cofactor(J, k + 1, s);
    const double det = shape_detail::SoundDet(Determinant(J), LongestColumn(J));
    jacobianDets[e * kPoints + g] = det;
    shape_detail::PointWeights(1.0, det, &pointWeights[(e * kPoints + g) * 3]);
    flat = flat || shape_detail::InverseAbsOrZero(det) == 0.0;
    double* sg = &scaledGradients[(e * kPoints + g) * kNodes * 3];
    for (int n = 0; n < kNodes; ++n) {
      for (int k = 0; k < 3; ++k) {
        double sum = 0.0;
        for (int s = 0; s < 3; ++s) sum += C[k][s] * T.dN[g][n][s];
        sg[n * 3 + k] = sum;
      }
      gaussBasis[(e * kPoints + g) * kNodes + n] = T.N[g][n];
    }
  }
  for (int n = 0; n < kNodes; ++n) {
    double sum = 0.0;
    for (int g = 0; g < kPoints; ++g)
      sum += std::fabs(jacobianDets[e * kPoints + g]) * gaussBasis[(e * kPoints + g) * kNodes + n];
    basisIntegrals[e * kNodes + n] = sum;
  }
  if (flat) shape_detail::ReportIllDefined(static_cast<int>(e));
}

double EightNode::BasisEight(int e, int i) const { return basisIntegrals[static_cast<std::size_t>(e) * kNodes + i]; }

// Both weights of the 2-point rule are 1.
shape_detail::GaussTerms<EightNode::kNodes, EightNode::kPoints> EightNode::Terms(int e) const {
  const std::size_t p0 = static_cast<std::size_t>(e) * kPoints;
  return {&pointWeights[p0 * 3], &gaussBasis[p0 * kNodes], &scaledGradients[p0 * kNodes * 3]};
}

double EightNode::BasisEight(int e, int i, int j) const { return Terms(e).Mass(i, j); }
double EightNode::DbasisEight(int e, int a, int b, int k) const { return Terms(e).BasisGrad(a, b, k); }
double EightNode::DbasisEight(int e, int a, int b, int k, int l) const { return Terms(e).GradGrad(a, b, k, l); }

void EightNode::RowTerms(int e, int a, const ElementRowTerms& out) const {
  Terms(e).Row(a, basisIntegrals[static_cast<std::size_t>(e) * kNodes + a], out);
}
