// Field-solver member of the root object (ReadNew::FemAll). Only the settings
// that the case input writes before the solver is set up live here so far.
#pragma once

namespace tarrow {

class FemAll {
 public:
  // Conduction term of the full-wave solve; "NoAVSolve" and the full-wave-off
  // rule clear it.
  bool avOption = true;
  bool edgeElements = false;  // "Edge" on a "FullWave" line
  bool blockJacobi = false;   // "Precondition"
  // Smoothed electric field for the particle mover (ECSim smoothing).
  bool moverFieldSet = false;
  double smoothingFactorA = 1.0;
  double smoothingFactorB = 1.0;
  int efieldVariant = 1;  // smoothing kernel
  bool tensorOhm = true;  // cleared by "Ohm = Scalar"

  void FemFirst() {}
};

}  // namespace tarrow
