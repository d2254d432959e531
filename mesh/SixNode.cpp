#include "mesh/SixNode.h"

#include <cmath>

#include "mesh/LargeTables.h"

namespace {

double Cofactor(const std::array<std::array<double, 4>, 3>& J, int c, int d) {
  const int P = c % 3, Q = (c + 1) % 3, h = d % 3 + 1, h1 = (d + 1) % 3 + 1;
  return J[Q][h1] * J[P][h] - J[P][h1] * J[Q][h];
}

double LongestColumn(const std::array<std::array<double, 4>, 3>& J) {
  double longest = 0.0;
  for (int d = 1; d <= 3; ++d) longest = std::fmax(longest, J[0][d] * J[0][d] + J[1][d] * J[1][d] + J[2][d] * J[2][d]);
  return longest;
}

double Determinant(const std::array<std::array<double, 4>, 3>& J) {
  return J[0][1] * (J[1][2] * J[2][3] - J[1][3] * J[2][2]) - J[1][1] * (J[0][2] * J[2][3] - J[0][3] * J[2][2]) +
         J[2][1] * (J[0][2] * J[1][3] - J[0][3] * J[1][2]);
}

}  // namespace

SixNode::SixNode(const NodeTable& nodes, const ConnectivityTable& connectivity)
    : ElementTableFrame(nodes, connectivity) {
  Build();
}

double SixNode::Ni(int k, double xi, double eta, double zeta) {
  const double l = 1.0 - xi - eta;
  switch (k) {
    case 1: return l * (1.0 - zeta) / 2.0;
    case 2: return xi * (1.0 - zeta) / 2.0;
    case 3: return eta * (1.0 - zeta) / 2.0;
    case 4: return l * (1.0 + zeta) / 2.0;
    case 5: return xi * (1.0 + zeta) / 2.0;
    case 6: return eta * (1.0 + zeta) / 2.0;
    default: return 0.0;
  }
}

double SixNode::DNi(int k, int d, double xi, double eta, double zeta) {
  if (d < 1 || d > 3 || k < 1 || k > 6) return 0.0;
  const bool top = k > 3;
  const double along = top ? (1.0 + zeta) / 2.0 : (1.0 - zeta) / 2.0;  // the zeta factor
  const double side = top ? 0.5 : -0.5;                                // its zeta derivative
  switch ((k - 1) % 3) {
    case 0:  // 1 - xi - eta
      return d == 3 ? side * (1.0 - xi - eta) : -along;
    case 1:  // xi
      return d == 1 ? along : d == 3 ? side * xi : 0.0;
    default:  // eta
      return d == 2 ? along : d == 3 ? side * eta : 0.0;
  }
}

SixNode::Jacobian SixNode::JacobianAt(double xi, double eta, double zeta, int e) const {
  const std::vector<int>& row = (*elements)[static_cast<std::size_t>(e)];
  Jacobian J{};
  for (int d = 1; d <= 3; ++d)
    for (int k = 1; k <= 6; ++k) {
      const double dn = DNi(k, d, xi, eta, zeta);
      const auto& x = (*nodeCoords)[static_cast<std::size_t>(row[k - 1])];
      for (int c = 0; c < 3; ++c) J[c][d] += dn * x[c];
    }
  return J;
}

double SixNode::Jmat(int d, int c, double xi, double eta, double zeta, int e) const {
  if (d < 1 || d > 3 || c < 1 || c > 3) return 0.0;
  return JacobianAt(xi, eta, zeta, e)[c - 1][d];
}

double SixNode::Jdet(double xi, double eta, double zeta, int e) const {
  return Determinant(JacobianAt(xi, eta, zeta, e));
}

double SixNode::Jinv(int c, int d, double xi, double eta, double zeta, int e) const {
  return Cofactor(JacobianAt(xi, eta, zeta, e), c, d);
}

void SixNode::Resize(std::size_t count) {
  large_tables::Resize(jacobianDets, count * kPoints);
  large_tables::Resize(pointWeights, count * kPoints * 3);
  large_tables::Resize(gradDet, count * kPoints * kNodes * 3);
  large_tables::Resize(basisIntegrals, count * kNodes);
  large_tables::Resize(shapeValues, count * kPoints * kNodes);
}

namespace {

// Basis values and local derivatives at the six Gauss points, the same for
// every element.
struct PointTables {
  double N[6][6];
  double dN[6][6][4];  // directions 1..3
  PointTables() {
    for (int g = 0; g < 6; ++g)
      for (int n = 0; n < 6; ++n) {
        const double xi = SixNode::gaussXi[g], eta = SixNode::gaussEta[g], zeta = SixNode::gaussZeta[g];
        N[g][n] = SixNode::Ni(n + 1, xi, eta, zeta);
        for (int d = 0; d <= 3; ++d) dN[g][n][d] = SixNode::DNi(n + 1, d, xi, eta, zeta);
      }
  }
};

}  // namespace

// One Jacobian per point; every cofactor is taken from it.
void SixNode::BuildElement(std::size_t e) {
  static const PointTables T;
  const std::vector<int>& row = (*elements)[e];
  std::array<double, 3> x[6];
  for (int k = 0; k < 6; ++k) x[k] = (*nodeCoords)[static_cast<std::size_t>(row[k])];
  bool flat = false;
  for (int g = 0; g < kPoints; ++g) {
    Jacobian J{};
    for (int d = 1; d <= 3; ++d)
      for (int k = 0; k < 6; ++k)
        for (int c = 0; c < 3; ++c) J[c][d] += T.dN[g][k][d] * x[k][c];
    double C[3][4];
    for (int i = 0; i < 3; ++i)
      for (int d = 1; d <= 3; ++d) C[i][d] = Cofactor(J, i + 1, d);
    const double det = shape_detail::SoundDet(Determinant(J), LongestColumn(J));
    jacobianDets[e * kPoints + g] = det;
    shape_detail::PointWeights(gaussWeights[g], det, &pointWeights[(e * kPoints + g) * 3]);
    flat = flat || shape_detail::InverseAbsOrZero(det) == 0.0;
    double* gd = &gradDet[(e * kPoints + g) * kNodes * 3];
    for (int a = 0; a < kNodes; ++a) {
      for (int i = 0; i < 3; ++i) {
        double sum = 0.0;
        for (int d = 1; d <= 3; ++d) sum += C[i][d] * T.dN[g][a][d];
        gd[a * 3 + i] = sum;
      }
      shapeValues[(e * kPoints + g) * kNodes + a] = T.N[g][a];
    }
  }
  for (int n = 0; n < kNodes; ++n) {
    double sum = 0.0;
    for (int g = 0; g < kPoints; ++g)
      sum += shapeValues[(e * kPoints + g) * kNodes + n] * gaussWeights[g] * std::fabs(jacobianDets[e * kPoints + g]);
    basisIntegrals[e * kNodes + n] = sum;
  }
  if (flat) shape_detail::ReportIllDefined(static_cast<int>(e));
}

double SixNode::BasisSix(int e, int n) const { return basisIntegrals[static_cast<std::size_t>(e) * kNodes + n]; }

shape_detail::GaussTerms<SixNode::kNodes, SixNode::kPoints> SixNode::Terms(int e) const {
  const std::size_t p0 = static_cast<std::size_t>(e) * kPoints;
  return {&pointWeights[p0 * 3], &shapeValues[p0 * kNodes], &gradDet[p0 * kNodes * 3]};
}

double SixNode::BasisSix(int e, int n, int m) const { return Terms(e).Mass(n, m); }
double SixNode::DbasisSix(int e, int n, int a, int i) const { return Terms(e).BasisGrad(n, a, i); }
double SixNode::DbasisSix(int e, int a, int b, int i, int j) const { return Terms(e).GradGrad(a, b, i, j); }

double SixNode::VolumeSix(int e) const {
  const std::size_t p0 = static_cast<std::size_t>(e) * kPoints;
  double sum = 0.0;
  for (int g = 0; g < kPoints; ++g) sum += std::fabs(jacobianDets[p0 + g]) * gaussWeights[g];
  return sum;
}

void SixNode::RowTerms(int e, int a, const ElementRowTerms& out) const {
  Terms(e).Row(a, basisIntegrals[static_cast<std::size_t>(e) * kNodes + a], out);
}
