// Restarted GMRES(m): modified Gram-Schmidt, Givens rotations, no preconditioner.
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

SolveOutcome FemMatrix::GMRES(CSRFormat& A, parvector<double>& x, std::vector<double>& b,
                              int restart) {
  using krylov::GlobalSum;
  using Status = SolveOutcome::Status;
  std::vector<double>& own = x.slots.at(static_cast<std::size_t>(kMyRank));
  const std::size_t n = own.size();
  const WMPI_Handle rc = solverComm;

  if (restart < 1) {
    krylov::ReportRejected("GMRES", "restart length " + std::to_string(restart) + " is below 1");
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  }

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
    return std::sqrt(krylov::Dot(r, r, rc));
  };
  double beta = residual();
  const double bnorm = std::sqrt(krylov::Dot(b, b, rc));

  if (std::fabs(bnorm) < 1e-35) {
    std::fill(own.begin(), own.end(), 0.0);
    return lastSolve = krylov::Outcome(Status::ZeroRhs, 0, 0.0);
  }
  if (tolerance > beta / bnorm) return lastSolve = krylov::Outcome(Status::Converged, 0, beta / bnorm);
  if (maxIter <= 0 || m == 0) {
    krylov::ReportLimit("GMRES", maxIter, "iterations", beta / bnorm, tolerance);
    return lastSolve = krylov::Outcome(Status::IterationLimit, 0, beta / bnorm);
  }

  // Work space for a whole cycle, kept across restarts.
  // Basis vectors are distributed vectors, so that each is the operand of its
  // own product without a copy; V[j] names the owned slot.
  std::vector<parvector<double>> basis(static_cast<std::size_t>(m) + 1, parvector<double>(layout));
  std::vector<std::vector<double>*> slot(basis.size());
  for (std::size_t j = 0; j < basis.size(); ++j) slot[j] = &basis[j].slots[static_cast<std::size_t>(kMyRank)];
  auto V = [&](int j) -> std::vector<double>& { return *slot[static_cast<std::size_t>(j)]; };
  std::vector<std::vector<double>> H(static_cast<std::size_t>(m), std::vector<double>(m + 1));
  std::vector<double> cs(m), sn(m), g(m + 1), y(m);

  // Restarts reuse y: no allocation per cycle.
  auto addCorrection = [&](int k) {
    BackSubstitute(H, g.data(), k + 1, y.data());
    for (std::size_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (int j = 0; j <= k; ++j) s += y[j] * V(j)[i];
      xw[i] += s;
    }
  };

  int i = 1;
  double err = beta / bnorm;
  Status status = Status::IterationLimit;
  for (;;) {
    for (std::size_t p = 0; p < n; ++p) V(0)[p] = r[p] / beta;
    std::fill(g.begin(), g.end(), 0.0);
    g[0] = beta;
    int k = 0;
    bool converged = false;
    for (;; ++k) {
      std::vector<double>& h = H[k];
      std::fill(h.begin(), h.begin() + (k + 2), 0.0);
      std::vector<double>& w = V(k + 1);
      if (A.productRows.Rows() < n) std::fill(w.begin(), w.end(), 0.0);
      MatVecMPI(A, w, basis[static_cast<std::size_t>(k)]);
      // Modified Gram-Schmidt; each pass subtracts one projection and forms the
      // next inner product on the updated vector.
      double hl = GlobalSum(krylov::LocalDot(w.data(), V(0).data(), n), rc);
      for (int l = 0; l <= k; ++l) {
        h[l] = hl;
        const double* next = l < k ? V(l + 1).data() : w.data();
        hl = GlobalSum(krylov::AxpyDot(w.data(), V(l).data(), hl, next, n), rc);
      }
      const double hn = std::sqrt(hl);
      h[k + 1] = hn;
      if (hn != 0.0)
        for (std::size_t p = 0; p < n; ++p) w[p] /= hn;
      for (int l = 0; l < k; ++l) {
        const double a = h[l], c = h[l + 1];
        h[l] = cs[l] * a - sn[l] * c;
        h[l + 1] = sn[l] * a + cs[l] * c;
      }
      const double a = h[k], c = h[k + 1];
      const double rho = std::sqrt(a * a + c * c);
      if (rho == 0.0) {
        cs[k] = 1.0;
        sn[k] = 0.0;
      } else {
        cs[k] = a / rho;
        sn[k] = -c / rho;
      }
      h[k] = cs[k] * h[k] - sn[k] * h[k + 1];
      h[k + 1] = 0.0;
      g[k + 1] = sn[k] * g[k];
      g[k] = cs[k] * g[k];

      err = std::fabs(g[k + 1]) / bnorm;
      if (i % 10 == 1 || err < tolerance)
        *kGCout << "GMRES Iteration " << i << " Error: " << std::scientific << std::setprecision(4)
                << err << std::endl;
      if (err <= tolerance) {
        converged = true;
        break;
      }
      ++i;
      if (i > maxIter || k + 1 >= m) break;
    }
    addCorrection(k);
    if (converged) {
      status = Status::Converged;
      break;
    }
    beta = residual();
    err = beta / bnorm;
    if (tolerance > err) {
      status = Status::Converged;
      --i;  // i already counts the next iteration
      break;
    }
    if (i > maxIter) {
      --i;
      break;
    }
  }

  std::copy(xw.begin(), xw.end(), own.begin());
  if (status != Status::Converged) krylov::ReportLimit("GMRES", maxIter, "iterations", err, tolerance);
  return lastSolve = krylov::Outcome(status, i, err);
}
