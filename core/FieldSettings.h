// The field solver's settings that the case input writes (the first pass and
// the keyword reader): plain data, so that the case reader sets them without
// seeing the solver (hence in core/, below it). ReadNew::FemAll derives from it.
#pragma once

namespace tarrow {

struct FieldSettings {
  // Conduction term of the full-wave solve; "NoAVSolve" and the full-wave-off
  // rule clear it.
  bool avOption = true;
  // "Edge" on a "FullWave" line and "Precondition ... Jacobi" on more than
  // three processes: recorded only; the solves use nodal elements and
  // diagonal scaling whatever they hold.
  bool edgeElements = false;
  bool blockJacobi = false;
  bool tensorOhm = true;  // cleared by "Ohm = Scalar"

  // ---- ECSim smoothing ("Smoothing" on the ECSim line, its kernel line) ----
  bool moverFieldSet = false;
  double smoothingFactorA = 1.0;
  double smoothingFactorB = 1.0;
  int efieldVariant = 1;  // smoothing kernel
};

}  // namespace tarrow
