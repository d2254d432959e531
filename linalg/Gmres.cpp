// Restarted GMRES(m): classical Gram-Schmidt with selective re-orthogonalisation,
// Givens rotations, no preconditioner.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/KrylovKernels.h"

namespace {

// y[0..n) solving the leading n x n upper triangle of H (column-wise storage,
// H[j][i] is row i of column j) against g[0..n); y holds at least n entries.
void BackSubstitute(const std::vector<std::vector<double>>& H, const double* g, int n, double* y) {
  for (int i = n - 1; i >= 0; --i) {
    double s = g[i];
    for (int j = i + 1; j < n; ++j) s -= H[j][i] * y[j];
    y[i] = s / H[i][i];
  }
}

}  // namespace

std::vector<double> solveUpperTriangular(const std::vector<std::vector<double>>& H,
                                         std::vector<double> g) {
  std::vector<double> y(g.size());
  BackSubstitute(H, g.data(), static_cast<int>(g.size()), y.data());
  return y;
}

namespace {

// A rotated diagonal this small against its column means the column adds no
// new direction: the least-squares problem of the cycle is rank-deficient and
// the column is left out rather than divided by.
constexpr double kDeficientColumn = 1e-13;
// Classical Gram-Schmidt is repeated once when the projection removed more
// than this share of the vector's norm (the Pythagorean estimate would lose
// its digits there, and the basis its orthogonality).
constexpr double kReorthogonalise = 0.5;  // of the squared norm

bool AllFinite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

SolveOutcome FemMatrix::GMRES(CSRFormat& A, parvector<double>& x, std::vector<double>& b,
                              int restart) {
  using krylov::GlobalSum;
  using Status = SolveOutcome::Status;
  const WMPI_Handle rc = solverComm;

  if (restart < 1) {
    krylov::ReportRejected("GMRES", "restart length " + std::to_string(restart) + " is below 1");
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  }
  {
    std::string problem = ProductProblem(A, x, static_cast<std::size_t>(-1));
    const std::size_t own = kMyRank < static_cast<int>(x.slots.size()) ? x.slots[kMyRank].size() : 0;
    if (problem.empty() && b.size() < own) problem = "the right-hand side is shorter than x";
    if (problem.empty() && A.productRows.Rows() > own) problem = "the matrix has more rows than x";
    if (krylov::AgreeRejected("GMRES", problem, rc))
      return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  }
  std::vector<double>& own = x.slots[static_cast<std::size_t>(kMyRank)];
  const std::size_t n = own.size();

  const double unknowns = GlobalSum(static_cast<double>(n), rc);
  const int m = static_cast<int>(std::min<double>(restart, std::floor(unknowns + 0.5)));

  // Residual products take their operand from a distributed vector shaped once here.
  const init_parvector& layout = layouts.at(static_cast<std::size_t>(A.layoutIndex));
  parvector<double> operand(layout);
  std::vector<double>& opOwn = operand.slots.at(static_cast<std::size_t>(kMyRank));
  auto apply = [&](const std::vector<double>& v, std::vector<double>& w) {
    std::copy(v.begin(), v.end(), opOwn.begin());
    if (A.productRows.Rows() < w.size()) std::fill(w.begin(), w.end(), 0.0);
    MatVecMPI(A, w, operand);
  };

  std::vector<double> xw(own.begin(), own.end());
  std::vector<double> r(n);
  auto residual = [&]() {
    apply(xw, r);
    for (std::size_t i = 0; i < n; ++i) r[i] = b[i] - r[i];
    const double local = krylov::LocalDot(r.data(), r.data(), n) + krylov::FinitePenalty(xw.data(), n);
    return std::sqrt(GlobalSum(local, rc));
  };
  double beta = residual();
  const double bnorm = std::sqrt(krylov::Dot(b, b, rc));

  if (krylov::RejectRhs("GMRES", bnorm)) return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  if (std::fabs(bnorm) < 1e-35) {
    std::fill(own.begin(), own.end(), 0.0);
    return lastSolve = krylov::Outcome(Status::ZeroRhs, 0, 0.0);
  }
  if (!std::isfinite(beta)) {
    krylov::ReportRejected("GMRES", "b - A x of the start vector is not finite");
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  }
  if (tolerance > beta / bnorm) return lastSolve = krylov::Outcome(Status::Converged, 0, beta / bnorm);
  if (maxIter <= 0 || m == 0)
    return lastSolve = krylov::Conclude("GMRES", Status::IterationLimit, 0, beta / bnorm, tolerance,
                                        maxIter, "iterations");

  // Work space for a whole cycle, kept across restarts.
  // Basis vectors are distributed vectors, so that each is the operand of its
  // own product without a copy; V[j] names the owned slot.
  std::vector<parvector<double>> basis(static_cast<std::size_t>(m) + 1, parvector<double>(layout));
  std::vector<double*> slot(basis.size());
  for (std::size_t j = 0; j < basis.size(); ++j) slot[j] = basis[j].slots[static_cast<std::size_t>(kMyRank)].data();
  std::vector<std::vector<double>> H(static_cast<std::size_t>(m), std::vector<double>(m + 1));
  std::vector<double> cs(m), sn(m), g(m + 1), y(m), dots(m + 2), dots2(m + 2);
  std::vector<double> xPrev(n);

  // Adds the correction of the first `cols` columns; false (x unchanged) when
  // the small system gives no finite correction.
  auto addCorrection = [&](int cols) {
    if (cols <= 0) return true;
    BackSubstitute(H, g.data(), cols, y.data());
    if (!AllFinite(y.data(), cols)) return false;
    for (std::size_t q = 0; q < n; ++q) {
      double s = 0.0;
      for (int j = 0; j < cols; ++j) s += y[j] * slot[j][q];
      xw[q] += s;
    }
    return true;
  };

  int i = 1;
  double err = beta / bnorm;
  Status status = Status::IterationLimit;
  krylov::ClaimCheck claims;
  for (;;) {
    for (std::size_t p = 0; p < n; ++p) slot[0][p] = r[p] / beta;
    std::fill(g.begin(), g.end(), 0.0);
    g[0] = beta;
    int k = 0;
    int cols = 0;  // columns of H the correction uses
    bool claimed = false;    // the recurrence's estimate reached the tolerance
    bool deficient = false;  // the cycle ended on a column without a new direction
    for (;; ++k) {
      std::vector<double>& h = H[k];
      std::fill(h.begin(), h.begin() + (k + 2), 0.0);
      double* w = slot[k + 1];
      if (A.productRows.Rows() < n) std::fill(w, w + n, 0.0);
      MatVecMPI(A, basis[static_cast<std::size_t>(k) + 1].slots[static_cast<std::size_t>(kMyRank)],
                basis[static_cast<std::size_t>(k)]);
      // Classical Gram-Schmidt in blocked sweeps: the projections and the norm
      // in one reduction, a second projection only when the first removed
      // most of the vector, and the normalisation folded into the last update.
      const int c = k + 1;
      krylov::BlockDots(slot.data(), c, w, n, dots.data());
      WMPI_Allreduce(dots.data(), dots.data(), c + 1, WMPI_DOUBLE, WMPI_SUM, rc);
      const double norm2 = dots[c];
      double proj2 = 0.0;
      for (int l = 0; l < c; ++l) {
        h[l] = dots[l];
        proj2 += dots[l] * dots[l];
      }
      double hn2 = norm2 - proj2;
      double* corr = dots.data();
      if (!(hn2 > kReorthogonalise * norm2)) {
        krylov::BlockUpdate(slot.data(), c, dots.data(), w, n, 1.0, dots2.data());
        WMPI_Allreduce(dots2.data(), dots2.data(), c + 1, WMPI_DOUBLE, WMPI_SUM, rc);
        double p2 = 0.0;
        for (int l = 0; l < c; ++l) {
          h[l] += dots2[l];
          p2 += dots2[l] * dots2[l];
        }
        hn2 = dots2[c] - p2;
        corr = dots2.data();
      }
      const double hn = hn2 > 0.0 ? std::sqrt(hn2) : 0.0;
      krylov::BlockUpdate(slot.data(), c, corr, w, n, hn > 0.0 ? 1.0 / hn : 1.0, nullptr);
      h[k + 1] = hn;
      const double colNorm = std::sqrt(norm2);
      for (int l = 0; l < k; ++l) {
        const double a = h[l], cc = h[l + 1];
        h[l] = cs[l] * a - sn[l] * cc;
        h[l + 1] = sn[l] * a + cs[l] * cc;
      }
      const double a = h[k], cc = h[k + 1];
      const double rho = std::sqrt(a * a + cc * cc);
      if (!(rho > kDeficientColumn * colNorm)) {
        // A v_k lies in the space already spanned and the cycle's system is
        // singular there: stop with the columns before it.
        deficient = true;
        cols = k;
        break;
      }
      cs[k] = a / rho;
      sn[k] = -cc / rho;
      h[k] = cs[k] * h[k] - sn[k] * h[k + 1];
      h[k + 1] = 0.0;
      g[k + 1] = sn[k] * g[k];
      g[k] = cs[k] * g[k];
      cols = k + 1;

      err = std::fabs(g[k + 1]) / bnorm;
      if (i % 10 == 1 || err < tolerance)
        *kGCout << "GMRES Iteration " << i << " Error: " << std::scientific << std::setprecision(4)
                << err << std::endl;
      if (err <= tolerance) {
        claimed = true;
        break;
      }
      ++i;
      if (i > maxIter || k + 1 >= m) break;
    }
    // Iterations done: i counts the next one unless the cycle stopped inside one.
    const int done = claimed || deficient ? i : i - 1;
    std::copy(xw.begin(), xw.end(), xPrev.begin());
    const bool finite = addCorrection(cols);
    const double before = beta;
    if (finite) beta = residual();
    if (!finite || !std::isfinite(beta)) {
      std::copy(xPrev.begin(), xPrev.end(), xw.begin());
      beta = before;
      err = beta / bnorm;
      status = Status::Breakdown;
      i = done;
      break;
    }
    err = beta / bnorm;
    if (tolerance > err) {
      status = Status::Converged;
      i = done;
      break;
    }
    if (deficient) {
      status = Status::Breakdown;
      i = done;
      break;
    }
    if (claimed) {
      if (claims.Ends(err, tolerance, status)) {
        i = done;
        break;
      }
      // The recurrence's figure was not that of b - A x: go on from b - A x.
      i = done + 1;
    }
    if (i > maxIter) {
      i = done;
      break;
    }
  }

  std::copy(xw.begin(), xw.end(), own.begin());
  return lastSolve = krylov::Conclude("GMRES", status, i, err, tolerance, maxIter, "iterations");
}
