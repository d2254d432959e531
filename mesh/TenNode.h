// Ten-node quadratic tetrahedron, treated as straight-sided: only the four
// vertices (positions 0-3 of a row) enter; the mid-edge nodes 4-9 lie on the
// edges 0-1, 1-2, 0-2, 0-3, 1-3, 2-3. Integrals are exact, from the closed
// form for monomials of barycentric coordinates over the reference
// tetrahedron; per element only the volume and the scaled vertex gradients
// are kept.
#pragma once

#include <array>
#include <vector>

#include "mesh/ElementTableFrame.h"
#include "mesh/ShapeTerms.h"

class TenNode : public ThreeVectorMembers, public ElementTableFrame<TenNode, NodeCoordRefs> {
 public:
  static constexpr int kNodes = 10;
  // A polynomial in the barycentric coordinates: coefficients and exponents of
  // lambda0..lambda3 per term.
  using Exponents = std::vector<std::array<int, 4>>;
  using Coefficients = std::vector<double>;

  TenNode(const NodeTable& nodes, const ConnectivityTable& elements);

  // The reference integrals, then the frame's build of every row.
  void Build();

  // a! b! c! d! / (a + b + c + d + 3)!: ∫ lambda0^a lambda1^b lambda2^c lambda3^d over the reference.
  static double IntegrateTetr(int a, int b, int c, int d);
  // ∫ P Q over the reference tetrahedron.
  static double IntegrateTetr(const Exponents& pExp, const Exponents& qExp, const Coefficients& pCoef,
                              const Coefficients& qCoef);

  double VolFunc(int e) const;  // |(P0 - P3) . ((P1 - P3) x (P2 - P3))| / 6
  // Coefficients of the barycentric function of vertex k: B, C, D are 6 V_s
  // times its gradient (V_s the signed volume), A the triple product of the
  // other three vertices.
  double AFunc(int e, int k) const;
  double BFunc(int e, int k) const;
  double CFunc(int e, int k) const;
  double DFunc(int e, int k) const;

  double BasisTen(int e, int n) const;                        // ∫N_n
  double BasisTen(int e, int n, int m) const;                 // ∫N_n N_m
  double DbasisTen(int e, int n, int m, int c) const;         // ∫N_n ∂N_m/∂x_c
  double DbasisTen(int e, int n, int m, int a, int b) const;  // ∫∂N_n/∂x_a ∂N_m/∂x_b
  // ∫N_n ∂²N_m/∂x_a∂x_b, computed on demand.
  double SecondDerivTerms(int e, int a, int b, int n, int m) const;

  int NodeCount() const { return kNodes; }
  int ElementCount() const { return static_cast<int>(volumes.size()); }
  void RowTerms(int e, int a, const ElementRowTerms& out) const;

  // Reference integrals, [n] and [n][m].
  std::array<double, 10> refBasisIntegrals{};
  std::array<std::array<double, 10>, 10> refMass{};
  std::array<std::array<double, 10>, 10> refDerivA{};
  std::array<std::array<double, 10>, 10> refDerivB{};
  // ∫ D_P(n) D_Q(m) for the factor pairs (P, Q) = (A, A), (A, B), (B, A), (B, B).
  std::array<std::array<std::array<double, 4>, 10>, 10> refDerivProducts{};
  std::vector<double> volumes;          // [e], absolute
  std::vector<double> orientations;     // [e]: sign of V_s, 0 for a flat element
  std::vector<double> vertexGradients;  // [e][k][3], flat
  static constexpr std::array<int, 10> derivVertexA{0, 1, 2, 3, 0, 1, 0, 0, 1, 2};
  static constexpr std::array<int, 10> derivVertexB{0, 1, 2, 3, 1, 2, 2, 3, 3, 3};

 private:
  friend class ElementTableFrame<TenNode, NodeCoordRefs>;
  const std::array<double, 3>& Vertex(int e, int position) const { return Node(e, position); }
  double SignedVolume(int e) const;  // 6 V_s, 0 when flat
  void BuildReference();
  void Resize(std::size_t count);
  void BuildElement(std::size_t e);
};
