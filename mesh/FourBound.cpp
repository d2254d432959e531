#include "mesh/FourBound.h"

#include <cmath>

FourBound::FourBound(const NodeTable& nodes, const ConnectivityTable& quadrilaterals)
    : gaussPoints{-0.5773502691896258, 0.5773502691896258}, nodeTable(&nodes), elementTable(&quadrilaterals) {
  Build();
}

void FourBound::Build() {
  const std::size_t count = elementTable->size();
  jacobianDets.resize(count);
  for (std::size_t e = 0; e < count; ++e) {
    jacobianDets[e].resize(4);
    for (int g = 0; g < 4; ++g) jacobianDets[e][static_cast<std::size_t>(g)] = Jdet(Xi(g), Eta(g), static_cast<int>(e));
  }
  gaussBasis.resize(count);
  for (std::size_t e = 0; e < count; ++e) {
    gaussBasis[e].assign(4, std::vector<double>(4));
    for (int g = 0; g < 4; ++g)
      for (int n = 0; n < 4; ++n) gaussBasis[e][static_cast<std::size_t>(g)][static_cast<std::size_t>(n)] = Ni(n + 1, Xi(g), Eta(g));
  }
}

double FourBound::Ni(int i, double xi, double eta) const {
  switch (i) {
    case 1: return (1 - xi) * (1 - eta) * 0.25;
    case 2: return (1 + xi) * (1 - eta) * 0.25;
    case 3: return (1 + xi) * (1 + eta) * 0.25;
    case 4: return (1 - xi) * (1 + eta) * 0.25;
    default: return 0.0;
  }
}

double FourBound::DNi(int i, int k, double xi, double eta) const {
  static constexpr double kXiSign[4] = {-1, 1, 1, -1};   // sign of xi in N(i)
  static constexpr double kEtaSign[4] = {-1, -1, 1, 1};  // sign of eta in N(i)
  if (i < 1 || i > 4) return 0.0;
  const double sx = kXiSign[i - 1], se = kEtaSign[i - 1];
  if (k == 1) return sx * (1 + se * eta) * 0.25;
  if (k == 2) return se * (1 + sx * xi) * 0.25;
  return 0.0;
}

double FourBound::Jmat(int k, int c, double xi, double eta, int e) const {
  if (k != 1 && k != 2) return 0.0;
  const std::vector<int>& quad = (*elementTable)[static_cast<std::size_t>(e)];
  double sum = 0.0;
  for (int n = 0; n < 4; ++n)
    sum += DNi(n + 1, k, xi, eta) * (*nodeTable)[static_cast<std::size_t>(quad[static_cast<std::size_t>(n)])]
                                                [static_cast<std::size_t>(c - 1)];
  return sum;
}

double FourBound::Jdet(double xi, double eta, int e) const {
  double a[3], b[3];
  for (int c = 0; c < 3; ++c) {
    a[c] = Jmat(1, c + 1, xi, eta, e);
    b[c] = Jmat(2, c + 1, xi, eta, e);
  }
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

double FourBound::BasisBFour(int e, int i, int j) const {
  const auto& basis = gaussBasis[static_cast<std::size_t>(e)];
  const auto& dets = jacobianDets[static_cast<std::size_t>(e)];
  double sum = 0.0;
  for (std::size_t g = 0; g < 4; ++g)
    sum += basis[g][static_cast<std::size_t>(i)] * basis[g][static_cast<std::size_t>(j)] * std::fabs(dets[g]);
  return sum;
}
