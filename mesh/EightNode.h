// Eight-node hexahedron: 2 x 2 x 2 Gauss rule on the trilinear reference cube.
// Per element and Gauss point g (xi, eta, zeta from p[g/4], p[g/2%2], p[g%2])
// the tables keep det J, det J times the physical basis gradients and the
// basis values, so that every integral is a sum of eight stored terms.
#pragma once

#include <array>
#include <vector>

#include "mesh/ElementTableFrame.h"
#include "mesh/GaussTerms.h"

class EightNode : public ElementTableFrame<EightNode, NodeTableRefs> {
 public:
  static constexpr int kNodes = 8;
  static constexpr int kPoints = 8;

  EightNode(const NodeTable& nodes, const ConnectivityTable& elements);

  // Shape functions of local nodes i = 1..8 and their derivatives along local
  // direction k = 1..3; 0 outside those ranges.
  static double Ni(int i, double xi, double eta, double zeta);
  static double DNi(int i, int k, double xi, double eta, double zeta);
  // d x_c / d xi_k (k, c = 1..3) at a point of element e; 0 for k outside 1..3.
  double Jmat(int k, int c, double xi, double eta, double zeta, int e) const;
  // Cofactor of Jacobian entry (r, s), r, s = 1..3: d xi_s / d x_r = Jinv / det J.
  double Jinv(int r, int s, double xi, double eta, double zeta, int e) const;
  double Jdet(double xi, double eta, double zeta, int e) const;

  double BasisEight(int e, int i) const;                          // ∫N_i
  double BasisEight(int e, int i, int j) const;                   // ∫N_i N_j
  double DbasisEight(int e, int a, int b, int k) const;           // ∫N_a ∂N_b/∂x_k
  double DbasisEight(int e, int a, int b, int k, int l) const;    // ∫∂N_a/∂x_k ∂N_b/∂x_l

  int NodeCount() const { return kNodes; }
  int ElementCount() const { return static_cast<int>(jacobianDets.size() / kPoints); }
  void RowTerms(int e, int a, const ElementRowTerms& out) const;

  // Tables, flat in the index order [e][g][n][k], [e][g][n], [e][n], [e][g].
  std::vector<double> scaledGradients;
  std::vector<double> gaussBasis;
  std::vector<double> basisIntegrals;
  std::vector<double> jacobianDets;
  std::vector<double> pointWeights;  // [e][g][3]: |det J|, sign(det J), 1 / |det J|; 0 where flat
  std::vector<double> gaussPoints{-0.5773502691896258, 0.5773502691896258};

 private:
  friend class ElementTableFrame<EightNode, NodeTableRefs>;
  using Jacobian = std::array<std::array<double, 3>, 3>;  // [coordinate][direction]
  shape_detail::GaussTerms<kNodes, kPoints> Terms(int e) const;
  Jacobian JacobianAt(double xi, double eta, double zeta, int e) const;
  void Resize(std::size_t count);
  void BuildElement(std::size_t e);
};
