// Restarted GMRES(m): classical Gram-Schmidt with delayed re-orthogonalisation,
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
  // H as the Givens rotations leave it (for the back substitution), and as
  // the Arnoldi relation A Q = Q Hraw has it (for the delayed steps).
  std::vector<std::vector<double>> H(static_cast<std::size_t>(m), std::vector<double>(m + 1));
  std::vector<std::vector<double>> Hraw = H;
  std::vector<double> cs(m), sn(m), g(m + 1), y(m), dots(2 * static_cast<std::size_t>(m) + 4);
  std::vector<double> h1(m + 1), e(m + 1), f(m + 1);
  std::vector<double> xPrev(n);
  const bool shortRows = A.productRows.Rows() < n;
  auto product = [&](int from, int to) {
    double* w = slot[static_cast<std::size_t>(to)];
    if (shortRows) std::fill(w, w + n, 0.0);
    MatVecMPI(A, basis[static_cast<std::size_t>(to)].slots[static_cast<std::size_t>(kMyRank)],
              basis[static_cast<std::size_t>(from)]);
  };

  // Adds the correction of the first `cols` columns; false (x unchanged) when
  // the small system gives no finite correction.
  auto addCorrection = [&](int cols) {
    if (cols <= 0) return true;
    BackSubstitute(H, g.data(), cols, y.data());
    if (!AllFinite(y.data(), cols)) return false;
    for (int j = 0; j < cols; ++j) y[j] = -y[j];
    krylov::BlockUpdate(slot.data(), cols, y.data(), xw.data(), n, 1.0, nullptr);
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
    int cols = 0;            // columns of H the correction uses
    bool claimed = false;    // the recurrence's estimate reached the tolerance
    bool deficient = false;  // the cycle ended on a column without a new direction

    // Classical Gram-Schmidt with delayed re-orthogonalisation: every step
    // makes one sweep of inner products, one reduction and one sweep of
    // updates. Step k completes column k - 1: u = A q_{k-1} - Q h1, projected
    // once in the step before, is projected again (s), normalised into q_k,
    // and its column becomes h1 + s with the norm below. The same sweep forms
    // the inner products of w = A u, from which A q_k = (w - Q Hraw s) / nu
    // follows through the Arnoldi relation, and so the first projection of
    // column k without a product of its own.
    product(0, 1);
    krylov::BlockDots(slot.data(), 1, slot[1], n, dots.data());
    WMPI_Allreduce(dots.data(), dots.data(), 2, WMPI_DOUBLE, WMPI_SUM, rc);
    h1[0] = dots[0];
    double colNorm2 = dots[1];  // ||A q_c||^2 of the column being completed
    krylov::BlockUpdate(slot.data(), 1, h1.data(), slot[1], n, 1.0, nullptr);
    for (int k = 1;; ++k) {
      const int c = k - 1;  // the column completed here, iteration i
      const bool more = k < m && i + 1 <= maxIter;
      double* u = slot[k];
      double* w = more ? slot[k + 1] : nullptr;
      if (more) product(k, k + 1);
      // s = Q^T u and u.u in dots[0..k]; Q^T w, u.w and w.w in dots[k+1..2k+2],
      // Q read once for both.
      double* s = dots.data();
      double* sw = dots.data() + k + 1;
      std::fill(dots.begin(), dots.begin() + 2 * k + 3, 0.0);
      for (std::size_t p0 = 0; p0 < n; p0 += krylov::kGsBlock) {
        const std::size_t p1 = std::min(n, p0 + krylov::kGsBlock);
        if (more) krylov::AddBlockDots2(slot.data(), k, u, w, p0, p1, s, sw);
        else krylov::AddBlockDots(slot.data(), k, u, p0, p1, s);
      }
      WMPI_Allreduce(dots.data(), dots.data(), more ? 2 * k + 3 : k + 1, WMPI_DOUBLE, WMPI_SUM, rc);
      double s2 = 0.0;
      for (int l = 0; l < k; ++l) s2 += s[l] * s[l];
      const double nu2 = s[k] - s2;
      const double nu = nu2 > 0.0 ? std::sqrt(nu2) : 0.0;
      std::vector<double>& hr = Hraw[c];
      for (int l = 0; l < k; ++l) hr[l] = h1[l] + s[l];
      hr[k] = nu;
      std::vector<double>& h = H[c];
      std::copy(hr.begin(), hr.begin() + (k + 1), h.begin());

      for (int l = 0; l < c; ++l) {
        const double a = h[l], cc = h[l + 1];
        h[l] = cs[l] * a - sn[l] * cc;
        h[l + 1] = sn[l] * a + cs[l] * cc;
      }
      const double a = h[c], cc = h[c + 1];
      const double rho = std::sqrt(a * a + cc * cc);
      if (!(rho > kDeficientColumn * std::sqrt(std::max(colNorm2, 0.0)))) {
        // A q_c lies in the space already spanned and the cycle's system is
        // singular there: stop with the columns before it.
        deficient = true;
        cols = c;
        break;
      }
      cs[c] = a / rho;
      sn[c] = -cc / rho;
      h[c] = cs[c] * h[c] - sn[c] * h[c + 1];
      h[c + 1] = 0.0;
      g[c + 1] = sn[c] * g[c];
      g[c] = cs[c] * g[c];
      cols = c + 1;

      err = std::fabs(g[c + 1]) / bnorm;
      if (i % 10 == 1 || err < tolerance)
        *kGCout << "GMRES Iteration " << i << " Error: " << std::scientific << std::setprecision(4)
                << err << std::endl;
      if (err <= tolerance) {
        claimed = true;
        break;
      }
      ++i;
      if (!more) break;

      // e = Hraw s (A Q s in the basis), then the first projection h1 of
      // A q_k onto q_0..q_k and ||A q_k||^2.
      for (int l = 0; l <= k; ++l) {
        double t = 0.0;
        for (int j = std::max(l - 1, 0); j < k; ++j) t += Hraw[j][l] * s[j];
        e[l] = t;
      }
      double qw = sw[k];  // q_k . w
      for (int l = 0; l < k; ++l) qw -= s[l] * sw[l];
      qw /= nu;
      double ew = e[k] * qw, ee = e[k] * e[k];
      for (int l = 0; l < k; ++l) {
        h1[l] = (sw[l] - e[l]) / nu;
        ew += e[l] * sw[l];
        ee += e[l] * e[l];
      }
      h1[k] = (qw - e[k]) / nu;
      colNorm2 = (sw[k + 1] - 2.0 * ew + ee) / nu2;
      // q_k = (u - Q s) / nu in place; u' = A q_k - Q h1 = (w - Q (e + nu h1)) / nu.
      for (int l = 0; l <= k; ++l) f[l] = e[l] + nu * h1[l];
      for (std::size_t p0 = 0; p0 < n; p0 += krylov::kGsBlock)
        krylov::UpdateBlock2(slot.data(), k, s, u, f.data(), w, p0, std::min(n, p0 + krylov::kGsBlock), nu);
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
