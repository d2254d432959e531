// What a Krylov solve ended with, so that callers can tell convergence from the
// iteration limit or a breakdown.
#pragma once

struct SolveOutcome {
  enum class Status {
    Converged,        // relative residual below the tolerance
    ZeroRhs,          // right-hand side of norm below 1e-35: x set to 0
    IterationLimit,   // stopped at maxIter with the residual above the tolerance
    Breakdown,        // the recurrence broke down before reaching the tolerance
    InvalidArgument,  // refused before any iteration (order or restart below 1, a
                      // right-hand side that is not finite, an operand of another
                      // layout, unset weights); x untouched
    Stagnated,        // the recurrence claimed the tolerance, b - A x did not reach
                      // it, and a restart from b - A x made no headway
  };
  Status status = Status::IterationLimit;
  int iterations = 0;     // cycles (BiCGStab(l)) or iterations (GMRES, BiCGStab)
  // Relative residual ||b - A x|| / ||b|| of the returned x, computed afresh
  // whenever the solve ends after iterating.
  double residual = 0.0;

  bool converged() const { return status == Status::Converged || status == Status::ZeroRhs; }
};
