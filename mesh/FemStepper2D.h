// A self-contained two-dimensional finite-element test: linear triangles on
// the square [0, pi]^2, -div(grad u) = 1 with u = 0 on the boundary, solved
// once with a dense BiCGStab(2).
#pragma once

#include <unordered_map>
#include <vector>

#include "linalg/SolveOutcome.h"
#include "linalg/VectorOps.h"

class FemMatrix;

class FemStepper2D {
 public:
  // `solver` supplies the dense solve and its tolerance and iteration limit.
  explicit FemStepper2D(FemMatrix& solver) : solver_(&solver) {}

  // Heron's formula on the three 3-D side lengths (no guard: NaN where
  // rounding makes the radicand of a degenerate triangle negative).
  static double AreaFunc(std::vector<double> a, std::vector<double> b, std::vector<double> c);
  // Grid, boundary edges and values, triangles; sizes every member.
  void ValuePopulate();
  // Adds every triangle's entries into the node-indexed matrices, which
  // thereby hold the global sums.
  void MatrixBuild();
  // Builds S and f from the global sums, applies the boundary rows and solves
  // from nodeValues; prints "2d fem test". Returns the solver's outcome.
  SolveOutcome Assemble();

  int nodesPerSide = 0;
  std::vector<double> lumpedMass;
  DenseMatrix yDerivativeMatrix;  // ∫φ_k ∂φ_l/∂y
  DenseMatrix xDerivativeMatrix;  // ∫φ_k ∂φ_l/∂x
  DenseMatrix stiffnessMatrix;    // ∫∇φ_k·∇φ_l
  DenseMatrix massMatrix;         // ∫φ_k φ_l
  std::vector<double> nodeValues;
  std::vector<double> previousNodeValues;
  std::vector<double> spareNodeValues1;
  std::vector<double> spareNodeValues2;
  std::vector<std::vector<int>> triangles;
  std::vector<std::vector<int>> boundaryEdges;
  std::vector<std::vector<double>> nodeCoords;
  std::unordered_map<int, double> dirichletValues;

 private:
  FemMatrix* solver_;
};
