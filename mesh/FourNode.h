// Four-node linear tetrahedron: constant gradients, so every integral is a
// closed form in det J (six times the signed volume) and the det-scaled
// gradients of the four basis functions. Reference nodes: the origin and the
// unit points of xi, eta, zeta; x = P0 + xi (P1 - P0) + eta (P2 - P0) + zeta (P3 - P0).
#pragma once

#include <vector>

#include "mesh/ElementTableFrame.h"
#include "mesh/ShapeTerms.h"

class FourNode : public ThreeVectorMembers, public ElementTableFrame<FourNode, NodeTableRefs> {
 public:
  static constexpr int kNodes = 4;

  FourNode(const NodeTable& nodes, const ConnectivityTable& elements);

  double Jdet(int e) const;
  // Local derivative of N_i (i = 1..4) along direction k = 1..3; 0 outside.
  static double DNi(int i, int k);
  // Coordinate c of P_k - P0 (k, c = 1..3); 0 for k outside 1..3.
  double Jmat(int k, int c, int e) const;
  // Cofactor of Jacobian entry (r, s), r, s = 1..3.
  double Jinv(int r, int s, int e) const;

  double BasisFour(int e, int i) const;                        // ∫N_i = V / 4
  double BasisFour(int e, int i, int j) const;                 // ∫N_i N_j = V / 10, V / 20
  double DbasisFour(int e, int a, int b, int k) const;         // ∫N_a ∂N_b/∂x_k
  double DbasisFour(int e, int a, int b, int k, int l) const;  // ∫∂N_a/∂x_k ∂N_b/∂x_l

  // Coefficients of the linear basis of local node c = 0..3 in physical
  // coordinates: N_c = (A + B x + C y + D z) / det J.
  double AFunc(int e, int c) const;
  double BFunc(int e, int c) const;
  double CFunc(int e, int c) const;
  double DFunc(int e, int c) const;
  double VolFunc(int e) const;  // |det J| / 6

  int NodeCount() const { return kNodes; }
  int ElementCount() const { return static_cast<int>(jacobianDets.size()); }
  void RowTerms(int e, int a, const ElementRowTerms& out) const;

  std::vector<double> jacobianDets;     // [e]
  std::vector<double> scaledGradients;  // [e][n][k], flat
  std::vector<double> inverseSixDets;   // [e] 1 / |6 det J|, 0 for a flat element
  // [e][n][k]: ∫N_a ∂N_n/∂x_k, the same for every a (|det J| weighted).
  std::vector<double> gradientIntegrals;

 private:
  friend class ElementTableFrame<FourNode, NodeTableRefs>;
  void Resize(std::size_t count);
  void BuildElement(std::size_t e);
};
