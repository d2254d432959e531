// Three-node boundary triangle: exact boundary integrals of the linear shape
// functions from the triangle's area.
#pragma once

#include <vector>

#include "mesh/ShapeTerms.h"

class ThreeBound {
 public:
  ThreeBound(const NodeTable& nodes, const ConnectivityTable& elements);

  void build();
  double AreaFunc(int t) const;              // Heron's formula; 0 for a degenerate triangle
  double BasisThree(int t, int n) const;         // ∫N_n = area / 3
  double BasisThree(int t, int n, int m) const;  // ∫N_n N_m = area / 6, area / 12

  std::vector<double> areas;  // [t]
  const NodeTable* nodeCoords;
  const ConnectivityTable* elements;
};
