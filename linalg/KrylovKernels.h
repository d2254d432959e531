// Inner loops shared by the Krylov solvers: flat passes over owned entries,
// fused where one pass can replace two. Global sums go through one all-reduce
// of the caller's communicator.
#pragma once

#include <cstddef>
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

// a += s b.
inline void Axpy(double* a, const double* b, double s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) a[i] += s * b[i];
}

}  // namespace krylov

#include <string>

#include "linalg/SolveOutcome.h"

namespace krylov {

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
