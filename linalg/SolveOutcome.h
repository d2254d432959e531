// What a Krylov solve ended with, so that callers can tell convergence from the
// iteration limit or a breakdown.
#pragma once

struct SolveOutcome {
  enum class Status {
    Converged,        // relative residual below the tolerance
    ZeroRhs,          // right-hand side of norm below 1e-35: x set to 0
    IterationLimit,   // stopped at maxIter with the residual above the tolerance
    Breakdown,        // the recurrence broke down before reaching the tolerance
    InvalidArgument,  // order or restart below 1; x untouched
  };
  Status status = Status::IterationLimit;
  int iterations = 0;     // cycles (BiCGStab(l)) or iterations (GMRES, BiCGStab)
  double residual = 0.0;  // relative residual reached, as the solver measured it

  bool converged() const { return status == Status::Converged || status == Status::ZeroRhs; }
};
