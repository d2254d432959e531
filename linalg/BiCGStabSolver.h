// BiCGStab(l) (Sleijpen and Fokkema) and plain BiCGStab (van der Vorst) over
// a vector space: one algorithm behind the distributed solvers, whose vectors
// are parvectors and whose sums are reduced over the group, and the serial
// ones, whose vectors are held whole on one rank. Work vectors are shaped
// once per call; the cycles allocate nothing.
//
// A Space provides
//   using Vector;  std::size_t n;            the vectors and the entries owned here
//   Vector Make();  double* Data(Vector&);   a zero work vector; its owned entries
//   void Apply(Vector& v, Vector& out);      out = op(v)
//   void Residual(Vector& x, const std::vector<double>& b, Vector& scratch, Vector& r);  r = b - op(x)
//   double ResidualSquares(Vector& y, const std::vector<double>& b, Vector& scratch, double* work);
//                                            ||b - op(y)||^2 over the entries owned here
//   void Sum(double* s, int count);          sums over the group, in place
//   std::size_t Rows();                      owned entries where op has a row (op(v) is 0
//                                            on the others)
//   optionally Vector Recycled();  void Keep(Vector&&);
//                                            a work vector of any content, kept from an
//                                            earlier solve, and its return after this one
//   static constexpr bool kFused;            see below
// kFused: the sums of a pass are formed inside the pass that updates its
// vectors, and R[1..l] are orthogonalised in coefficients from one Gram
// matrix, both to save reductions and memory sweeps over the group; without
// it, a space sums in passes of their own and orthogonalises the vectors
// themselves, which on one rank costs little.
#pragma once

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "linalg/KrylovKernels.h"
#include "linalg/SolveOutcome.h"

namespace krylov {

// How a member of the family ends where the recurrence breaks down.
struct BiCGStabRules {
  // A breakdown hands over to plain BiCGStab, from x as it then stands.
  // Without a fallback a vanishing sigma shortens the polynomial to the steps
  // computed, and an overflow ends on the last finite iterate.
  bool fallback = true;
  // A vanishing gamma hands over to the fallback rather than ending the BiCG
  // part of the cycle.
  bool gammaFallsBack = false;
  // x takes each cycle's iterate, so that a fallback goes on from there rather
  // than from the start vector.
  bool xFollows = false;
  // Every cycle is logged, in the log's own number format.
  bool everyCycle = false;
  // rho0, gamma and sigma vanish when not greater than 0 in magnitude, a NaN
  // included; otherwise only when exactly 0, and a NaN goes on to the
  // overflow check at the end of the cycle.
  bool nanVanishes = false;
  // The "gamma" message is logged when an owned entry of the shadow residual
  // is at least 1e-14 (a signed comparison, on each rank alone); otherwise
  // when r~ . r~ is not 0.
  bool gammaMessageByEntry = false;
};

struct LEnd {
  SolveOutcome outcome;
  bool fallback = false;  // the caller is to run plain BiCGStab
};

inline void Progress(bool ownFormat, const std::string& head, int i, double e) {
  *kGCout << head << i << " " << "Error: ";
  if (!ownFormat) *kGCout << std::scientific << std::setprecision(4);
  *kGCout << e << std::endl;
}

inline void BreakdownHead(int l) { *kGCout << "problem in BiCGstab(" << l << ") iterative solver" << std::endl; }

inline void BreakdownMessage(int l, const char* tag) {
  BreakdownHead(l);
  *kGCout << tag << std::endl;
}

// G[a][b] = R[a] . R[b] (a <= b; the lower half is left) over the owned
// entries, G of (l+1)^2 entries row by row. Blocks stay in the first-level
// cache while up to four products with R[a] run together.
inline void GramOf(double* const* r, int l, std::size_t n, double* G) {
  const int d = l + 1;
  std::fill(G, G + d * d, 0.0);
  constexpr std::size_t kBlock = 512;
  for (std::size_t p0 = 0; p0 < n; p0 += kBlock) {
    const std::size_t p1 = std::min(n, p0 + kBlock);
    for (int a = 0; a <= l; ++a)
      for (int b = a; b <= l; b += 4) {
        // Missing partners of the last group repeat R[a]; their sums are dropped.
        const double* x = r[a];
        const double* y0 = r[b];
        const double* y1 = b + 1 <= l ? r[b + 1] : x;
        const double* y2 = b + 2 <= l ? r[b + 2] : x;
        const double* y3 = b + 3 <= l ? r[b + 3] : x;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
#pragma omp simd reduction(+ : s0, s1, s2, s3)
        for (std::size_t p = p0; p < p1; ++p) {
          s0 += x[p] * y0[p];
          s1 += x[p] * y1[p];
          s2 += x[p] * y2[p];
          s3 += x[p] * y3[p];
        }
        double* row = G + a * d;
        row[b] += s0;
        if (b + 1 <= l) row[b + 1] += s1;
        if (b + 2 <= l) row[b + 2] += s2;
        if (b + 3 <= l) row[b + 3] += s3;
      }
  }
}

// Share of its terms' size that a pivot of the coefficient form must keep
// for its rounding to stay far below its value.
constexpr double kResolved = 1e-8;

// Modified Gram-Schmidt on R[1..l] in coefficients: R^j = sum_i C[j][i] R[i]
// with tau, sigma and gamma' as the vector form yields them, from the
// reduced Gram matrix G (upper half). False where some sigma[j] is not
// resolved by G; the caller then works on the vectors.
inline bool CoefficientGramSchmidt(std::vector<double>& G, int l, std::vector<std::vector<double>>& C,
                                   std::vector<std::vector<double>>& tau, std::vector<double>& sigma,
                                   std::vector<double>& gp) {
  const int d = l + 1;
  for (int a = 0; a < d; ++a)
    for (int b = 0; b < a; ++b) G[a * d + b] = G[b * d + a];
  auto form = [&](const std::vector<double>& x, const std::vector<double>& y) {
    double s = 0.0;
    for (int a = 0; a < d; ++a) {
      double t = 0.0;
      for (int b = 0; b < d; ++b) t += G[a * d + b] * y[b];
      s += x[a] * t;
    }
    return s;
  };
  for (int j = 1; j <= l; ++j) {
    std::vector<double>& cj = C[j];
    std::fill(cj.begin(), cj.end(), 0.0);
    cj[j] = 1.0;
    for (int k = 1; k < j; ++k) {
      tau[k][j] = form(cj, C[k]) / sigma[k];
      for (int a = 1; a <= k; ++a) cj[a] -= tau[k][j] * C[k][a];
    }
    sigma[j] = form(cj, cj);
    double size = 0.0;
    for (int a = 1; a <= j; ++a) size += std::fabs(cj[a]) * std::sqrt(std::max(G[a * d + a], 0.0));
    if (!(sigma[j] > kResolved * size * size)) return false;
    gp[j] = form(C[0], cj) / sigma[j];
  }
  return true;
}

// rj -= t prev (where k > 1), then rj . rk; or with `last`, rj . rj and
// r0 . rj into s[0], s[1]. A fused space forms them in one pass.
template <bool Fused>
void ProjectAndSum(double* rj, const double* prev, double t, int k, const double* rk, const double* r0,
                   bool last, std::size_t n, double* s) {
  if constexpr (Fused) {
    // The first pass has no projection to apply: rj - 0 rj is rj exactly.
    if (!last) {
      double s0 = 0.0;
#pragma omp simd reduction(+ : s0)
      for (std::size_t p = 0; p < n; ++p) {
        rj[p] -= t * prev[p];
        s0 += rj[p] * rk[p];
      }
      s[0] = s0;
    } else {
      double s0 = 0.0, s1 = 0.0;
#pragma omp simd reduction(+ : s0, s1)
      for (std::size_t p = 0; p < n; ++p) {
        rj[p] -= t * prev[p];
        s0 += rj[p] * rj[p];
        s1 += r0[p] * rj[p];
      }
      s[0] = s0;
      s[1] = s1;
    }
  } else {
    if (k > 1) Axpy(rj, prev, -t, n);
    if (!last) {
      s[0] = LocalDot(rj, rk, n);
    } else {
      s[0] = LocalDot(rj, rj, n);
      s[1] = LocalDot(r0, rj, n);
    }
  }
}

// Hands the work vectors of a solve back to a space that keeps them, at
// every exit.
template <class Space>
struct KeepAtExit {
  using Vector = typename Space::Vector;
  Space& sp;
  std::vector<Vector>& R;
  std::vector<Vector>& U;
  Vector& X;
  Vector& RT;
  ~KeepAtExit() {
    if constexpr (requires(Vector v) { sp.Keep(std::move(v)); }) {
      for (Vector& v : R) sp.Keep(std::move(v));
      for (Vector& v : U) sp.Keep(std::move(v));
      sp.Keep(std::move(X));
      sp.Keep(std::move(RT));
    }
  }
};

template <class Space>
LEnd BiCGStabL(Space& sp, typename Space::Vector& x, const std::vector<double>& b, int l, double tolerance,
               int maxIter, const BiCGStabRules& rules) {
  using Vector = typename Space::Vector;
  using Status = SolveOutcome::Status;
  const std::size_t n = sp.n;
  auto sum = [&](double local) {
    sp.Sum(&local, 1);
    return local;
  };

  // Every entry of these is written before it is read.
  auto work = [&sp] {
    if constexpr (requires { sp.Recycled(); })
      return sp.Recycled();
    else
      return sp.Make();
  };
  std::vector<Vector> R, U;
  for (int k = 0; k <= l; ++k) {
    R.push_back(work());
    U.push_back(work());
  }
  // The iterate is a vector of the space so that b - A x^ can be measured.
  Vector X = work(), RT = work();
  KeepAtExit<Space> keep{sp, R, U, X, RT};
  double* const rt = sp.Data(RT);
  double* xOwn = sp.Data(x);
  std::vector<double*> r(l + 1), u(l + 1);
  for (int k = 0; k <= l; ++k) {
    r[k] = sp.Data(R[k]);
    u[k] = sp.Data(U[k]);
  }
  double* xh = sp.Data(X);
  // One reduction gives ||b||^2, whether any rank starts away from 0, and
  // for a start at 0, where b - A x is b itself and needs no product, the
  // start vectors' R[0].R[0]: a rank whose x is 0 forms them beside ||b||^2
  // in one read of b, and forms them again from b - A x where another's is not.
  const bool zeroHere = std::none_of(xOwn, xOwn + n, [](double v) { return v != 0.0; });
  double start[3] = {0.0, zeroHere ? 0.0 : 1.0, 0.0};
  if (zeroHere)
    start[0] = StartFromZero(b.data(), b.size(), std::min(sp.Rows(), n), rt, r[0], xOwn, xh, n, start[2]);
  else
    start[0] = LocalDot(b.data(), b.data(), b.size());
  sp.Sum(start, 3);
  const bool fromZero = start[1] == 0.0;
  if (!fromZero) sp.Residual(x, b, U[0], RT);  // U[0] is scratch until the first direction overwrites it
  const double bnorm = std::sqrt(start[0]);
  const std::string name = "BiCGstab(" + std::to_string(l) + ")";
  if (RejectRhs(name, bnorm)) return {Outcome(Status::InvalidArgument, 0, 0.0), false};
  if (std::fabs(bnorm) < 1e-35) {
    std::fill(xOwn, xOwn + n, 0.0);
    return {Outcome(Status::ZeroRhs, 0, 0.0), false};
  }
  // ||b - A v|| / ||b|| afresh, b - A v left in R[1] with U[l] as scratch:
  // both are rebuilt before the next cycle reads them. `checked`: v is the
  // iterate whose finiteness the cycle's last pass has just confirmed.
  auto trueResidual = [&](Vector& v, bool checked) {
    sp.Residual(v, b, U[l], R[1]);
    return std::sqrt(sum(LocalDot(r[1], r[1], n) + (checked ? 0.0 : FinitePenalty(sp.Data(v), n)))) / bnorm;
  };
  ClaimCheck claims;
  std::vector<std::vector<double>> tau(l + 1, std::vector<double>(l + 1, 0.0));
  std::vector<double> sigma(l + 1, 0.0), gam(l + 1, 0.0), gp(l + 1, 0.0), gpp(l + 1, 0.0);
  // C[0] is e0 (for R0 . R^j); rows 1..l the coefficient form of R^j.
  std::vector<std::vector<double>> C(l + 1, std::vector<double>(l + 1, 0.0));
  C[0][0] = 1.0;
  std::vector<double> gram(static_cast<std::size_t>((l + 1) * (l + 1))), xc(l + 1, 0.0), rc(l + 1, 0.0);
  double alpha = 0.0, rho0 = 1.0, omega = 1.0;
  const std::string head = name + " Iteration ";
  const double* shadow = rt;
  double sums[3];

  // R[0].r~ and R[0].R[0], carried from the end of each cycle into the next;
  // R[0] is r~ here, so both are one sum.
  if (fromZero) {
    sums[0] = sums[1] = start[2];
  } else {
    sums[0] = sums[1] = StartVectors(rt, r[0], xOwn, xh, n);
    sp.Sum(sums, 2);
  }
  double rho1Next = sums[0];
  double e = std::sqrt(sums[1]) / bnorm;
  if (!std::isfinite(e)) {
    ReportRejected(name, "b - A x of the start vector is not finite");
    return {Outcome(Status::InvalidArgument, 0, 0.0), false};
  }

  auto vanishes = [&](double v) { return rules.nanVanishes ? !(std::fabs(v) > 0.0) : v == 0.0; };
  Status status = Status::IterationLimit;
  // U[0] is 0 at a start and a restart. It is never written so: the first
  // direction is R[0] - beta 0, formed from R[0] alone with the same bits.
  bool freshDirection = true;
  int i = 1;
  for (; i <= maxIter; ++i) {
    rho0 = -omega * rho0;
    for (int j = 0; j < l; ++j) {
      const double rho1 = j == 0 ? rho1Next : sum(LocalDot(r[j], shadow, n));
      if (vanishes(rho0)) {
        BreakdownMessage(l, "rho0");
        break;
      }
      const double beta = alpha * rho1 / rho0;
      rho0 = rho1;
      // One vector at a time: each pass streams two vectors in simd.
      int first = 0;
      if (freshDirection) {
        double* __restrict u0 = u[0];
        const double* __restrict r0 = r[0];
        const double shift = beta * 0.0;
#pragma omp simd
        for (std::size_t p = 0; p < n; ++p) u0[p] = r0[p] - shift;
        freshDirection = false;
        first = 1;
      }
      for (int k = first; k <= j; ++k) {
        double* __restrict uk = u[k];
        const double* __restrict rk = r[k];
#pragma omp simd
        for (std::size_t p = 0; p < n; ++p) uk[p] = rk[p] - beta * uk[p];
      }
      sp.Apply(U[j], U[j + 1]);
      const double gamma = sum(LocalDot(u[j + 1], shadow, n));
      if (vanishes(gamma)) {
        if (rules.gammaFallsBack) return {Outcome(Status::Breakdown, i, e), true};
        const bool shadowLeft = rules.gammaMessageByEntry ? std::any_of(rt, rt + n, [](double v) { return v >= 1e-14; })
                                                          : sum(LocalDot(shadow, shadow, n)) != 0.0;
        if (shadowLeft) BreakdownMessage(l, "gamma");
        break;
      }
      alpha = rho0 / gamma;
      for (int k = 0; k <= j; ++k) {
        double* __restrict rk = r[k];
        const double* __restrict uk = u[k + 1];
#pragma omp simd
        for (std::size_t p = 0; p < n; ++p) rk[p] -= alpha * uk[p];
      }
      {
        double* __restrict xp = xh;
        const double* __restrict u0 = u[0];
#pragma omp simd
        for (std::size_t p = 0; p < n; ++p) xp[p] += alpha * u0[p];
      }
      sp.Apply(R[j], R[j + 1]);
    }

    // Polynomial part: modified Gram-Schmidt on R[1..l], in a fused space on
    // coefficients, R^j = sum C[j][i] R[i], from the Gram matrix of R[0..l]
    // (one sweep and one reduction instead of l(l+1)/2 of each). Where a
    // pivot keeps too little of its vector for the Gram matrix to resolve it,
    // or without fusion, the vectors themselves are orthogonalised.
    int degree = l;
    bool inCoefficients = false;
    if constexpr (Space::kFused) {
      GramOf(r.data(), l, n, gram.data());
      sp.Sum(gram.data(), static_cast<int>(gram.size()));
      inCoefficients = CoefficientGramSchmidt(gram, l, C, tau, sigma, gp);
    }
    if (!inCoefficients) {
      // Each pass applies the previous projection and forms the next inner
      // products on the updated vector.
      for (int j = 1; j <= l; ++j) {
        double* rj = r[j];
        for (int k = 1; k <= j; ++k) {
          const double* prev = k > 1 ? r[k - 1] : rj;
          const double t = k > 1 ? tau[k - 1][j] : 0.0;
          ProjectAndSum<Space::kFused>(rj, prev, t, k, k < j ? r[k] : nullptr, r[0], k == j, n, sums);
          if (k < j) {
            sp.Sum(sums, 1);
            tau[k][j] = sums[0] / sigma[k];
          } else {
            sp.Sum(sums, 2);
          }
        }
        sigma[j] = sums[0];
        if (vanishes(sigma[j])) {
          if (rules.fallback) return {Outcome(Status::Breakdown, i, e), true};
          BreakdownHead(l);
          *kGCout << "sigma[j] " << sum(LocalDot(rj, r[0], n)) << std::endl;
          degree = j - 1;
          break;
        }
        gp[j] = sums[1] / sigma[j];
      }
      for (int j = 1; j <= l; ++j)
        for (int k = 0; k <= l; ++k) C[j][k] = j == k ? 1.0 : 0.0;
    }

    if (degree >= 1) {
      gam[degree] = gp[degree];
      omega = gam[degree];
      for (int j = degree - 1; j >= 1; --j) {
        double s = 0.0;
        for (int k = j + 1; k <= degree; ++k) s += tau[j][k] * gam[k];
        gam[j] = gp[j] - s;
      }
      for (int j = 1; j <= degree - 1; ++j) {
        double s = 0.0;
        for (int k = j + 1; k <= degree - 1; ++k) s += tau[j][k] * gam[k + 1];
        gpp[j] = gam[j + 1] + s;
      }
      // The same in terms of R[1..l]: x^ += sum xc[i] R[i], R0 -= sum rc[i] R[i].
      for (int a = 1; a <= degree; ++a) {
        double sx = 0.0, sr = 0.0;
        for (int j = a; j <= degree; ++j) {
          if (j < degree) sx += gpp[j] * C[j][a];
          sr += gp[j] * C[j][a];
        }
        xc[a] = Space::kFused ? sx : gpp[a];
        rc[a] = Space::kFused ? sr : gp[a];
      }
      // x^ += g1 R0; R0 -= g'd R^d; U0 -= gd Ud; then for j < d: U0 -= gj Uj,
      // x^ += g''j R^j, R0 -= g'j R^j; fused with R0.r~, R0.R0 of the result
      // and a finite check of x^.
      double s0 = 0.0, s1 = 0.0, s2 = 0.0;
      double* r0 = r[0];
      double* u0 = u[0];
      const double* rd = r[degree];
      const double* ud = u[degree];
#pragma omp simd reduction(+ : s0, s1, s2)
      for (std::size_t p = 0; p < n; ++p) {
        double xp = xh[p] + gam[1] * r0[p];
        double rp = r0[p] - rc[degree] * rd[p];
        double up = u0[p] - gam[degree] * ud[p];
        for (int j = 1; j <= degree - 1; ++j) {
          up -= gam[j] * u[j][p];
          xp += xc[j] * r[j][p];
          rp -= rc[j] * r[j][p];
        }
        xh[p] = xp;
        r0[p] = rp;
        u0[p] = up;
        s0 += rp * shadow[p];
        s1 += rp * rp;
        s2 += xp - xp;
      }
      sums[0] = s0;
      sums[1] = s1;
      sums[2] = s2;
    }
    if (!Space::kFused || degree < 1) {
      sums[0] = LocalDot(r[0], shadow, n);
      sums[1] = LocalDot(r[0], r[0], n);
      sums[2] = FinitePenalty(xh, n);
    }
    sp.Sum(sums, 3);
    rho1Next = sums[0];
    e = std::sqrt(sums[1]) / bnorm;

    // An overflow anywhere in the cycle shows here.
    if (!std::isfinite(e) || sums[2] != 0.0 || !std::isfinite(rho1Next) || !std::isfinite(omega) ||
        !std::isfinite(alpha)) {
      if (rules.fallback) return {Outcome(Status::Breakdown, i, e), true};
      // x still holds the last finite iterate.
      std::copy(xOwn, xOwn + n, xh);
      e = trueResidual(X, false);
      status = Status::Breakdown;
      break;
    }
    if (rules.xFollows) std::copy(xh, xh + n, xOwn);
    if (rules.everyCycle || i % 10 == 1 || e < tolerance) Progress(rules.everyCycle, head, i, e);
    if (e < tolerance) {
      // The updated residual drifts from b - A x^: only the latter counts.
      e = trueResidual(X, true);
      if (claims.Ends(e, tolerance, status)) break;
      // Start afresh from b - A x^, with it as the new shadow residual.
      std::copy(r[1], r[1] + n, r[0]);
      freshDirection = true;
      std::copy(r[0], r[0] + n, rt);
      rho1Next = sum(LocalDot(r[0], shadow, n));
      alpha = 0.0;
      rho0 = 1.0;
      omega = 1.0;
    }
  }

  const int done = i <= maxIter ? i : std::max(maxIter, 0);
  if (status == Status::IterationLimit && maxIter > 0) {
    // Every cycle ends with the finite check of x^; a limit is reached only
    // past it.
    e = trueResidual(X, true);
    if (!std::isfinite(e) && rules.fallback) return {Outcome(Status::Breakdown, done, e), true};
  }
  std::copy(xh, xh + n, xOwn);
  return {Conclude(name, status, done, e, tolerance, maxIter, "cycles"), false};
}

// Plain BiCGStab with both convergence tests on recomputed residuals.
template <class Space>
SolveOutcome BiCGStab(Space& sp, typename Space::Vector& x, const std::vector<double>& b, double tolerance,
                      int maxIter, bool everyCycle) {
  using Vector = typename Space::Vector;
  using Status = SolveOutcome::Status;
  const std::size_t n = sp.n;
  auto dot = [&](const double* a, const double* c) {
    double s = LocalDot(a, c, n);
    sp.Sum(&s, 1);
    return s;
  };
  Vector xw = sp.Make(), p = sp.Make(), h = sp.Make(), s = sp.Make(), v = sp.Make(), t = sp.Make(),
         scratch = sp.Make(), xn = sp.Make();
  double* xOwn = sp.Data(x);
  std::copy(xOwn, xOwn + n, sp.Data(xw));
  std::vector<double> r(n), rt(n), res(n);
  sp.Residual(xw, b, scratch, h);  // h is written afresh before each read below
  std::copy(sp.Data(h), sp.Data(h) + n, r.begin());
  double bb = LocalDot(b.data(), b.data(), b.size());
  sp.Sum(&bb, 1);
  const double bnorm = std::sqrt(bb);
  if (RejectRhs("BiCGstab", bnorm)) return Outcome(Status::InvalidArgument, 0, 0.0);
  if (std::fabs(bnorm) < 1e-35) {
    std::fill(xOwn, xOwn + n, 0.0);
    return Outcome(Status::ZeroRhs, 0, 0.0);
  }
  rt = r;
  double rhoOld = 1.0, alpha = 1.0, omega = 1.0;
  double e = std::sqrt(dot(r.data(), r.data())) / bnorm;
  if (!std::isfinite(e)) {
    ReportRejected("BiCGstab", "b - A x of the start vector is not finite");
    return Outcome(Status::InvalidArgument, 0, 0.0);
  }
  auto relResidual = [&](Vector& y) {
    double local = sp.ResidualSquares(y, b, scratch, res.data()) + FinitePenalty(sp.Data(y), n);
    sp.Sum(&local, 1);
    return std::sqrt(local) / bnorm;
  };
  // Every figure handed to the end is ||b - A result|| / ||b|| measured for
  // that result, and every result is finite: an iterate whose residual did
  // not come out finite is never returned.
  auto finish = [&](Vector& result, Status status, int it, double err) {
    const double* from = sp.Data(result);
    std::copy(from, from + n, xOwn);
    return Conclude("BiCGstab", status, it, err, tolerance, maxIter, "iterations");
  };

  double *pp = sp.Data(p), *hh = sp.Data(h), *ss = sp.Data(s);
  const double *vv = sp.Data(v), *tt = sp.Data(t);
  const std::string head = "BiCGstab Iteration ";
  for (int i = 1; i <= maxIter; ++i) {
    const double rho = dot(rt.data(), r.data());
    const double beta = (rho / rhoOld) * (alpha / omega);
    if (rhoOld == 0.0 || !std::isfinite(beta)) return finish(xw, Status::Breakdown, i - 1, e);
    for (std::size_t k = 0; k < n; ++k) pp[k] = r[k] + beta * (pp[k] - omega * vv[k]);
    sp.Apply(p, v);
    const double L = dot(rt.data(), vv);
    const double alphaNew = rho / L;
    // A vanishing or overflowing step (rho / L = inf) ends on the last iterate.
    if (!(std::fabs(L) > 0.0) || !std::isfinite(alphaNew)) return finish(xw, Status::Breakdown, i - 1, e);
    alpha = alphaNew;
    const double* xwOwn = sp.Data(xw);
    for (std::size_t k = 0; k < n; ++k) hh[k] = xwOwn[k] + alpha * pp[k];
    const double eh = relResidual(h);
    if (!std::isfinite(eh)) return finish(xw, Status::Breakdown, i - 1, e);
    if (eh < tolerance) {
      Progress(everyCycle, head, i, eh);
      return finish(h, Status::Converged, i, eh);
    }
    for (std::size_t k = 0; k < n; ++k) ss[k] = r[k] - alpha * vv[k];
    sp.Apply(s, t);
    omega = dot(tt, ss) / dot(tt, tt);
    if (!std::isfinite(omega) || omega == 0.0) return finish(h, Status::Breakdown, i, eh);
    // The new iterate goes to xn first: h stays the fallback until the new
    // one has a finite residual.
    double* xnOwn = sp.Data(xn);
    for (std::size_t k = 0; k < n; ++k) xnOwn[k] = hh[k] + omega * ss[k];
    const double en = relResidual(xn);
    if (!std::isfinite(en)) return finish(h, Status::Breakdown, i, eh);
    std::swap(xw, xn);
    e = en;
    if (everyCycle || i % 10 == 1 || e < tolerance) Progress(everyCycle, head, i, e);
    if (e < tolerance) return finish(xw, Status::Converged, i, e);
    for (std::size_t k = 0; k < n; ++k) r[k] = ss[k] - omega * tt[k];
    rhoOld = rho;
  }
  return finish(xw, Status::IterationLimit, std::max(maxIter, 0), e);
}

}  // namespace krylov
