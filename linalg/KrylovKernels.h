// Inner loops shared by the Krylov solvers: flat passes over owned entries,
// fused where one pass can replace two. Global sums go through one all-reduce
// of the caller's communicator.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/mpi_wrapper/wmpi.h"

namespace krylov {

inline double GlobalSum(double local, WMPI_Handle comm) {
  double global = local;
  WMPI_Allreduce(&local, &global, 1, WMPI_DOUBLE, WMPI_SUM, comm);
  return global;
}

// Four accumulators: one chain of additions would leave the loop waiting on
// the latency of each addition.
inline double LocalDot(const double* a, const double* b, std::size_t n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < n; ++i) s0 += a[i] * b[i];
  return (s0 + s1) + (s2 + s3);
}

// r = s and xc = x in one pass, returning s . s summed as LocalDot sums it:
// the start of a solve reads s and x once instead of three times.
inline double StartVectors(const double* s, double* r, const double* x, double* xc, std::size_t n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (std::size_t q = i; q < i + 4; ++q) r[q] = s[q], xc[q] = x[q];
    s0 += s[i] * s[i];
    s1 += s[i + 1] * s[i + 1];
    s2 += s[i + 2] * s[i + 2];
    s3 += s[i + 3] * s[i + 3];
  }
  for (; i < n; ++i) {
    r[i] = s[i], xc[i] = x[i];
    s0 += s[i] * s[i];
  }
  return (s0 + s1) + (s2 + s3);
}

// The start of a solve from x = 0 in one read of b (m >= n entries): rt = r
// = b on the first `rows` of n entries and 0 on the rest, xc = x. Returns
// b . b over all m entries and sets rr = rt . rt, each summed as LocalDot
// sums it.
inline double StartFromZero(const double* b, std::size_t m, std::size_t rows, double* rt, double* r,
                            const double* x, double* xc, std::size_t n, double& rr) {
  double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    double t[4];
    for (std::size_t q = 0; q < 4; ++q) {
      t[q] = i + q < rows ? b[i + q] : 0.0;
      rt[i + q] = t[q], r[i + q] = t[q], xc[i + q] = x[i + q];
    }
    b0 += b[i] * b[i];
    b1 += b[i + 1] * b[i + 1];
    b2 += b[i + 2] * b[i + 2];
    b3 += b[i + 3] * b[i + 3];
    s0 += t[0] * t[0];
    s1 += t[1] * t[1];
    s2 += t[2] * t[2];
    s3 += t[3] * t[3];
  }
  for (std::size_t k = i; k < n; ++k) {
    const double t = k < rows ? b[k] : 0.0;
    rt[k] = t, r[k] = t, xc[k] = x[k];
    s0 += t * t;
  }
  rr = (s0 + s1) + (s2 + s3);
  for (; i + 4 <= m; i += 4) {
    b0 += b[i] * b[i];
    b1 += b[i + 1] * b[i + 1];
    b2 += b[i + 2] * b[i + 2];
    b3 += b[i + 3] * b[i + 3];
  }
  for (; i < m; ++i) b0 += b[i] * b[i];
  return (b0 + b1) + (b2 + b3);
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
// one sweep reads each basis vector once from memory. Four basis vectors go
// together, each with two accumulators, so that the sums are not held up by
// the latency of one long chain of additions. Sums are per rank; the caller
// reduces them.
constexpr std::size_t kGsBlock = 4096;

// The four basis streams of a group are read ahead by software, one line per
// line consumed: a core's own prefetch starts afresh on each block's runs and
// keeps too few lines in flight for four of them (a sixth to a fifth less
// time on one rank). A hint only: the address may lie past the end, so it is
// formed as a number.
constexpr std::size_t kGsAhead = 1024;  // entries, 8 KiB
inline void ReadAhead(const double* v) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(v) + kGsAhead * sizeof(double)),
                     0, 0);
}

// Adds V[l] . w (l < count) and w . w over entries [p0, p1) to out.
inline void AddBlockDots(const double* const* V, int count, const double* w, std::size_t p0,
                         std::size_t p1, double* out) {
  int l = 0;
  for (; l + 4 <= count; l += 4) {
    const double *v0 = V[l], *v1 = V[l + 1], *v2 = V[l + 2], *v3 = V[l + 3];
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0, b0 = 0, b1 = 0, b2 = 0, b3 = 0;
    std::size_t p = p0;
    for (; p + 2 <= p1; p += 2) {
      if (p % 8 == 0) ReadAhead(v0 + p), ReadAhead(v1 + p), ReadAhead(v2 + p), ReadAhead(v3 + p);
      const double w0 = w[p], w1 = w[p + 1];
      a0 += v0[p] * w0;
      a1 += v1[p] * w0;
      a2 += v2[p] * w0;
      a3 += v3[p] * w0;
      b0 += v0[p + 1] * w1;
      b1 += v1[p + 1] * w1;
      b2 += v2[p + 1] * w1;
      b3 += v3[p + 1] * w1;
    }
    for (; p < p1; ++p) {
      a0 += v0[p] * w[p];
      a1 += v1[p] * w[p];
      a2 += v2[p] * w[p];
      a3 += v3[p] * w[p];
    }
    out[l] += a0 + b0;
    out[l + 1] += a1 + b1;
    out[l + 2] += a2 + b2;
    out[l + 3] += a3 + b3;
  }
  // The remaining basis vectors and w . w, again two accumulators each.
  for (; l <= count; ++l) {
    const double* v = l < count ? V[l] : w;
    double a = 0, b = 0;
    std::size_t p = p0;
    for (; p + 2 <= p1; p += 2) {
      a += v[p] * w[p];
      b += v[p + 1] * w[p + 1];
    }
    if (p < p1) a += v[p] * w[p];
    out[l] += a + b;
  }
}

// One read of V[l] (l < count) for two vectors: adds V[l] . u to du[l] and
// V[l] . w to dw[l], then u . u to du[count] and u . w, w . w to
// dw[count], dw[count + 1], over entries [p0, p1).
inline void AddBlockDots2(const double* const* V, int count, const double* u, const double* w,
                          std::size_t p0, std::size_t p1, double* du, double* dw) {
  int l = 0;
  for (; l + 4 <= count; l += 4) {
    const double *v0 = V[l], *v1 = V[l + 1], *v2 = V[l + 2], *v3 = V[l + 3];
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0, b0 = 0, b1 = 0, b2 = 0, b3 = 0;
    for (std::size_t q = p0; q < p1; q += 8) {
      ReadAhead(v0 + q), ReadAhead(v1 + q), ReadAhead(v2 + q), ReadAhead(v3 + q);
      const std::size_t qe = std::min(p1, q + 8);
#pragma omp simd reduction(+ : a0, a1, a2, a3, b0, b1, b2, b3)
      for (std::size_t p = q; p < qe; ++p) {
        const double up = u[p], wp = w[p];
        a0 += v0[p] * up;
        a1 += v1[p] * up;
        a2 += v2[p] * up;
        a3 += v3[p] * up;
        b0 += v0[p] * wp;
        b1 += v1[p] * wp;
        b2 += v2[p] * wp;
        b3 += v3[p] * wp;
      }
    }
    du[l] += a0, du[l + 1] += a1, du[l + 2] += a2, du[l + 3] += a3;
    dw[l] += b0, dw[l + 1] += b1, dw[l + 2] += b2, dw[l + 3] += b3;
  }
  for (; l < count; ++l) {
    const double* v = V[l];
    double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    std::size_t p = p0;
    for (; p + 2 <= p1; p += 2) {
      a0 += v[p] * u[p];
      a1 += v[p + 1] * u[p + 1];
      b0 += v[p] * w[p];
      b1 += v[p + 1] * w[p + 1];
    }
    if (p < p1) a0 += v[p] * u[p], b0 += v[p] * w[p];
    du[l] += a0 + a1;
    dw[l] += b0 + b1;
  }
  double uu0 = 0, uu1 = 0, uw0 = 0, uw1 = 0, ww0 = 0, ww1 = 0;
  std::size_t p = p0;
  for (; p + 2 <= p1; p += 2) {
    uu0 += u[p] * u[p], uu1 += u[p + 1] * u[p + 1];
    uw0 += u[p] * w[p], uw1 += u[p + 1] * w[p + 1];
    ww0 += w[p] * w[p], ww1 += w[p + 1] * w[p + 1];
  }
  if (p < p1) uu0 += u[p] * u[p], uw0 += u[p] * w[p], ww0 += w[p] * w[p];
  du[count] += uu0 + uu1;
  dw[count] += uw0 + uw1;
  dw[count + 1] += ww0 + ww1;
}

// w = scale (w - sum V[l] h[l]) over entries [p0, p1).
inline void UpdateBlock(const double* const* V, int count, const double* h, double* w, std::size_t p0,
                        std::size_t p1, double scale) {
  int l = 0;
  for (; l + 4 <= count; l += 4) {
    const double *v0 = V[l], *v1 = V[l + 1], *v2 = V[l + 2], *v3 = V[l + 3];
    const double c0 = h[l], c1 = h[l + 1], c2 = h[l + 2], c3 = h[l + 3];
    for (std::size_t q = p0; q < p1; q += 8) {
      ReadAhead(v0 + q), ReadAhead(v1 + q), ReadAhead(v2 + q), ReadAhead(v3 + q);
      const std::size_t qe = std::min(p1, q + 8);
#pragma omp simd
      for (std::size_t p = q; p < qe; ++p) w[p] -= c0 * v0[p] + c1 * v1[p] + c2 * v2[p] + c3 * v3[p];
    }
  }
  for (; l < count; ++l) {
    const double* v = V[l];
    const double c = h[l];
    for (std::size_t p = p0; p < p1; ++p) w[p] -= c * v[p];
  }
  if (scale != 1.0)
    for (std::size_t p = p0; p < p1; ++p) w[p] *= scale;
}

// One read of V[l] (l < count) for two updates over entries [p0, p1):
// u = (u - sum V[l] a[l]) / nuU, then w = (w - sum V[l] b[l] - b[count] u) / nuW
// with the new u.
inline void UpdateBlock2(const double* const* V, int count, const double* a, double* u,
                         const double* b, double* w, std::size_t p0, std::size_t p1, double nuU,
                         double nuW) {
  int l = 0;
  for (; l + 4 <= count; l += 4) {
    const double *v0 = V[l], *v1 = V[l + 1], *v2 = V[l + 2], *v3 = V[l + 3];
    const double a0 = a[l], a1 = a[l + 1], a2 = a[l + 2], a3 = a[l + 3];
    const double b0 = b[l], b1 = b[l + 1], b2 = b[l + 2], b3 = b[l + 3];
    for (std::size_t q = p0; q < p1; q += 8) {
      ReadAhead(v0 + q), ReadAhead(v1 + q), ReadAhead(v2 + q), ReadAhead(v3 + q);
      const std::size_t qe = std::min(p1, q + 8);
#pragma omp simd
      for (std::size_t p = q; p < qe; ++p) {
        const double x0 = v0[p], x1 = v1[p], x2 = v2[p], x3 = v3[p];
        u[p] -= a0 * x0 + a1 * x1 + a2 * x2 + a3 * x3;
        w[p] -= b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3;
      }
    }
  }
  for (; l < count; ++l) {
    const double* v = V[l];
    const double al = a[l], bl = b[l];
    for (std::size_t p = p0; p < p1; ++p) {
      u[p] -= al * v[p];
      w[p] -= bl * v[p];
    }
  }
  const double invU = 1.0 / nuU, invW = 1.0 / nuW, last = b[count];
#pragma omp simd
  for (std::size_t p = p0; p < p1; ++p) {
    const double q = u[p] * invU;
    u[p] = q;
    w[p] = (w[p] - last * q) * invW;
  }
}

// w = scale (w - sum V[l] h[l]); with `out`, also V[l] . w (l < count) and
// w . w of the result.
inline void BlockUpdate(const double* const* V, int count, const double* h, double* w,
                        std::size_t n, double scale, double* out) {
  if (out)
    for (int l = 0; l <= count; ++l) out[l] = 0.0;
  for (std::size_t p0 = 0; p0 < n; p0 += kGsBlock) {
    const std::size_t p1 = std::min(n, p0 + kGsBlock);
    UpdateBlock(V, count, h, w, p0, p1, scale);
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
