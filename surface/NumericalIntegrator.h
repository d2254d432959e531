// Quadrature member of the surface current model (ReadNew::NumericalIntegrator).
#pragma once

namespace tarrow {

class NumericalIntegrator {
 public:
  void NumIFirst() {}
};

}  // namespace tarrow
