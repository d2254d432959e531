// Quadrature member of the surface current model (ReadNew::NumericalIntegrator).
#pragma once

#include <vector>

namespace tarrow {

class NumericalIntegrator {
 public:
  double surfaceTime = 0.0;  // s
  // The illumination of the surface steps and the step now taken.
  std::vector<double> surfaceStepTable;
  int surfaceStepIndex = 0;

  void NumIFirst() {}
};

}  // namespace tarrow
