// Inner loops shared by the Krylov solvers: flat passes over owned entries,
// fused where one pass can replace two. Global sums go through one all-reduce
// of the caller's communicator.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"

namespace krylov {

inline double GlobalSum(double local, WMPI_Handle comm) {
  double global = local;
  WMPI_Allreduce(&local, &global, 1, WMPI_DOUBLE, WMPI_SUM, comm);
  return global;
}

inline double LocalDot(const double* a, const double* b, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

inline double Dot(const std::vector<double>& a, const std::vector<double>& b, WMPI_Handle comm) {
  return GlobalSum(LocalDot(a.data(), b.data(), a.size()), comm);
}

// 0 when every entry of v is finite, else NaN: added to a local sum before
// its reduction, it makes the global figure NaN on every rank, so that an
// iterate with an infinite entry (which a zero column would hide from b - A x)
// is never taken for a result.
inline double FinitePenalty(const double* v, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += v[i] - v[i];
  return s == 0.0 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
}

// w -= h v, returning the local dot of the updated w with u (u may be w).
inline double AxpyDot(double* w, const double* v, double h, const double* u, std::size_t n) {
  double s = 0.0;
  if (u == w) {
    for (std::size_t i = 0; i < n; ++i) {
      const double wi = w[i] - h * v[i];
      w[i] = wi;
      s += wi * wi;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const double wi = w[i] - h * v[i];
      w[i] = wi;
      s += wi * u[i];
    }
  }
  return s;
}

// Blocked kernels of classical Gram-Schmidt over `count` basis vectors V[l]:
// a block of w stays in cache while every basis vector passes over it, so
// one sweep reads each basis vector once. Sums are per rank; the caller
// reduces them.
constexpr std::size_t kGsBlock = 512;

// Adds V[l] . w (l < count) and w . w over entries [p0, p1) to out.
inline void AddBlockDots(const double* const* V, int count, const double* w, std::size_t p0,
                         std::size_t p1, double* out) {
  for (int l = 0; l < count; ++l) {
    const double* v = V[l];
    double s = 0.0;
    for (std::size_t p = p0; p < p1; ++p) s += v[p] * w[p];
    out[l] += s;
  }
  double s = 0.0;
  for (std::size_t p = p0; p < p1; ++p) s += w[p] * w[p];
  out[count] += s;
}

// out[l] = V[l] . w for l < count, out[count] = w . w.
inline void BlockDots(const double* const* V, int count, const double* w, std::size_t n,
                      double* out) {
  for (int l = 0; l <= count; ++l) out[l] = 0.0;
  for (std::size_t p0 = 0; p0 < n; p0 += kGsBlock) AddBlockDots(V, count, w, p0, std::min(n, p0 + kGsBlock), out);
}

// w = scale (w - sum V[l] h[l]); with `out`, also the dots of the result as
// BlockDots forms them.
inline void BlockUpdate(const double* const* V, int count, const double* h, double* w,
                        std::size_t n, double scale, double* out) {
  if (out)
    for (int l = 0; l <= count; ++l) out[l] = 0.0;
  for (std::size_t p0 = 0; p0 < n; p0 += kGsBlock) {
    const std::size_t p1 = std::min(n, p0 + kGsBlock);
    for (int l = 0; l < count; ++l) {
      const double* v = V[l];
      const double c = h[l];
      for (std::size_t p = p0; p < p1; ++p) w[p] -= c * v[p];
    }
    if (scale != 1.0)
      for (std::size_t p = p0; p < p1; ++p) w[p] *= scale;
    if (out) AddBlockDots(V, count, w, p0, p1, out);
  }
}

// a += s b.
inline void Axpy(double* a, const double* b, double s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) a[i] += s * b[i];
}

}  // namespace krylov

#include <cmath>
#include <limits>
#include <string>

#include "linalg/SolveOutcome.h"

namespace krylov {

// What a claimed convergence is worth once b - A x has been measured afresh:
// a miss restarts the recurrence from b - A x, unless the previous miss was
// not at least halved, which ends the solve.
class ClaimCheck {
 public:
  // True when the solve ends here, with `status` set to Converged or
  // Stagnated; false when it is to restart.
  bool Ends(double trueResidual, double tolerance, SolveOutcome::Status& status) {
    if (trueResidual < tolerance) {
      status = SolveOutcome::Status::Converged;
      return true;
    }
    if (!std::isfinite(trueResidual) || !(trueResidual < 0.5 * lastMiss_)) {
      status = SolveOutcome::Status::Stagnated;
      return true;
    }
    lastMiss_ = trueResidual;
    return false;
  }

 private:
  double lastMiss_ = std::numeric_limits<double>::infinity();
};

// The one place where a solve that iterated decides its outcome and writes
// its closing line. `status` is how the recurrence ended; `trueResidual` is
// ||b - A x|| / ||b|| of the x returned, computed afresh. Whatever the
// recurrence ended with, the solve is converged exactly when that figure is
// below the tolerance; otherwise the line names the cause and the figure.
// `limit` and `unit` describe the iteration limit ("cycles", "iterations").
SolveOutcome Conclude(const std::string& name, SolveOutcome::Status status, int iterations,
                      double trueResidual, double tolerance, int limit, const char* unit);

// Refusal of a right-hand side whose norm is not finite (a NaN or an infinity
// in b on some rank); the norm is global, so every rank agrees.
bool RejectRhs(const std::string& name, double bnorm);

// True on every rank when `localProblem` is non-empty on any rank of `comm`;
// the refusal is logged once per rank with its own reason or the group's.
bool AgreeRejected(const std::string& name, const std::string& localProblem, WMPI_Handle comm);

// Log lines for the end of an unconverged solve and for rejected arguments.
// `name` is the solver as it appears in its progress lines, `unit` what its
// limit counts ("cycles", "iterations").
void ReportLimit(const std::string& name, int limit, const char* unit, double residual,
                 double tolerance);
void ReportBreakdown(const std::string& name, int iteration, double residual, double tolerance);
void ReportRejected(const std::string& name, const std::string& what);

inline SolveOutcome Outcome(SolveOutcome::Status status, int iterations, double residual) {
  SolveOutcome o;
  o.status = status;
  o.iterations = iterations;
  o.residual = residual;
  return o;
}

}  // namespace krylov
