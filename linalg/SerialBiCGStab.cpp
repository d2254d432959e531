// BiCGStab(l) and plain BiCGStab on a system held whole on this rank, with a
// sparse, a dense or a scaled dense operator: the family's algorithm over
// vectors of this rank. x is updated in place as the solve goes on; the
// dense members log every cycle.
#include <algorithm>
#include <functional>
#include <string>

#include "core/Globals.h"
#include "linalg/BiCGStabSolver.h"
#include "linalg/FemMatrix.h"
#include "linalg/KrylovKernels.h"

namespace {

using Vec = std::vector<double>;
using ApplyFn = std::function<void(const Vec&, Vec&)>;
using Status = SolveOutcome::Status;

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

// A system held whole on this rank: one vector per work vector, sums in
// passes of their own.
struct SerialSpace {
  using Vector = Vec;
  static constexpr bool kFused = false;
  const ApplyFn& apply;
  std::size_t n;

  Vector Make() const { return Vec(n, 0.0); }
  static double* Data(Vec& v) { return v.data(); }
  void Apply(Vec& v, Vec& out) { apply(v, out); }
  void Residual(Vec& x, const Vec& b, Vec& scratch, Vec& r) {
    std::fill(scratch.begin(), scratch.end(), 0.0);
    apply(x, scratch);
    for (std::size_t k = 0; k < n; ++k) r[k] = b[k] - scratch[k];
  }
  std::size_t Rows() const { return n; }
  // Summed in one chain, as the plain members always have.
  double ResidualSquares(Vec& y, const Vec& b, Vec& scratch, double*) {
    std::fill(scratch.begin(), scratch.end(), 0.0);
    apply(y, scratch);
    double s2 = 0.0;
    for (std::size_t k = 0; k < n; ++k) s2 += (b[k] - scratch[k]) * (b[k] - scratch[k]);
    return s2;
  }
  void Sum(double*, int) {}
};

// BiCGStab(l), x following the iterate. A breakdown falls back through
// `fallback` when given (from that iterate); otherwise a vanishing sigma
// shortens the polynomial to the steps computed so far.
Vec SerialL(FemMatrix& fm, const ApplyFn& apply, Vec& x, const Vec& bIn, int l, bool dense,
            const std::function<Vec()>& fallback) {
  const Vec b(bIn);  // x and b may be one vector
  SerialSpace space{apply, x.size()};
  krylov::BiCGStabRules rules;
  rules.fallback = static_cast<bool>(fallback);
  rules.xFollows = true;
  rules.everyCycle = dense;
  const krylov::LEnd end = krylov::BiCGStabL(space, x, b, l, fm.tolerance, fm.maxIter, rules);
  if (end.fallback) return fallback();
  fm.lastSolve = end.outcome;
  return x;
}

// Plain BiCGStab with recomputed residuals at h and at the new iterate.
Vec SerialPlain(FemMatrix& fm, const ApplyFn& apply, Vec& x, const Vec& bIn, bool dense) {
  const Vec b(bIn);
  SerialSpace space{apply, x.size()};
  fm.lastSolve = krylov::BiCGStab(space, x, b, fm.tolerance, fm.maxIter, dense);
  return x;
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
  return SerialL(*this, apply, x, b, l, false, [&] { return BicGStabVectorSolve(A, x, b); });
}

std::vector<double> FemMatrix::BicGStabVectorSolve(CSRFormat& A, std::vector<double>& x,
                                                   std::vector<double>& b) {
  if (RejectPattern(*this, A, "BiCGstab")) return x;
  auto apply = [&A](const Vec& v, Vec& out) { SparseApply(A, v, out); };
  return SerialPlain(*this, apply, x, b, false);
}

std::vector<double> FemMatrix::BicGStabVectorSolveL(DenseMatrix& A, std::vector<double>& x,
                                                    std::vector<double>& b, int l) {
  if (RejectOrder(*this, l)) return x;
  auto apply = [&A](const Vec& v, Vec& out) { DenseApply(A, v, out); };
  return SerialL(*this, apply, x, b, l, true, {});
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
  return SerialL(*this, apply, x, b, l, true, {});
}

std::vector<double> FemMatrix::BicGStabVectorSolve(DenseMatrix& A, std::vector<double>& x,
                                                   std::vector<double>& b) {
  auto apply = [&A](const Vec& v, Vec& out) { DenseApply(A, v, out); };
  return SerialPlain(*this, apply, x, b, true);
}

std::vector<double> FemMatrix::BicGStabVectorSolveL(DenseMatrix& A, std::vector<double>& x,
                                                    std::vector<double>& b) {
  return BicGStabVectorSolveL(A, x, b, 2);
}
