/*
 * Settles how a Krylov solve ends and writes the matching log line. RejectRhs and AgreeRejected
 * refuse a solve through ReportRejected, while Conclude turns the way the recurrence ended and the
 * freshly measured residual into the returned outcome.
 */
#include "linalg/KrylovKernels.h"

#include <iomanip>
#include <ostream>

#include "core/Globals.h"

namespace krylov {

void ReportLimit(const std::string& name, int limit, const char* unit, double residual,
                 double tolerance) {
  *kGCout << std::scientific << std::setprecision(4) << name << " stopped at its limit of "
          << limit << " " << unit << " without reaching the tolerance " << tolerance
          << ": relative residual " << residual << std::endl;
}

void ReportBreakdown(const std::string& name, int iteration, double residual, double tolerance) {
  *kGCout << std::scientific << std::setprecision(4) << name << " broke down in iteration "
          << iteration << " without reaching the tolerance " << tolerance
          << ": relative residual " << residual << std::endl;
}

SolveOutcome Conclude(const std::string& name, SolveOutcome::Status status, int iterations,
                      double trueResidual, double tolerance, int limit, const char* unit) {
  using Status = SolveOutcome::Status;
  // The measured residual overrides `status` in both directions. A claimed convergence with
  // residual 3e-8 against tolerance 1e-8 falls to the default case and is returned as
  // IterationLimit. A NaN fails this comparison too, so it is never reported as converged.
  if (trueResidual < tolerance) return Outcome(Status::Converged, iterations, trueResidual);
  switch (status) {
    case Status::Breakdown: ReportBreakdown(name, iterations, trueResidual, tolerance); break;
    case Status::Stagnated:
      *kGCout << std::scientific << std::setprecision(4) << name << " stagnated in iteration "
              << iterations << ": its recurrence reached the tolerance " << tolerance
              << ", b - A x computed afresh did not: relative residual " << trueResidual << std::endl;
      break;
    default:
      status = Status::IterationLimit;
      ReportLimit(name, limit, unit, trueResidual, tolerance);
  }
  return Outcome(status, iterations, trueResidual);
}

bool RejectRhs(const std::string& name, double bnorm) {
  // Catches infinities as well as NaN, before any iteration could spread them into the solution.
  if (std::isfinite(bnorm)) return false;
  ReportRejected(name, "the right-hand side is not finite");
  return true;
}

// Collective over `comm`: a rank with no objection has to call it too, or the others wait in the
// reduction.
bool AgreeRejected(const std::string& name, const std::string& localProblem, WMPI_Handle comm) {
  int bad = localProblem.empty() ? 0 : 1;
  WMPI_Allreduce(&bad, &bad, 1, WMPI_INT, WMPI_MAX, comm);
  if (!bad) return false;
  ReportRejected(name, localProblem.empty() ? "another rank of the group refused the arguments" : localProblem);
  return true;
}

void ReportRejected(const std::string& name, const std::string& what) {
  *kGCout << name << " not run: " << what << "; the solution is left unchanged" << std::endl;
}

}  // namespace krylov
