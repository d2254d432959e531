// BiCGStab(l) and plain BiCGStab on a system held whole on this rank, with a
// sparse, a dense or a scaled dense operator. Work vectors are allocated once
// per call; x is updated in place as the solve goes on.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <ostream>
#include <string>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/KrylovKernels.h"

namespace {

using Vec = std::vector<double>;
using Apply = std::function<void(const Vec&, Vec&)>;
using Status = SolveOutcome::Status;

double Dot(const Vec& a, const Vec& b) { return krylov::LocalDot(a.data(), b.data(), a.size()); }

// The sparse members print like the distributed ones; the dense members print
// every cycle in whatever number format the log has.
struct Style {
  bool dense;
};

void Progress(const Style& st, const std::string& head, int i, double e) {
  *kGCout << head << i << " " << "Error: ";
  if (!st.dense) *kGCout << std::scientific << std::setprecision(4);
  *kGCout << e << std::endl;
}

void BreakdownHead(int l) { *kGCout << "problem in BiCGstab(" << l << ") iterative solver" << std::endl; }

// out = A v for a hash or compressed A.
void SparseApply(const CSRFormat& A, const Vec& v, Vec& out) {
  const std::size_t rows = std::min<std::size_t>(out.size(), A.hashMode ? A.hashRows.size() : A.rowColumns.size());
  for (std::size_t j = 0; j < rows; ++j) {
    double sum = 0.0;
    if (A.hashMode) {
      const double rs = A.rowScale[j];
      for (const auto& [c, val] : A.hashRows[j]) sum += val * rs * A.colScale[c] * v[c];
    } else {
      const std::vector<int>& cols = A.rowColumns[j];
      for (std::size_t k = 0; k < cols.size(); ++k) sum += v[cols[k]] * A.rowValues[j][k];
    }
    out[j] = sum;
  }
}

void DenseApply(const DenseMatrix& A, const Vec& v, Vec& out) {
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double* row = A[i].data();
    double s = 0.0;
    for (std::size_t k = 0; k < n; ++k) s += row[k] * v[k];
    out[i] = s;
  }
}

// BiCGStab(l). A vanishing sigma falls back through `fallback` when given, and
// otherwise shortens the polynomial to the steps computed so far.
Vec SerialL(FemMatrix& fm, const Apply& apply, Vec& x, const Vec& bIn, int l, const Style& st,
            const std::function<Vec()>& fallback) {
  const Vec b(bIn);  // x and b may be one vector
  const std::size_t n = x.size();
  std::vector<Vec> R(l + 1, Vec(n, 0.0)), U(l + 1, Vec(n, 0.0));
  Vec ax(n, 0.0);
  apply(x, ax);
  Vec rt(n);
  for (std::size_t k = 0; k < n; ++k) rt[k] = b[k] - ax[k];
  const double bnorm = std::sqrt(Dot(b, b));
  const std::string name = "BiCGstab(" + std::to_string(l) + ")";
  if (krylov::RejectRhs(name, bnorm)) {
    fm.lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
    return x;
  }
  if (std::fabs(bnorm) < 1e-35) {
    std::fill(x.begin(), x.end(), 0.0);
    fm.lastSolve = krylov::Outcome(Status::ZeroRhs, 0, 0.0);
    return x;
  }
  R[0] = rt;
  Vec xhat(x);
  std::vector<Vec> tau(l + 1, Vec(l + 1, 0.0));
  Vec sigma(l + 1, 0.0), gam(l + 1, 0.0), gp(l + 1, 0.0), gpp(l + 1, 0.0);
  double alpha = 0.0, rho0 = 1.0, omega = 1.0;
  double e = std::sqrt(Dot(rt, rt)) / bnorm;
  if (!std::isfinite(e)) {
    krylov::ReportRejected(name, "b - A x of the start vector is not finite");
    fm.lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
    return x;
  }
  const std::string head = name + " Iteration ";
  // ||b - A v|| / ||b|| afresh, leaving b - A v in ax.
  auto trueResidual = [&](const Vec& v) {
    std::fill(ax.begin(), ax.end(), 0.0);
    apply(v, ax);
    for (std::size_t k = 0; k < n; ++k) ax[k] = b[k] - ax[k];
    return std::sqrt(Dot(ax, ax) + krylov::FinitePenalty(v.data(), n)) / bnorm;
  };
  krylov::ClaimCheck claims;
  Status status = Status::IterationLimit;

  int i = 1;
  for (; i <= fm.maxIter; ++i) {
    rho0 = -omega * rho0;
    for (int j = 0; j < l; ++j) {
      const double rho1 = Dot(R[j], rt);
      if (rho0 == 0.0) {
        BreakdownHead(l);
        *kGCout << "rho0" << std::endl;
        break;
      }
      const double beta = alpha * rho1 / rho0;
      rho0 = rho1;
      for (int k = 0; k <= j; ++k)
        for (std::size_t p = 0; p < n; ++p) U[k][p] = R[k][p] - beta * U[k][p];
      apply(U[j], U[j + 1]);
      const double gamma = Dot(U[j + 1], rt);
      if (gamma == 0.0) {
        if (Dot(rt, rt) != 0.0) {
          BreakdownHead(l);
          *kGCout << "gamma" << std::endl;
        }
        break;
      }
      alpha = rho0 / gamma;
      for (int k = 0; k <= j; ++k) krylov::Axpy(R[k].data(), U[k + 1].data(), -alpha, n);
      apply(R[j], R[j + 1]);
      krylov::Axpy(xhat.data(), U[0].data(), alpha, n);
    }

    int degree = l;
    for (int j = 1; j <= l; ++j) {
      for (int k = 1; k < j; ++k) {
        tau[k][j] = Dot(R[j], R[k]) / sigma[k];
        krylov::Axpy(R[j].data(), R[k].data(), -tau[k][j], n);
      }
      sigma[j] = Dot(R[j], R[j]);
      if (sigma[j] == 0.0) {
        if (fallback) return fallback();
        BreakdownHead(l);
        *kGCout << "sigma[j] " << Dot(R[j], R[0]) << std::endl;
        degree = j - 1;
        break;
      }
      gp[j] = Dot(R[0], R[j]) / sigma[j];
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
      krylov::Axpy(xhat.data(), R[0].data(), gam[1], n);
      krylov::Axpy(R[0].data(), R[degree].data(), -gp[degree], n);
      krylov::Axpy(U[0].data(), U[degree].data(), -gam[degree], n);
      for (int j = 1; j <= degree - 1; ++j) {
        krylov::Axpy(U[0].data(), U[j].data(), -gam[j], n);
        krylov::Axpy(xhat.data(), R[j].data(), gpp[j], n);
        krylov::Axpy(R[0].data(), R[j].data(), -gp[j], n);
      }
    }
    e = std::sqrt(Dot(R[0], R[0])) / bnorm;
    // An overflow in the cycle shows in its residual: x keeps the last finite
    // iterate (or the start vector), or the fallback takes over.
    if (!std::isfinite(e + krylov::FinitePenalty(xhat.data(), n)) || !std::isfinite(omega) ||
        !std::isfinite(alpha)) {
      if (fallback) return fallback();
      e = trueResidual(x);
      status = Status::Breakdown;
      break;
    }
    x = xhat;
    if (st.dense || i % 10 == 1 || e < fm.tolerance) Progress(st, head, i, e);
    if (e < fm.tolerance) {
      // The updated residual drifts from b - A x: only the latter counts.
      e = trueResidual(x);
      if (claims.Ends(e, fm.tolerance, status)) break;
      // Start afresh from b - A x, with it as the new shadow residual.
      R[0] = ax;
      rt = ax;
      std::fill(U[0].begin(), U[0].end(), 0.0);
      alpha = 0.0;
      rho0 = 1.0;
      omega = 1.0;
    }
  }
  const int done = i <= fm.maxIter ? i : std::max(fm.maxIter, 0);
  if (status == Status::IterationLimit && fm.maxIter > 0) e = trueResidual(x);
  fm.lastSolve = krylov::Conclude(name, status, done, e, fm.tolerance, fm.maxIter, "cycles");
  return x;
}

// Plain BiCGStab with recomputed residuals at h and at the new iterate.
Vec SerialPlain(FemMatrix& fm, const Apply& apply, Vec& x, const Vec& bIn, const Style& st) {
  const Vec b(bIn);
  const std::size_t n = x.size();
  Vec r(n), ax(n, 0.0), p(n, 0.0), v(n, 0.0), h(n), s(n), t(n, 0.0);
  apply(x, ax);
  for (std::size_t k = 0; k < n; ++k) r[k] = b[k] - ax[k];
  const double bnorm = std::sqrt(Dot(b, b));
  if (krylov::RejectRhs("BiCGstab", bnorm)) {
    fm.lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
    return x;
  }
  if (std::fabs(bnorm) < 1e-35) {
    std::fill(x.begin(), x.end(), 0.0);
    fm.lastSolve = krylov::Outcome(Status::ZeroRhs, 0, 0.0);
    return x;
  }
  const Vec rt(r);
  double rhoOld = 1.0, alpha = 1.0, omega = 1.0;
  double e = std::sqrt(Dot(r, r)) / bnorm;
  if (!std::isfinite(e)) {
    krylov::ReportRejected("BiCGstab", "b - A x of the start vector is not finite");
    fm.lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
    return x;
  }
  auto relResidual = [&](const Vec& y) {
    std::fill(ax.begin(), ax.end(), 0.0);
    apply(y, ax);
    double s2 = 0.0;
    for (std::size_t k = 0; k < n; ++k) s2 += (b[k] - ax[k]) * (b[k] - ax[k]);
    return std::sqrt(s2 + krylov::FinitePenalty(y.data(), n)) / bnorm;
  };
  // Every figure handed to the end was measured for the result returned, and
  // no result whose residual is not finite is returned.
  auto end = [&](const Vec& result, Status status, int it, double err) {
    if (&result != &x) x = result;
    fm.lastSolve = krylov::Conclude("BiCGstab", status, it, err, fm.tolerance, fm.maxIter, "iterations");
    return x;
  };

  const std::string head = "BiCGstab Iteration ";
  Vec xn(n);
  for (int i = 1; i <= fm.maxIter; ++i) {
    const double rho = Dot(rt, r);
    const double beta = (rho / rhoOld) * (alpha / omega);
    if (rhoOld == 0.0 || !std::isfinite(beta)) return end(x, Status::Breakdown, i - 1, e);
    for (std::size_t k = 0; k < n; ++k) p[k] = r[k] + beta * (p[k] - omega * v[k]);
    apply(p, v);
    const double L = Dot(rt, v);
    const double alphaNew = rho / L;
    if (!(std::fabs(L) > 0.0) || !std::isfinite(alphaNew)) return end(x, Status::Breakdown, i - 1, e);
    alpha = alphaNew;
    for (std::size_t k = 0; k < n; ++k) h[k] = x[k] + alpha * p[k];
    const double eh = relResidual(h);
    if (!std::isfinite(eh)) return end(x, Status::Breakdown, i - 1, e);
    if (eh < fm.tolerance) {
      Progress(st, head, i, eh);
      return end(h, Status::Converged, i, eh);
    }
    for (std::size_t k = 0; k < n; ++k) s[k] = r[k] - alpha * v[k];
    apply(s, t);
    omega = Dot(t, s) / Dot(t, t);
    if (!std::isfinite(omega) || omega == 0.0) return end(h, Status::Breakdown, i, eh);
    for (std::size_t k = 0; k < n; ++k) xn[k] = h[k] + omega * s[k];
    const double en = relResidual(xn);
    if (!std::isfinite(en)) return end(h, Status::Breakdown, i, eh);
    x.swap(xn);
    e = en;
    if (st.dense || i % 10 == 1 || e < fm.tolerance) Progress(st, head, i, e);
    if (e < fm.tolerance) return end(x, Status::Converged, i, e);
    for (std::size_t k = 0; k < n; ++k) r[k] = s[k] - omega * t[k];
    rhoOld = rho;
  }
  return end(x, Status::IterationLimit, std::max(fm.maxIter, 0), e);
}

bool RejectPattern(FemMatrix& fm, const CSRFormat& A, const std::string& name) {
  if (!A.patternMode) return false;
  krylov::ReportRejected(name, "a pattern-mode matrix cannot be multiplied on one rank");
  fm.lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  return true;
}

bool RejectOrder(FemMatrix& fm, int l) {
  if (l >= 1) return false;
  krylov::ReportRejected("BiCGstab(" + std::to_string(l) + ")",
                         "polynomial order " + std::to_string(l) + " is below 1");
  fm.lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  return true;
}

}  // namespace

std::vector<double> FemMatrix::BicGStabVectorSolveL(CSRFormat& A, std::vector<double>& x,
                                                    std::vector<double>& b, int l) {
  if (RejectOrder(*this, l) || RejectPattern(*this, A, "BiCGstab(" + std::to_string(l) + ")")) return x;
  auto apply = [&A](const Vec& v, Vec& out) { SparseApply(A, v, out); };
  return SerialL(*this, apply, x, b, l, Style{false}, [&] { return BicGStabVectorSolve(A, x, b); });
}

std::vector<double> FemMatrix::BicGStabVectorSolve(CSRFormat& A, std::vector<double>& x,
                                                   std::vector<double>& b) {
  if (RejectPattern(*this, A, "BiCGstab")) return x;
  auto apply = [&A](const Vec& v, Vec& out) { SparseApply(A, v, out); };
  return SerialPlain(*this, apply, x, b, Style{false});
}

std::vector<double> FemMatrix::BicGStabVectorSolveL(DenseMatrix& A, std::vector<double>& x,
                                                    std::vector<double>& b, int l) {
  if (RejectOrder(*this, l)) return x;
  auto apply = [&A](const Vec& v, Vec& out) { DenseApply(A, v, out); };
  return SerialL(*this, apply, x, b, l, Style{true}, {});
}

std::vector<double> FemMatrix::BicGStabVectorSolveL(DenseMatrix& A, std::vector<double>& x,
                                                    std::vector<double>& b, std::vector<double>& c,
                                                    std::vector<double>& rr, int l) {
  if (RejectOrder(*this, l)) return x;
  Vec scaled(x.size());
  auto apply = [&](const Vec& v, Vec& out) {
    for (std::size_t k = 0; k < v.size(); ++k) scaled[k] = c[k] * v[k];
    DenseApply(A, scaled, out);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] *= rr[k];
  };
  return SerialL(*this, apply, x, b, l, Style{true}, {});
}

std::vector<double> FemMatrix::BicGStabVectorSolve(DenseMatrix& A, std::vector<double>& x,
                                                   std::vector<double>& b) {
  auto apply = [&A](const Vec& v, Vec& out) { DenseApply(A, v, out); };
  return SerialPlain(*this, apply, x, b, Style{true});
}

std::vector<double> FemMatrix::BicGStabVectorSolveL(DenseMatrix& A, std::vector<double>& x,
                                                    std::vector<double>& b) {
  return BicGStabVectorSolveL(A, x, b, 2);
}
