// Six-node linear wedge: the reference triangle (xi, eta >= 0, xi + eta <= 1)
// swept along zeta from -1 to +1; nodes 1-3 on zeta = -1, 4-6 above them.
// Six Gauss points (three in the triangle times two along zeta) with the
// nine-digit coordinates and weights of the original rule, whose weights sum
// to 1.000000002.
#pragma once

#include <array>
#include <vector>

#include "mesh/ElementTableFrame.h"
#include "mesh/GaussTerms.h"

class SixNode : public ElementTableFrame<SixNode, NodeCoordRefs> {
 public:
  static constexpr int kNodes = 6;
  static constexpr int kPoints = 6;

  SixNode(const NodeTable& nodes, const ConnectivityTable& elements);

  // Local node k = 1..6, direction d = 1..3, component c = 1..3; 0 outside.
  static double Ni(int k, double xi, double eta, double zeta);
  static double DNi(int k, int d, double xi, double eta, double zeta);
  // J[c - 1][d]: d x_(c-1) / d xi_d.
  double Jmat(int d, int c, double xi, double eta, double zeta, int e) const;
  double Jdet(double xi, double eta, double zeta, int e) const;
  // Cofactor of J[c - 1][d]: d xi_d / d x_(c-1) = Jinv / det J.
  double Jinv(int c, int d, double xi, double eta, double zeta, int e) const;

  double BasisSix(int e, int n) const;                        // ∫N_n
  double BasisSix(int e, int n, int m) const;                 // ∫N_n N_m
  double DbasisSix(int e, int n, int a, int i) const;         // ∫N_n ∂N_a/∂x_i
  double DbasisSix(int e, int a, int b, int i, int j) const;  // ∫∂N_a/∂x_i ∂N_b/∂x_j
  double VolumeSix(int e) const;                              // volume under the rule

  int NodeCount() const { return kNodes; }
  int ElementCount() const { return static_cast<int>(jacobianDets.size() / kPoints); }
  void RowTerms(int e, int a, const ElementRowTerms& out) const;

  // Flat, in the index order [e][g][a][i], [e][g][n], [e][n], [e][g].
  std::vector<double> gradDet;
  std::vector<double> shapeValues;
  std::vector<double> basisIntegrals;
  std::vector<double> jacobianDets;
  std::vector<double> pointWeights;  // [e][g][3]: w |det J|, w sign(det J), w / |det J|; 0 where flat
  static constexpr std::array<double, 6> gaussXi{0.166666667, 0.666666667, 0.166666667,
                                                 0.166666667, 0.666666667, 0.166666667};
  static constexpr std::array<double, 6> gaussEta{0.166666667, 0.166666667, 0.666666667,
                                                  0.166666667, 0.166666667, 0.666666667};
  static constexpr std::array<double, 6> gaussZeta{-0.5773502691896258, -0.5773502691896258, -0.5773502691896258,
                                                   0.5773502691896258,  0.5773502691896258,  0.5773502691896258};
  static constexpr std::array<double, 6> gaussWeights{0.166666667, 0.166666667, 0.166666667,
                                                      0.166666667, 0.166666667, 0.166666667};

 private:
  friend class ElementTableFrame<SixNode, NodeCoordRefs>;
  // [component][direction], directions 1..3 in columns 1..3 (column 0 unused).
  using Jacobian = std::array<std::array<double, 4>, 3>;
  shape_detail::GaussTerms<kNodes, kPoints> Terms(int e) const;
  Jacobian JacobianAt(double xi, double eta, double zeta, int e) const;
  void Resize(std::size_t count);
  void BuildElement(std::size_t e);
};
