// Four-node bilinear boundary quadrilateral: Jacobians and basis values at
// the 2 x 2 Gauss points, and the mass-type integrals.
#pragma once

#include <vector>

#include "mesh/ShapeTerms.h"

class FourBound {
 public:
  FourBound(const NodeTable& nodes, const ConnectivityTable& quadrilaterals);

  void Build();
  // Shape function i (1-4) at (xi, eta); 0 for another i.
  double Ni(int i, double xi, double eta) const;
  // Its derivative along xi (k = 1) or eta (k = 2); 0 for another k.
  double DNi(int i, int k, double xi, double eta) const;
  // d x_c / d local direction k (c = 1, 2, 3 for x, y, z) on element e.
  double Jmat(int k, int c, double xi, double eta, int e) const;
  // Surface Jacobian |dx/dxi x dx/deta|: the area scale of the face in any
  // orientation in space.
  double Jdet(double xi, double eta, int e) const;
  // ∫N_(i+1) N_(j+1) dA over element e.
  double BasisBFour(int e, int i, int j) const;

  std::vector<std::vector<std::vector<double>>> gaussBasis;  // [e][g][n]
  std::vector<std::vector<double>> jacobianDets;             // [e][g]
  std::vector<double> gaussPoints;                           // both weights 1
  const NodeTable* nodeTable;
  const ConnectivityTable* elementTable;

 private:
  double Xi(int g) const { return gaussPoints[static_cast<std::size_t>(g / 2)]; }
  double Eta(int g) const { return gaussPoints[static_cast<std::size_t>(g % 2)]; }
};
