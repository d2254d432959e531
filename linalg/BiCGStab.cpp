// Distributed BiCGStab(l) and plain BiCGStab, each for A x = b and for the
// two-matrix operator M y = y + w o (P A P y). Work vectors are shaped once
// per call; the cycles allocate nothing.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/KrylovKernels.h"

namespace {

using PVec = parvector<double>;
using Status = SolveOutcome::Status;

std::vector<double>& Own(PVec& v) { return v.slots.at(static_cast<std::size_t>(kMyRank)); }

// The operator of a solve: A, or M = I + diag(w) P A P.
class Operator {
 public:
  Operator(const FemMatrix& fm, CSRFormat& A, CSRFormat* P, std::vector<double> weights)
      : fm_(fm), A_(A), P_(P), w_(std::move(weights)) {
    const init_parvector& layout = fm.layouts.at(static_cast<std::size_t>(A.layoutIndex));
    if (P_) {
      q1_.resize(layout);
      q2_.resize(layout);
    }
    // Positions beyond this rank's nodes (none on the node layout) keep P A P v.
    const auto& nodes = fm.rankNodes;
    m_ = static_cast<std::size_t>(kMyRank) < nodes.size() ? nodes[kMyRank].size()
                                                         : std::numeric_limits<std::size_t>::max();
  }

  // out = op(v); v's ghost slots are refreshed on the way.
  void Apply(PVec& v, PVec& out) {
    if (!P_) {
      Product(A_, v, out);
      return;
    }
    Product(*P_, v, q1_);
    Product(A_, q1_, q2_);
    Product(*P_, q2_, out);
    std::vector<double>& o = Own(out);
    const std::vector<double>& in = Own(v);
    const std::size_t m = std::min({m_, o.size(), w_.size()});
    for (std::size_t k = 0; k < m; ++k) o[k] = in[k] + w_[k] * o[k];
  }

  // r = b - op(x) on the owned positions (0 where the operator has no row).
  void Residual(PVec& x, const std::vector<double>& b, PVec& scratch, std::vector<double>& r) {
    Apply(x, scratch);
    const std::vector<double>& ax = Own(scratch);
    const std::size_t rows = std::min(RowsOf(), r.size());
    for (std::size_t k = 0; k < r.size(); ++k) r[k] = k < rows ? b[k] - ax[k] : 0.0;
  }

 private:
  std::size_t RowsOf() const {
    const std::size_t rows = A_.productRows.Rows();
    return P_ ? std::min(rows, P_->productRows.Rows()) : rows;
  }
  void Product(const CSRFormat& M, PVec& v, PVec& out) {
    std::vector<double>& o = Own(out);
    if (M.productRows.Rows() < o.size()) std::fill(o.begin(), o.end(), 0.0);
    fm_.MatVecMPI(M, out, v);
  }

  const FemMatrix& fm_;
  CSRFormat& A_;
  CSRFormat* P_;
  std::vector<double> w_;
  std::size_t m_ = 0;
  PVec q1_, q2_;
};

struct LResult {
  SolveOutcome outcome;
  bool fallback = false;
};

void BreakdownMessage(int l, const char* tag) {
  *kGCout << "problem in BiCGstab(" << l << ") iterative solver" << std::endl << tag << std::endl;
}

void Progress(const std::string& head, int i, double e) {
  *kGCout << head << i << " " << "Error: " << std::scientific << std::setprecision(4) << e
          << std::endl;
}

// G[a][b] = R[a] . R[b] (a <= b; the lower half is left) over the owned
// entries, G of (l+1)^2 entries row by row. Blocks stay in the first-level
// cache while up to four products with R[a] run together.
void GramOf(double* const* r, int l, std::size_t n, double* G) {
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
bool CoefficientGramSchmidt(std::vector<double>& G, int l, std::vector<std::vector<double>>& C,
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

// BiCGStab(l) after Sleijpen and Fokkema. `twoMatrix` selects the breakdown
// rules of the two-matrix form (no fallback on a vanishing gamma).
LResult RunBiCGStabL(FemMatrix& fm, Operator& op, PVec& x, const std::vector<double>& b, int l,
                     bool twoMatrix) {
  const WMPI_Handle comm = fm.comm;
  const init_parvector& layout = fm.layouts.at(static_cast<std::size_t>(x.layoutIndex));
  std::vector<double>& xOwn = Own(x);
  const std::size_t n = xOwn.size();
  auto dot = [&](const std::vector<double>& a, const std::vector<double>& c) {
    return krylov::Dot(a, c, comm);
  };

  std::vector<PVec> R(l + 1, PVec(layout)), U(l + 1, PVec(layout));
  std::vector<double> rt(n);
  op.Residual(x, b, U[0], rt);  // U[0] is scratch until it is zeroed below
  const double bnorm = std::sqrt(dot(b, b));
  const std::string name = "BiCGstab(" + std::to_string(l) + ")";
  if (krylov::RejectRhs(name, bnorm)) return {krylov::Outcome(Status::InvalidArgument, 0, 0.0), false};
  if (std::fabs(bnorm) < 1e-35) {
    std::fill(xOwn.begin(), xOwn.end(), 0.0);
    return {krylov::Outcome(Status::ZeroRhs, 0, 0.0), false};
  }
  Own(R[0]) = rt;
  std::fill(Own(U[0]).begin(), Own(U[0]).end(), 0.0);
  // The iterate is a distributed vector so that b - A x^ can be measured.
  PVec X(layout);
  Own(X) = xOwn;
  std::vector<double>& xhat = Own(X);
  // b - A x^ afresh, into R[1] with U[l] as scratch: both are rebuilt before
  // the next cycle reads them.
  auto trueResidual = [&]() {
    std::vector<double>& t = Own(R[1]);
    op.Residual(X, b, U[l], t);
    const double local = krylov::LocalDot(t.data(), t.data(), n) + krylov::FinitePenalty(xhat.data(), n);
    return std::sqrt(krylov::GlobalSum(local, comm)) / bnorm;
  };
  krylov::ClaimCheck claims;
  std::vector<std::vector<double>> tau(l + 1, std::vector<double>(l + 1, 0.0));
  std::vector<double> sigma(l + 1, 0.0), gam(l + 1, 0.0), gp(l + 1, 0.0), gpp(l + 1, 0.0);
  // C[0] is e0 (for R0 . R^j); rows 1..l the coefficient form of R^j.
  std::vector<std::vector<double>> C(l + 1, std::vector<double>(l + 1, 0.0));
  C[0][0] = 1.0;
  std::vector<double> gram(static_cast<std::size_t>((l + 1) * (l + 1))), xc(l + 1, 0.0), rc(l + 1, 0.0);
  double alpha = 0.0, rho0 = 1.0, omega = 1.0;
  const std::string head = "BiCGstab(" + std::to_string(l) + ") Iteration ";

  // Raw views of the owned slots; the passes below fuse the updates that
  // touch the same vectors, element by element in the same order as the
  // separate updates would, so the arithmetic is unchanged.
  std::vector<double*> r(l + 1), u(l + 1);
  for (int k = 0; k <= l; ++k) {
    r[k] = Own(R[k]).data();
    u[k] = Own(U[k]).data();
  }
  double* xh = xhat.data();
  const double* shadow = rt.data();
  double sums[3];
  auto reduce = [&](int count) { WMPI_Allreduce(sums, sums, count, WMPI_DOUBLE, WMPI_SUM, comm); };

  // R[0].r~ and R[0].R[0], carried from the end of each cycle into the next.
  sums[0] = krylov::LocalDot(r[0], shadow, n);
  sums[1] = krylov::LocalDot(r[0], r[0], n);
  reduce(2);
  double rho1Next = sums[0];
  double e = std::sqrt(sums[1]) / bnorm;
  if (!std::isfinite(e)) {
    krylov::ReportRejected(name, "b - A x of the start vector is not finite");
    return {krylov::Outcome(Status::InvalidArgument, 0, 0.0), false};
  }

  Status status = Status::IterationLimit;
  int i = 1;
  for (; i <= fm.maxIter; ++i) {
    rho0 = -omega * rho0;
    for (int j = 0; j < l; ++j) {
      const double rho1 = j == 0 ? rho1Next : dot(Own(R[j]), rt);
      if (!(std::fabs(rho0) > 0.0)) {
        BreakdownMessage(l, "rho0");
        break;
      }
      const double beta = alpha * rho1 / rho0;
      rho0 = rho1;
      // One vector at a time: each pass streams two vectors in simd.
      for (int k = 0; k <= j; ++k) {
        double* __restrict uk = u[k];
        const double* __restrict rk = r[k];
#pragma omp simd
        for (std::size_t p = 0; p < n; ++p) uk[p] = rk[p] - beta * uk[p];
      }
      op.Apply(U[j], U[j + 1]);
      const double gamma = dot(Own(U[j + 1]), rt);
      if (!(std::fabs(gamma) > 0.0)) {
        if (!twoMatrix) return {krylov::Outcome(Status::Breakdown, i, e), true};
        bool shadowLeft = false;
        for (double v : rt) shadowLeft = shadowLeft || v >= 1e-14;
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
      op.Apply(R[j], R[j + 1]);
    }

    // Polynomial part. Modified Gram-Schmidt on R[1..l] is carried out on
    // coefficients, R^j = sum C[j][i] R[i], from the Gram matrix of R[0..l]:
    // one sweep and one reduction instead of l(l+1)/2 of each. Where a
    // pivot keeps too little of its vector for the Gram matrix to resolve it,
    // the cycle orthogonalises the vectors themselves instead.
    GramOf(r.data(), l, n, gram.data());
    WMPI_Allreduce(gram.data(), gram.data(), static_cast<int>(gram.size()), WMPI_DOUBLE, WMPI_SUM, comm);
    // A resolved pivot is positive, so only the vector path can break down.
    if (!CoefficientGramSchmidt(gram, l, C, tau, sigma, gp)) {
      // Modified Gram-Schmidt on R[1..l]: each pass applies the previous
      // projection and forms the next inner products on the updated vector.
      for (int j = 1; j <= l; ++j) {
        double* rj = r[j];
        for (int k = 1; k <= j; ++k) {
          // The first pass has no projection to apply: rj - 0 rj is rj exactly.
          const double* prev = k > 1 ? r[k - 1] : rj;
          const double t = k > 1 ? tau[k - 1][j] : 0.0;
          if (k < j) {
            const double* rk = r[k];
            double s0 = 0.0;
#pragma omp simd reduction(+ : s0)
            for (std::size_t p = 0; p < n; ++p) {
              rj[p] -= t * prev[p];
              s0 += rj[p] * rk[p];
            }
            sums[0] = s0;
            reduce(1);
            tau[k][j] = sums[0] / sigma[k];
          } else {
            const double* r0 = r[0];
            double s0 = 0.0, s1 = 0.0;
#pragma omp simd reduction(+ : s0, s1)
            for (std::size_t p = 0; p < n; ++p) {
              rj[p] -= t * prev[p];
              s0 += rj[p] * rj[p];
              s1 += r0[p] * rj[p];
            }
            sums[0] = s0;
            sums[1] = s1;
            reduce(2);
          }
        }
        sigma[j] = sums[0];
        if (!(std::fabs(sigma[j]) > 0.0)) return {krylov::Outcome(Status::Breakdown, i, e), true};
        gp[j] = sums[1] / sigma[j];
      }
      for (int j = 1; j <= l; ++j)
        for (int k = 0; k <= l; ++k) C[j][k] = j == k ? 1.0 : 0.0;
    }
    gam[l] = gp[l];
    omega = gam[l];
    for (int j = l - 1; j >= 1; --j) {
      double s = 0.0;
      for (int k = j + 1; k <= l; ++k) s += tau[j][k] * gam[k];
      gam[j] = gp[j] - s;
    }
    for (int j = 1; j <= l - 1; ++j) {
      double s = 0.0;
      for (int k = j + 1; k <= l - 1; ++k) s += tau[j][k] * gam[k + 1];
      gpp[j] = gam[j + 1] + s;
    }

    // The same in terms of R[1..l]: x^ += sum xc[i] R[i], R0 -= sum rc[i] R[i].
    for (int a = 1; a <= l; ++a) {
      double sx = 0.0, sr = 0.0;
      for (int j = a; j <= l; ++j) {
        if (j < l) sx += gpp[j] * C[j][a];
        sr += gp[j] * C[j][a];
      }
      xc[a] = sx;
      rc[a] = sr;
    }
    // x^ += g1 R0; R0 -= g'l R^l; U0 -= gl Ul; then for j < l: U0 -= gj Uj,
    // x^ += g''j R^j, R0 -= g'j R^j; with R0.r~ and R0.R0 of the result.
    {
      double s0 = 0.0, s1 = 0.0;
      double* r0 = r[0];
      double* u0 = u[0];
#pragma omp simd reduction(+ : s0, s1)
      for (std::size_t p = 0; p < n; ++p) {
        double xp = xh[p] + gam[1] * r0[p];
        double rp = r0[p] - rc[l] * r[l][p];
        double up = u0[p] - gam[l] * u[l][p];
        for (int j = 1; j <= l - 1; ++j) {
          up -= gam[j] * u[j][p];
          xp += xc[j] * r[j][p];
          rp -= rc[j] * r[j][p];
        }
        xh[p] = xp;
        r0[p] = rp;
        u0[p] = up;
        s0 += rp * shadow[p];
        s1 += rp * rp;
      }
      sums[0] = s0;
      sums[1] = s1;
      reduce(2);
      rho1Next = sums[0];
    }

    e = std::sqrt(sums[1]) / bnorm;
    // An overflow anywhere in the cycle shows here; the caller's x is still
    // the start vector, from which the plain form takes over.
    if (!std::isfinite(e) || !std::isfinite(rho1Next) || !std::isfinite(omega))
      return {krylov::Outcome(Status::Breakdown, i, e), true};
    if (i % 10 == 1 || e < fm.tolerance) Progress(head, i, e);
    if (e < fm.tolerance) {
      // The updated residual drifts from b - A x^: only the latter counts.
      e = trueResidual();
      if (claims.Ends(e, fm.tolerance, status)) break;
      // Start afresh from b - A x^, with it as the new shadow residual.
      std::copy(Own(R[1]).begin(), Own(R[1]).end(), r[0]);
      std::fill(u[0], u[0] + n, 0.0);
      std::copy(r[0], r[0] + n, rt.begin());
      sums[0] = krylov::LocalDot(r[0], shadow, n);
      reduce(1);
      rho1Next = sums[0];
      alpha = 0.0;
      rho0 = 1.0;
      omega = 1.0;
    }
  }

  const int done = i <= fm.maxIter ? i : (fm.maxIter > 0 ? fm.maxIter : 0);
  if (status == Status::IterationLimit) {
    e = i > 1 || fm.maxIter > 0 ? trueResidual() : e;
    if (!std::isfinite(e)) return {krylov::Outcome(Status::Breakdown, done, e), true};
  }
  std::copy(xhat.begin(), xhat.end(), xOwn.begin());
  return {krylov::Conclude(name, status, done, e, fm.tolerance, fm.maxIter, "cycles"), false};
}

// Plain BiCGStab (van der Vorst) with both convergence tests on recomputed
// residuals, as the fallback of the l-forms.
SolveOutcome RunBiCGStab(FemMatrix& fm, Operator& op, PVec& x, const std::vector<double>& b) {
  const WMPI_Handle comm = fm.comm;
  const init_parvector& layout = fm.layouts.at(static_cast<std::size_t>(x.layoutIndex));
  std::vector<double>& xOwn = Own(x);
  const std::size_t n = xOwn.size();
  auto dot = [&](const std::vector<double>& a, const std::vector<double>& c) {
    return krylov::Dot(a, c, comm);
  };

  PVec xw(layout), p(layout), h(layout), s(layout), v(layout), t(layout), scratch(layout),
      scratch2(layout);
  Own(xw) = xOwn;
  std::vector<double> r(n), rt(n), res(n);
  const std::vector<double>& vv = Own(v);
  const std::vector<double>& tt = Own(t);
  op.Residual(xw, b, scratch, r);
  const double bnorm = std::sqrt(dot(b, b));
  if (krylov::RejectRhs("BiCGstab", bnorm)) return krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  if (std::fabs(bnorm) < 1e-35) {
    std::fill(xOwn.begin(), xOwn.end(), 0.0);
    return krylov::Outcome(Status::ZeroRhs, 0, 0.0);
  }
  rt = r;
  double rhoOld = 1.0, alpha = 1.0, omega = 1.0;
  double e = std::sqrt(dot(r, r)) / bnorm;
  if (!std::isfinite(e)) {
    krylov::ReportRejected("BiCGstab", "b - A x of the start vector is not finite");
    return krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  }
  auto relResidual = [&](PVec& y) {
    op.Residual(y, b, scratch, res);
    const std::vector<double>& yo = Own(y);
    const double local = krylov::LocalDot(res.data(), res.data(), n) + krylov::FinitePenalty(yo.data(), n);
    return std::sqrt(krylov::GlobalSum(local, comm)) / bnorm;
  };
  // Every figure handed to the end is ||b - A result|| / ||b|| measured for
  // that result, and every result is finite: an iterate whose residual did
  // not come out finite is never returned.
  auto finish = [&](const std::vector<double>& result, Status status, int it, double err) {
    std::copy(result.begin(), result.end(), xOwn.begin());
    return krylov::Conclude("BiCGstab", status, it, err, fm.tolerance, fm.maxIter, "iterations");
  };

  const std::string head = "BiCGstab Iteration ";
  for (int i = 1; i <= fm.maxIter; ++i) {
    const double rho = dot(rt, r);
    const double beta = (rho / rhoOld) * (alpha / omega);
    if (rhoOld == 0.0 || !std::isfinite(beta)) return finish(Own(xw), Status::Breakdown, i - 1, e);
    std::vector<double>& pp = Own(p);
    for (std::size_t k = 0; k < n; ++k) pp[k] = r[k] + beta * (pp[k] - omega * vv[k]);
    op.Apply(p, v);
    const double L = dot(rt, vv);
    const double alphaNew = rho / L;
    // A vanishing or overflowing step (rho / L = inf) ends on the last iterate.
    if (!(std::fabs(L) > 0.0) || !std::isfinite(alphaNew)) return finish(Own(xw), Status::Breakdown, i - 1, e);
    alpha = alphaNew;
    std::vector<double>& hh = Own(h);
    const std::vector<double>& xwOwn = Own(xw);
    for (std::size_t k = 0; k < n; ++k) hh[k] = xwOwn[k] + alpha * pp[k];
    const double eh = relResidual(h);
    if (!std::isfinite(eh)) return finish(Own(xw), Status::Breakdown, i - 1, e);
    if (eh < fm.tolerance) {
      Progress(head, i, eh);
      return finish(hh, Status::Converged, i, eh);
    }
    std::vector<double>& ss = Own(s);
    for (std::size_t k = 0; k < n; ++k) ss[k] = r[k] - alpha * vv[k];
    op.Apply(s, t);
    omega = dot(tt, ss) / dot(tt, tt);
    if (!std::isfinite(omega) || omega == 0.0) return finish(hh, Status::Breakdown, i, eh);
    // The new iterate goes to scratch first: h stays the fallback until the
    // new one has a finite residual.
    std::vector<double>& xn = Own(scratch2);
    for (std::size_t k = 0; k < n; ++k) xn[k] = hh[k] + omega * ss[k];
    const double en = relResidual(scratch2);
    if (!std::isfinite(en)) return finish(hh, Status::Breakdown, i, eh);
    std::swap(Own(xw), xn);
    e = en;
    if (i % 10 == 1 || e < fm.tolerance) Progress(head, i, e);
    if (e < fm.tolerance) return finish(Own(xw), Status::Converged, i, e);
    for (std::size_t k = 0; k < n; ++k) r[k] = ss[k] - omega * tt[k];
    rhoOld = rho;
  }
  return finish(Own(xw), Status::IterationLimit, fm.maxIter > 0 ? fm.maxIter : 0, e);
}

bool RejectOrder(int l) {
  if (l >= 1) return false;
  krylov::ReportRejected("BiCGstab(" + std::to_string(l) + ")",
                         "polynomial order " + std::to_string(l) + " is below 1");
  return true;
}

// Refuses, on every rank alike, arguments the solve cannot use: an operand or
// matrix of another layout, stale product lists, b shorter than x, and for
// the two-matrix forms weights that do not cover this rank's nodes.
bool RejectArguments(const FemMatrix& fm, const std::string& name, const CSRFormat& A,
                     const CSRFormat* P, const PVec& x, const std::vector<double>& b,
                     const std::vector<double>* weights, const char* weightsName) {
  std::string problem = fm.ProductProblem(A, x, static_cast<std::size_t>(-1));
  if (problem.empty() && P) problem = fm.ProductProblem(*P, x, static_cast<std::size_t>(-1));
  if (problem.empty() &&
      (A.layoutIndex < 0 || static_cast<std::size_t>(A.layoutIndex) >= fm.layouts.size()))
    problem = "the matrix is on layout " + std::to_string(A.layoutIndex) + ", which does not exist";
  const std::size_t own = problem.empty() ? x.slots[static_cast<std::size_t>(kMyRank)].size() : 0;
  if (problem.empty() && b.size() < own) problem = "the right-hand side is shorter than x";
  if (problem.empty() && (A.productRows.Rows() > own || (P && P->productRows.Rows() > own)))
    problem = "the matrix has more rows than x";
  if (problem.empty() && weights) {
    const auto me = static_cast<std::size_t>(kMyRank);
    const std::size_t nodes = std::min(own, me < fm.rankNodes.size() ? fm.rankNodes[me].size() : 0);
    if (weights->size() < nodes)
      problem = std::string(weightsName) + " holds " + std::to_string(weights->size()) +
                " weights for " + std::to_string(nodes) + " nodes of this rank";
  }
  return krylov::AgreeRejected(name, problem, fm.comm);
}

}  // namespace

std::vector<double> FemMatrix::NodeWeights() const {
  const auto me = static_cast<std::size_t>(kMyRank);
  if (me >= nodeVolumes.slots.size() || me >= nodeFactors.slots.size()) return {};
  const std::vector<double>& vol = nodeVolumes.slots[me];
  const std::vector<double>& fac = nodeFactors.slots[me];
  std::vector<double> w(std::min(vol.size(), fac.size()));
  for (std::size_t k = 0; k < w.size(); ++k) w[k] = 4.0 / (vol[k] * fac[k]);
  return w;
}

SolveOutcome FemMatrix::BicGStabSolveLP(CSRFormat& A, parvector<double>& x, std::vector<double>& b,
                                        int l) {
  if (RejectOrder(l) ||
      RejectArguments(*this, "BiCGstab(" + std::to_string(l) + ")", A, nullptr, x, b, nullptr, ""))
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  Operator op(*this, A, nullptr, {});
  // A fallback restarts from the caller's start vector, which the cycles leave alone.
  LResult res = RunBiCGStabL(*this, op, x, b, l, false);
  if (!res.fallback) return lastSolve = res.outcome;
  return lastSolve = RunBiCGStab(*this, op, x, b);
}

SolveOutcome FemMatrix::BicGStabSolveP(CSRFormat& A, parvector<double>& x, std::vector<double>& b) {
  if (RejectArguments(*this, "BiCGstab", A, nullptr, x, b, nullptr, ""))
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  Operator op(*this, A, nullptr, {});
  return lastSolve = RunBiCGStab(*this, op, x, b);
}

SolveOutcome FemMatrix::BicGStabSolveLP(CSRFormat& A, CSRFormat& P, parvector<double>& x,
                                        std::vector<double>& b, int l) {
  if (RejectOrder(l) || RejectArguments(*this, "BiCGstab(" + std::to_string(l) + ")", A, &P, x, b,
                                         &operatorWeights, "operatorWeights"))
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  // The fallback keeps operatorWeights, so that it solves the same system
  // (Dirichlet rows with weight 0 included).
  Operator op(*this, A, &P, operatorWeights);
  LResult res = RunBiCGStabL(*this, op, x, b, l, true);
  if (!res.fallback) return lastSolve = res.outcome;
  return lastSolve = RunBiCGStab(*this, op, x, b);
}

SolveOutcome FemMatrix::BicGStabSolveP(CSRFormat& A, CSRFormat& P, parvector<double>& x,
                                       std::vector<double>& b) {
  std::vector<double> w = NodeWeights();
  if (RejectArguments(*this, "BiCGstab", A, &P, x, b, &w, "nodeVolumes * nodeFactors"))
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  Operator op(*this, A, &P, std::move(w));
  return lastSolve = RunBiCGStab(*this, op, x, b);
}
