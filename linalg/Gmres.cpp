// Restarted GMRES(m): two columns per step by classical Gram-Schmidt of
// [A q, A^2 q] with a second pass where needed, Givens rotations, no
// preconditioner.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>

#include "core/Globals.h"
#include "core/RunStatus.h"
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

// A projection that leaves less than this share of a vector's norm has
// cancelled too far for its norm to come from the sums: project once more.
constexpr double kRefine = 1e-2;
// Least share of w1 (after projection) and of w2 beside w1 for the pair of
// columns to be formed together; below it the step takes one column.
constexpr double kPairKeep = 1e-2;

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
  std::vector<double> ra(m + 1), rb(m + 1), f(m + 1);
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
  int cols = 0;            // columns of H the cycle's correction uses
  bool claimed = false;    // the recurrence's estimate reached the tolerance
  bool deficient = false;  // the cycle ended on a column without a new direction

  // Rotates column c of Hraw into H and extends g; false (column unused) when
  // the column adds no new direction.
  auto rotate = [&](int c, double colNorm2) {
    std::vector<double>& h = H[static_cast<std::size_t>(c)];
    const std::vector<double>& hr = Hraw[static_cast<std::size_t>(c)];
    std::copy(hr.begin(), hr.begin() + (c + 2), h.begin());
    for (int l = 0; l < c; ++l) {
      const double a = h[l], b2 = h[l + 1];
      h[l] = cs[l] * a - sn[l] * b2;
      h[l + 1] = sn[l] * a + cs[l] * b2;
    }
    const double a = h[c], b2 = h[c + 1];
    const double rho = std::sqrt(a * a + b2 * b2);
    if (!(rho > kDeficientColumn * std::sqrt(std::max(colNorm2, 0.0)))) return false;
    cs[c] = a / rho;
    sn[c] = -b2 / rho;
    h[c] = cs[c] * h[c] - sn[c] * h[c + 1];
    h[c + 1] = 0.0;
    g[c + 1] = sn[c] * g[c];
    g[c] = cs[c] * g[c];
    return true;
  };
  // Takes column c (iteration i) into the cycle; true when the cycle ends on it.
  auto endsCycle = [&](int c, double colNorm2) {
    if (!rotate(c, colNorm2)) {
      // A q_c lies in the space already spanned and the cycle's system is
      // singular there: stop with the columns before it.
      deficient = true;
      cols = c;
      return true;
    }
    cols = c + 1;
    err = std::fabs(g[c + 1]) / bnorm;
    if (i % 10 == 1 || err < tolerance)
      *kGCout << "GMRES Iteration " << i << " Error: " << std::scientific << std::setprecision(4) << err
              << std::endl;
    if (err <= tolerance) {
      claimed = true;
      return true;
    }
    ++i;
    return false;
  };
  // Q^T w1, w1.w1 in d1[0..k], and with w2 also Q^T w2, w1.w2, w2.w2 in
  // d2[0..k+1], over q_0..q_{k-1}: one sweep reads each basis vector once.
  // (A rank owning nothing has null vectors, so `two` says whether w2 takes part.)
  double* d1 = dots.data();
  auto project = [&](int k, const double* w1, const double* w2, bool two, double*& d2) {
    d2 = dots.data() + k + 1;
    const int count = two ? 2 * k + 3 : k + 1;
    std::fill(dots.begin(), dots.begin() + count, 0.0);
    for (std::size_t p0 = 0; p0 < n; p0 += krylov::kGsBlock) {
      const std::size_t p1 = std::min(n, p0 + krylov::kGsBlock);
      if (two) krylov::AddBlockDots2(slot.data(), k, w1, w2, p0, p1, d1, d2);
      else krylov::AddBlockDots(slot.data(), k, w1, p0, p1, d1);
    }
    tarrow::FaultPoint("Krylov reduction");
    WMPI_Allreduce(dots.data(), dots.data(), count, WMPI_DOUBLE, WMPI_SUM, rc);
  };

  Status status = Status::IterationLimit;
  krylov::ClaimCheck claims;
  for (;;) {
    for (std::size_t p = 0; p < n; ++p) slot[0][p] = r[p] / beta;
    std::fill(g.begin(), g.end(), 0.0);
    g[0] = beta;
    cols = 0;
    claimed = deficient = false;

    // Each step takes the newest basis vector q_c (c = k - 1) and, while two
    // more columns fit, forms w1 = A q_c and w2 = A w1 and orthogonalises both
    // against q_0..q_{k-1} by classical Gram-Schmidt in one sweep of inner
    // products and one of updates; the norms come from the same sweep
    // (w.w less the squared projections). A second pass runs only where that
    // subtraction cancels too far to be trusted. The 2 x 2 remainder is
    // factored (R22) into q_k, q_{k+1}; column c is [Q^T w1, r00] and column k
    // follows from A q_k = (w2 - A Q Q^T w1) / r00 through the columns before
    // it, so two iterations read the basis twice instead of four times.
    for (int k = 1;;) {
      const int c = k - 1;
      if (c >= m || i > maxIter) break;
      bool pair = std::min(m - c, maxIter - i + 1) >= 2;
      double* w1 = slot[static_cast<std::size_t>(k)];
      double* w2 = pair ? slot[static_cast<std::size_t>(k) + 1] : nullptr;
      product(c, k);
      if (pair) product(k, k + 1);
      double* d2 = nullptr;
      project(k, w1, w2, pair, d2);
      const double n1 = d1[k], n2 = pair ? d2[k + 1] : 0.0;  // squared norms before projection
      std::copy(d1, d1 + k, ra.begin());
      if (pair) std::copy(d2, d2 + k, rb.begin());
      // Gram matrix of the projected pair from the sweep's sums.
      double s00 = 0, s01 = 0, s11 = 0;
      auto gram = [&]() {
        s00 = d1[k] - krylov::LocalDot(d1, d1, static_cast<std::size_t>(k));
        if (!pair) return;
        s01 = d2[k] - krylov::LocalDot(d1, d2, static_cast<std::size_t>(k));
        s11 = d2[k + 1] - krylov::LocalDot(d2, d2, static_cast<std::size_t>(k));
      };
      gram();
      const auto weak = [&]() {
        if (!(s00 > kRefine * kRefine * n1)) return true;
        return pair && !(s11 - s01 * s01 / s00 > kRefine * kRefine * n2);
      };
      const double* pendA = ra.data();  // coefficients the update sweep removes
      const double* pendB = rb.data();
      if (weak()) {
        for (std::size_t p0 = 0; p0 < n; p0 += krylov::kGsBlock) {
          const std::size_t p1 = std::min(n, p0 + krylov::kGsBlock);
          if (pair) {
            rb[static_cast<std::size_t>(k)] = 0.0;
            krylov::UpdateBlock2(slot.data(), k, ra.data(), w1, rb.data(), w2, p0, p1, 1.0, 1.0);
          } else {
            krylov::UpdateBlock(slot.data(), k, ra.data(), w1, p0, p1, 1.0);
          }
        }
        project(k, w1, w2, pair, d2);
        for (int l = 0; l < k; ++l) ra[l] += d1[l];
        if (pair)
          for (int l = 0; l < k; ++l) rb[l] += d2[l];
        gram();
        pendA = d1;
        pendB = d2;
      }
      const double r00 = s00 > 0.0 ? std::sqrt(s00) : 0.0;
      double r01 = 0.0, r11 = 0.0;
      if (pair) {
        // The pair is used only while w1 keeps enough of itself that dividing
        // by r00 does not magnify rounding, and w2 enough beside w1.
        if (r00 > kPairKeep * std::sqrt(n1)) {
          r01 = s01 / r00;
          const double t = s11 - r01 * r01;
          r11 = t > 0.0 ? std::sqrt(t) : 0.0;
        }
        pair = r11 > kPairKeep * std::sqrt(std::max(s11, 0.0)) && r11 > 0.0;
      }
      std::vector<double>& hc = Hraw[static_cast<std::size_t>(c)];
      std::copy(ra.begin(), ra.begin() + k, hc.begin());
      hc[static_cast<std::size_t>(k)] = r00;
      if (endsCycle(c, n1)) break;
      if (!pair) {
        for (std::size_t p0 = 0; p0 < n; p0 += krylov::kGsBlock)
          krylov::UpdateBlock(slot.data(), k, pendA, w1, p0, std::min(n, p0 + krylov::kGsBlock), 1.0 / r00);
        k += 1;
        continue;
      }
      std::copy(pendB, pendB + k, f.begin());
      f[static_cast<std::size_t>(k)] = r01;
      for (std::size_t p0 = 0; p0 < n; p0 += krylov::kGsBlock)
        krylov::UpdateBlock2(slot.data(), k, pendA, w1, f.data(), w2, p0, std::min(n, p0 + krylov::kGsBlock),
                             r00, r11);
      // Column k: A Q_k ra = Hraw[0..c] ra, rows 0..k.
      std::vector<double>& hk = Hraw[static_cast<std::size_t>(k)];
      double colNorm2 = 0.0;
      for (int l = 0; l <= k; ++l) {
        double t = 0.0;
        for (int j = std::max(l - 1, 0); j < k; ++j) t += Hraw[static_cast<std::size_t>(j)][l] * ra[j];
        hk[l] = ((l < k ? rb[l] : r01) - t) / r00;
        colNorm2 += hk[l] * hk[l];
      }
      hk[static_cast<std::size_t>(k) + 1] = r11 / r00;
      colNorm2 += hk[k + 1] * hk[k + 1];
      if (endsCycle(k, colNorm2)) break;
      k += 2;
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
