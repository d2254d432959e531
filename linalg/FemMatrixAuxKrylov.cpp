// BiCGStab(l) variants beside the live solvers: on copies with a trace, over
// the sub-structure block operator P (Q .), and on plain vectors by global
// index, with the plain BiCGStab that backs the last. Their iterates follow
// the classical recurrences; what each ended with is decided on b - A x of
// the result, computed afresh.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/FemMatrixAuxBlocks.h"
#include "linalg/BiCGStabSolver.h"
#include "linalg/KrylovKernels.h"

namespace {

using PVec = parvector<double>;
using Vec = std::vector<double>;
using Status = SolveOutcome::Status;

// Outer iterations of BicGStabBlockL and BicGStabJacobiL over the process's
// life; the first prints it.
int total_iterations = 0;

// The reference aliases the vector, so a write through it changes v in place. The index is not
// checked: v must already have a slot for this rank.
Vec& Own(PVec& v) { return v.slots[static_cast<std::size_t>(kMyRank)]; }
const Vec& Own(const PVec& v) { return v.slots[static_cast<std::size_t>(kMyRank)]; }

// Sums the local products over the communicator, so every rank has to make the same sequence of
// calls. A branch that skips one on a single rank would leave the others waiting.
double GlobalDot(const FemMatrix& fm, const double* a, const double* b, std::size_t n) {
  return krylov::GlobalSum(krylov::LocalDot(a, b, n), fm.comm);
}

// ||b - A x|| / ||b|| over the owned rows.
double TrueResidual(const FemMatrix& fm, CSRFormat& A, PVec& x, const Vec& b, double bnorm) {
  // The product goes into a fresh vector on x's layout, so the caller's recurrence vectors are
  // untouched. bnorm is passed in already summed over the ranks and must not be zero; Core returns
  // before any division when it is below 1e-35.
  PVec r(fm.layouts.at(static_cast<std::size_t>(x.layoutIndex)));
  fm.SubMatVecAddMPI(A, r, x, b);
  const Vec& o = Own(r);
  return std::sqrt(GlobalDot(fm, o.data(), o.data(), o.size())) / bnorm;
}

using blockop::BlockOperator;

// Refusals that every rank reaches together: an order below 1, a matrix or
// operand that does not fit, a right-hand side shorter than x's owned part.
std::string ArgumentProblem(const FemMatrix& fm, const CSRFormat& A, const PVec& x, const Vec& b, int l) {
  // Returns the first problem found, or an empty string when the arguments fit. The result is this
  // rank's own view; callers pass it through AgreeRejected before acting on it.
  if (l < 1) return "polynomial order " + std::to_string(l) + " is below 1";
  if (A.layoutIndex < 0 || static_cast<std::size_t>(A.layoutIndex) >= fm.layouts.size())
    return "the matrix is on layout " + std::to_string(A.layoutIndex) + ", which does not exist";
  std::string problem = fm.ProductProblem(A, x, static_cast<std::size_t>(-1));
  if (!problem.empty()) return problem;
  const std::size_t own = Own(x).size();
  if (A.productRows.Rows() > own) return "the matrix has more rows than x";
  if (b.size() < own) return "the right-hand side holds " + std::to_string(b.size()) + " of " + std::to_string(own) + " owned rows";
  return {};
}

// What the three variants differ in: the operator, the start residual r0
// (from r = b - A x), the error's sum of squares over the owned rows, and a
// step after each cycle's update of the iterate.
struct Variant {
  // Takes the operand first and the result second, the reverse of MatVecMPI and
  // BlockOperator::Apply, so the lambdas that fill it swap the two.
  std::function<void(PVec& v, PVec& out)> apply;
  std::function<void(PVec& r0)> precondition;  // may be empty
  // Must return this rank's share only: Core does the global sum and the square root, and a sum
  // made here would be counted once per rank.
  std::function<double(PVec& r0)> errorSquares;
  std::function<void(const PVec& xi)> afterCycle;  // may be empty
  bool counted = false;
  bool traced = false;  // "first" and "next" lines on standard output
};

// kIterated means the cycles ran out, kClaimed that the recurrence's own error fell below the
// tolerance. kFallback reports a zero or NaN norm in the minimisation step, and kZeroRhs a
// right-hand side norm below 1e-35, in which case xi was never set.
enum class CoreEnd { kIterated, kClaimed, kFallback, kZeroRhs };

// iterations counts outer cycles, each of which applies the operator 2 l times when no breakdown
// cuts it short. bnorm is the global norm of b, kept so that Run can scale the true residual
// without summing it again.
struct CoreResult {
  CoreEnd end = CoreEnd::kIterated;
  int iterations = 0;
  double bnorm = 0.0;
};

// BiCGStab(l) from x (left unchanged) into xi. A gives r = b - A x.
CoreResult Core(const FemMatrix& fm, CSRFormat& A, const Variant& v, PVec& x, PVec& xi, const Vec& b, int l,
                int maxIter) {
  const init_parvector& layout = fm.layouts.at(static_cast<std::size_t>(x.layoutIndex));
  // Index 0 holds the residual and the direction, index i their images under i applications of the
  // operator, hence l + 1 vectors each. The small arrays below have the same size so that their
  // indices run from 1 to l.
  std::vector<PVec> r(static_cast<std::size_t>(l) + 1, PVec(layout)), u(static_cast<std::size_t>(l) + 1, PVec(layout));
  const std::size_t n = Own(x).size();
  auto dot = [&](const PVec& a, const PVec& c) { return GlobalDot(fm, Own(a).data(), Own(c).data(), n); };
  auto axpy = [&](PVec& a, const PVec& c, double s) {  // a += s c
    Vec& ao = Own(a);
    const Vec& co = Own(c);
    for (std::size_t p = 0; p < n; ++p) ao[p] += s * co[p];
  };

  CoreResult out;
  fm.SubMatVecAddMPI(A, r[0], x, b);
  out.bnorm = std::sqrt(GlobalDot(fm, b.data(), b.data(), n));
  if (out.bnorm < 1e-35) {
    out.end = CoreEnd::kZeroRhs;
    return out;
  }
  // A copy, taken before the preconditioning step: the shadow vector is b - A x of the start in
  // every variant, and it must stay fixed while r[0] changes.
  const Vec shadow = Own(r[0]);
  if (v.traced) std::cout << "first " << std::sqrt(dot(r[0], r[0])) << " " << out.bnorm << std::endl;
  if (v.precondition) v.precondition(r[0]);
  xi = x;
  // With alpha = 0 the first beta is 0, so the first direction u[0] is simply r[0]. rho0 = 1 only
  // keeps that first division defined.
  double rho0 = 1.0, alpha = 0.0, omega = 1.0;
  const std::size_t L = static_cast<std::size_t>(l);
  std::vector<std::vector<double>> tau(L + 1, std::vector<double>(L + 1, 0.0));
  std::vector<double> sigma(L + 1, 0.0), gam(L + 1, 0.0), gp(L + 1, 0.0), gpp(L + 1, 0.0);
  auto shadowDot = [&](const PVec& a) { return GlobalDot(fm, Own(a).data(), shadow.data(), n); };

  for (int j = 0; j < maxIter; ++j) {
    if (v.counted) ++total_iterations;
    out.iterations = j + 1;
    // Carries the last cycle's omega, which is gam[l], into the next beta. In the first cycle this
    // gives rho0 = -1.
    rho0 = -omega * rho0;
    for (std::size_t k = 0; k < L; ++k) {
      const double rho1 = shadowDot(r[k]);
      // Written as a negated comparison so that NaN is caught too. The break leaves only the
      // direction loop; the minimisation below still runs, and returns kFallback if it meets an
      // r[m] whose norm is zero or NaN.
      if (!(std::fabs(rho0) > 0.0)) {
        krylov::BreakdownMessage(l, "rho0");
        break;
      }
      const double beta = alpha * rho1 / rho0;
      // All directions up to k are updated, not just the last, so that u[i] stays the operator's
      // image of u[i - 1]. For l = 2 and k = 1, u[0] and u[1] are renewed here and u[2] is then
      // made from u[1].
      for (std::size_t i = 0; i <= k; ++i) {
        Vec& ui = Own(u[i]);
        const Vec& ri = Own(r[i]);
        for (std::size_t p = 0; p < n; ++p) ui[p] = ri[p] - beta * ui[p];
      }
      v.apply(u[k], u[k + 1]);
      const double gamma = shadowDot(u[k + 1]);
      alpha = rho1 / gamma;
      if (!(std::fabs(gamma) > 0.0)) {
        // A signed test on this rank's entries, as the live solvers make it.
        if (std::any_of(shadow.begin(), shadow.end(), [](double s) { return !(s < 1e-14); }))
          krylov::BreakdownMessage(l, "gamma");
        rho0 = rho1;
        break;
      }
      // r[0] to r[k] must be reduced before the next product, since r[k + 1] is the image of the
      // updated r[k]. The iterate moves along u[0] by the same alpha, which keeps it in step with
      // r[0].
      for (std::size_t i = 0; i <= k; ++i) axpy(r[i], u[i + 1], -alpha);
      v.apply(r[k], r[k + 1]);
      axpy(xi, u[0], alpha);
      rho0 = rho1;
    }
    // Modified Gram-Schmidt over r[1] to r[l]: each r[m] loses its parts along the earlier ones,
    // tau keeps the coefficients and sigma the squared norms. gp[m] is then the coefficient of
    // r[0] along the orthogonalised r[m].
    for (std::size_t m = 1; m <= L; ++m) {
      for (std::size_t i = 1; i < m; ++i) {
        if (sigma[i] == 0.0) return out.end = CoreEnd::kFallback, out;
        tau[i][m] = dot(r[m], r[i]) / sigma[i];
        axpy(r[m], r[i], -tau[i][m]);
      }
      sigma[m] = dot(r[m], r[m]);
      // Catches NaN as well as zero, before sigma[m] is used as a divisor. The caller then
      // abandons this iterate's recurrence for the plain solver.
      if (!(std::fabs(sigma[m]) > 0.0)) return out.end = CoreEnd::kFallback, out;
      gp[m] = dot(r[0], r[m]) / sigma[m];
    }
    gam[L] = gp[L];
    omega = gam[L];
    // Back substitution turns the coefficients for the orthogonalised vectors into those for the
    // original ones. For l = 2: gam[2] = gp[2], then gam[1] = gp[1] - tau[1][2] gam[2]. For l = 1
    // the index starts at 0 and the loop is skipped; l >= 1 keeps the unsigned subtraction from
    // wrapping.
    for (std::size_t m = L - 1; m >= 1; --m) {
      double s = 0.0;
      for (std::size_t i = m + 1; i <= L; ++i) s += tau[m][i] * gam[i];
      gam[m] = gp[m] - s;
    }
    // Shifted coefficients for the iterate, which needs one power of the operator fewer than the
    // residual. For l = 2 the inner loop is empty and gpp[1] = gam[2]; for l = 1 there are none.
    for (std::size_t m = 1; m + 1 <= L; ++m) {
      double s = 0.0;
      for (std::size_t i = m + 1; i + 1 <= L; ++i) s += tau[m][i] * gam[i + 1];
      gpp[m] = gam[m + 1] + s;
    }
    // The iterate has to take its share of r[0] before the next line changes r[0]. The residual
    // uses gp because r[1] to r[l] are orthogonalised by now; the u vectors are not, so they use
    // gam.
    axpy(xi, r[0], gam[1]);
    axpy(r[0], r[L], -gp[L]);
    axpy(u[0], u[L], -gam[L]);
    for (std::size_t m = 1; m + 1 <= L; ++m) {
      axpy(u[0], u[m], -gam[m]);
      axpy(xi, r[m], gpp[m]);
      axpy(r[0], r[m], -gp[m]);
    }
    if (v.afterCycle) v.afterCycle(xi);
    const double squares = krylov::GlobalSum(v.errorSquares(r[0]), fm.comm);
    const double e = std::sqrt(squares) / out.bnorm;
    if (v.traced) std::cout << "next " << std::sqrt(squares) << " " << e << std::endl;
    // Prints cycles 1, 11, 21 and so on, plus the one that meets the tolerance. A NaN error fails
    // the comparison, so it can never count as a claim.
    if (j % 10 == 0 || fm.tolerance > e) krylov::Progress(false, "BiCGstab(" + std::to_string(l) + ") Iteration ", j + 1, e);
    if (fm.tolerance > e) {
      out.end = CoreEnd::kClaimed;
      return out;
    }
  }
  return out;
}

// The core from x, and again from its iterate while a claimed convergence
// misses on b - A x but halves the miss (the recurrence's residual drifts
// from the true one, and the block form measures only an estimate of it),
// within maxIter cycles in all. The iterates up to the first claim are the
// core's own.
CoreResult Run(const FemMatrix& fm, CSRFormat& A, const Variant& v, PVec& x, PVec& xi, const Vec& b, int l,
               double& trueResidual, Status& status) {
  // With maxIter at zero or below, Core does no cycle and returns kIterated with xi equal to x, so
  // the residual reported is that of the start.
  CoreResult c = Core(fm, A, v, x, xi, b, l, fm.maxIter);
  krylov::ClaimCheck claims;
  status = Status::IterationLimit;
  while (c.end == CoreEnd::kClaimed) {
    trueResidual = TrueResidual(fm, A, xi, b, c.bnorm);
    if (claims.Ends(trueResidual, fm.tolerance, status)) return c;
    // Core overwrites xi with its start vector and then updates it, so the restart needs its own
    // copy. Restarting recomputes r = b - A x and so drops the drift gathered so far.
    PVec start = xi;
    const int used = c.iterations;
    // used already includes all earlier runs. With maxIter 100, a first claim after 40 cycles
    // leaves 60; if the second comes after 25 more, iterations becomes 65 and a third run gets 35.
    c = Core(fm, A, v, start, xi, b, l, fm.maxIter - used);
    c.iterations += used;
  }
  // A claimed end has its residual already. After kFallback or kZeroRhs the value is left alone,
  // and callers must not read it.
  if (c.end == CoreEnd::kIterated) trueResidual = TrueResidual(fm, A, xi, b, c.bnorm);
  return c;
}

SolveOutcome Concluded(const FemMatrix& fm, const CoreResult& c, double trueResidual, Status status, int l) {
  return krylov::Conclude("BiCGstab(" + std::to_string(l) + ")", status, c.iterations, trueResidual, fm.tolerance,
                          fm.maxIter, "cycles");
}

// The end of a BiCGStab(l) form on a vector x: the fallback from x as the
// caller gave it, x = 0 for b = 0, else the iterate and its outcome.
SolveOutcome Ended(FemMatrix& fm, CSRFormat& A, PVec& x, std::vector<double>& b, const PVec& xi, const CoreResult& c,
                   double trueResidual, Status status, int l, bool traced) {
  // x has not been given any iterate up to here, since the cycles work on xi. The fallback
  // therefore starts over from the caller's values and sets the outcome itself.
  if (c.end == CoreEnd::kFallback) return fm.BicGStabSolveP(A, x, b);
  if (c.end == CoreEnd::kZeroRhs) {
    std::fill(Own(x).begin(), Own(x).end(), 0.0);
    return fm.lastSolve = krylov::Outcome(Status::ZeroRhs, 0, 0.0);
  }
  // Takes over the slots of all ranks, not just the owned one, while x keeps its own layoutIndex.
  x.slots = xi.slots;
  if (traced) std::cout << "total iterations " << total_iterations << std::endl;
  return fm.lastSolve = Concluded(fm, c, trueResidual, status, l);
}

// Local sum only; Core adds up the ranks.
double OwnSquares(PVec& r) { return krylov::LocalDot(Own(r).data(), Own(r).data(), Own(r).size()); }

// A vector of the layout taken from x by global index; `problem` names a
// global index that x does not reach (the vector then stays zero).
PVec FromGlobal(const init_parvector& layout, int layoutIndex, const Vec& x, std::string& problem) {
  PVec v(layout);
  v.layoutIndex = layoutIndex;
  // Every rank's slot map is checked, not only this one's, before the constructor below gathers x
  // by global index. The first index out of reach ends both loops.
  for (std::size_t r = 0; r < layout.slotMaps.size() && problem.empty(); ++r)
    for (const auto& [g, slot] : layout.slotMaps[r])
      if (g >= x.size()) {
        problem = "x has " + std::to_string(x.size()) + " entries, but the layout numbers global index " +
                  std::to_string(g);
        break;
      }
  // The assignment replaces the whole vector, layoutIndex included, so the index is set again.
  if (problem.empty()) v = PVec(x, layout), v.layoutIndex = layoutIndex;
  return v;
}

// The matrix's layout and x as a vector of it; nullptr, with the refusal
// agreed by every rank and left in lastSolve, when there is none or x does
// not reach it.
const init_parvector* PlainStart(FemMatrix& fm, const CSRFormat& A, const Vec& x, const std::string& name, PVec& X);

// The matrix's layout, or a problem when it has none.
const init_parvector* LayoutOf(const FemMatrix& fm, const CSRFormat& A, std::string& problem) {
  if (A.layoutIndex >= 0 && static_cast<std::size_t>(A.layoutIndex) < fm.layouts.size())
    return &fm.layouts[static_cast<std::size_t>(A.layoutIndex)];
  problem = "the matrix is on layout " + std::to_string(A.layoutIndex) + ", which does not exist";
  return nullptr;
}

const init_parvector* PlainStart(FemMatrix& fm, const CSRFormat& A, const Vec& x, const std::string& name, PVec& X) {
  std::string problem;
  const init_parvector* at = LayoutOf(fm, A, problem);
  if (at) X = FromGlobal(*at, A.layoutIndex, x, problem);
  // Called even when this rank has no problem, because the decision is collective. A missing
  // layout always leaves a problem text, so the pointer returned here is not null.
  if (!krylov::AgreeRejected(name, problem, fm.comm)) return at;
  fm.lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  return nullptr;
}

}  // namespace

// Checks everything that indexes the block tables, outer sizes before inner ones so that the check
// itself never reads past an end. It looks at this rank only and returns the first problem, or an
// empty string; agreeing on it is left to the caller.
std::string FemMatrix::BlockTableProblem(const std::vector<DenseMatrix>& P, const std::vector<DenseMatrix>& Q,
                                         const parvector<double>& x) const {
  const std::size_t B = blockRows.size();
  if (static_cast<std::size_t>(kMyRank) >= x.slots.size()) return "the vector has no own slot";
  if (blockWidths.size() < B || blockRemoteColumns.size() < B || blockRowPatterns.size() < B)
    return std::to_string(B) + " blocks, but the widths, outside columns or patterns hold fewer";
  if (P.size() < B || Q.size() < B)
    return std::to_string(B) + " blocks, but the tables hold " + std::to_string(P.size()) + " and " +
           std::to_string(Q.size());
  const std::size_t own = Own(x).size();
  // The names are made only for a refusal: the check runs before every product.
  for (std::size_t h = 0; h < B; ++h) {
    const auto block = [h] { return "block " + std::to_string(h); };
    const std::size_t nb = blockRows[h].size(), width = blockWidths[h];
    // width < nb is tested first because the subtraction is unsigned. A block with 3 rows and 2
    // outside columns must have width 5: columns 0 to 2 are its own rows, 3 and 4 the outside
    // ones.
    if (width < nb || blockRemoteColumns[h].size() != width - nb)
      return block() + ": width " + std::to_string(width) + " for " + std::to_string(nb) + " rows and " +
             std::to_string(blockRemoteColumns[h].size()) + " outside columns";
    if (blockRowPatterns[h].size() < nb || P[h].size() < nb || Q[h].size() < nb)
      return block() + ": " + std::to_string(nb) + " rows, but its pattern or a table holds fewer";
    for (std::size_t i = 0; i < nb; ++i) {
      const auto row = [&] { return block() + ", row " + std::to_string(i); };
      if (blockRows[h][i] < 0 || static_cast<std::size_t>(blockRows[h][i]) >= own)
        return row() + ": owned position " + std::to_string(blockRows[h][i]) + " outside the " + std::to_string(own) +
               " owned values";
      if (P[h][i].size() < width || Q[h][i].size() < width)
        return row() + ": a table row is shorter than the width " + std::to_string(width);
      for (std::uint64_t k : blockRowPatterns[h][i])
        if (k >= width) return row() + ": pattern column " + std::to_string(k) + " beyond the width";
    }
    for (std::size_t k = 0; k < blockRemoteColumns[h].size(); ++k) {
      const std::vector<int>& c = blockRemoteColumns[h][k];
      // An outside column is a pair of slot and position within that slot. The length test has to
      // come first, as the others read both elements.
      if (c.size() != 2 || c[0] < 0 || static_cast<std::size_t>(c[0]) >= x.slots.size() || c[1] < 0 ||
          static_cast<std::size_t>(c[1]) >= x.slots[static_cast<std::size_t>(c[0])].size())
        return block() + ", outside column " + std::to_string(nb + k) + ": no value of the vector's layout";
    }
  }
  return {};
}

void FemMatrix::MatVecJacobiMPI(const std::vector<DenseMatrix>& P, const std::vector<DenseMatrix>& Q,
                                parvector<double>& y, parvector<double>& x) const {
  std::string problem = BlockTableProblem(P, Q, x);
  if (problem.empty() && (y.layoutIndex != x.layoutIndex || Own(y).size() < Own(x).size()))
    problem = "the result is not a vector of the operand's layout";
  // A single product has no outcome to return, so a misfit is fatal here, whereas the solvers turn
  // the same check into an agreed refusal.
  if (!problem.empty()) WMPI_Fatal("MatVecJacobiMPI", problem.c_str());
  // The operator is built anew for each call. BicGStabJacobiL builds one and keeps it for the
  // whole solve.
  BlockOperator op(*this, P, Q, layouts.at(static_cast<std::size_t>(x.layoutIndex)));
  op.Apply(y, x);
}

SolveOutcome FemMatrix::BicGStabBlockL(CSRFormat& A, parvector<double>& x, std::vector<double>& b, int l) {
  const std::string name = "BiCGstab(" + std::to_string(l) + ")";
  if (krylov::AgreeRejected(name, ArgumentProblem(*this, A, x, b, l), comm))
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  // The cycles run on copies, so x and b keep the caller's values until Ended writes the result or
  // hands both to the fallback.
  PVec xw = x, xi = x;
  const Vec bw = b;
  Variant v;
  v.apply = [&](PVec& in, PVec& out) { MatVecMPI(A, out, in); };
  v.errorSquares = OwnSquares;
  v.counted = v.traced = true;
  double e = 0.0;
  Status status;
  const CoreResult c = Run(*this, A, v, xw, xi, bw, l, e, status);
  return Ended(*this, A, x, b, xi, c, e, status, l, true);
}

SolveOutcome FemMatrix::BicGStabJacobiL(CSRFormat& A, const std::vector<DenseMatrix>& P,
                                        const std::vector<DenseMatrix>& Q, parvector<double>& x,
                                        std::vector<double>& b, int l) {
  const std::string name = "BiCGstab(" + std::to_string(l) + ")";
  std::string problem = ArgumentProblem(*this, A, x, b, l);
  // Runs only once the arguments fit, and is skipped otherwise so that the first problem is the
  // one reported. Both results go into one agreement, which keeps the ranks' collective calls
  // matched.
  if (problem.empty()) problem = BlockTableProblem(P, Q, x);
  if (krylov::AgreeRejected(name, problem, comm)) return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  BlockOperator op(*this, P, Q, layouts.at(static_cast<std::size_t>(x.layoutIndex)));
  Variant v;
  v.apply = [&](PVec& in, PVec& out) { op.Apply(out, in); };
  // The result is built in z and moved in afterwards, so r0 stays intact while it is being read.
  // Core calls this once per start, after the shadow vector is taken.
  v.precondition = [&](PVec& r0) {
    Vec z(Own(r0).size());
    op.Precondition(r0, z);
    Own(r0) = std::move(z);
  };
  v.errorSquares = [&](PVec& r0) { return op.QSquares(r0); };
  v.counted = true;
  PVec xi = x;
  double e = 0.0;
  Status status;
  const CoreResult c = Run(*this, A, v, x, xi, b, l, e, status);
  return Ended(*this, A, x, b, xi, c, e, status, l, false);
}

// x is indexed globally but b by owned position, unlike BicGStabVectorSolveP, which reads both by
// global index. The result is written into x and also returned; a refusal returns x unchanged.
std::vector<double> FemMatrix::BicGStabVectorSolveLP(CSRFormat& A, std::vector<double>& x, std::vector<double>& b,
                                                     int l) {
  const std::string name = "BiCGstab(" + std::to_string(l) + ")";
  PVec X;
  const init_parvector* at = PlainStart(*this, A, x, name, X);
  if (!at) return x;
  const init_parvector& layout = *at;
  if (krylov::AgreeRejected(name, ArgumentProblem(*this, A, X, b, l), comm)) {
    lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
    return x;
  }
  // Touches owned entries only; what x holds for other ranks' indices stays as the caller left it.
  auto writeOwned = [&](const PVec& from) {
    const Vec& own = Own(from);
    for (const auto& [p, g] : layout.ownedGlobal) x.at(g) = own[p];
  };
  Variant v;
  v.apply = [&](PVec& in, PVec& out) { MatVecMPI(A, out, in); };
  v.errorSquares = OwnSquares;
  // x receives the iterate after every completed cycle. A later fallback thus starts from the last
  // of these, not from the caller's x as in Ended.
  v.afterCycle = writeOwned;
  PVec xi = X;
  double e = 0.0;
  Status status;
  const CoreResult c = Run(*this, A, v, X, xi, b, l, e, status);
  if (c.end == CoreEnd::kFallback) {
    // The plain solver reads b by global index.
    Vec global(x.size(), 0.0);
    // Scatters b from owned positions to global indices. PlainStart has shown that x reaches every
    // index of the layout, so x.size() is long enough.
    for (const auto& [p, g] : layout.ownedGlobal) global.at(g) = b[p];
    return BicGStabVectorSolveP(A, x, global);
  }
  if (c.end == CoreEnd::kZeroRhs) {
    for (const auto& [p, g] : layout.ownedGlobal) x.at(g) = 0.0;
    lastSolve = krylov::Outcome(Status::ZeroRhs, 0, 0.0);
    return x;
  }
  writeOwned(xi);
  lastSolve = Concluded(*this, c, e, status, l);
  return x;
}

// BiCGStab that measures b - A x afresh for the half step and the full step, so its convergence
// needs no second check. On convergence, at the limit or when rho0 is zero, x is updated and
// returned; the other two breakdowns return a separate vector and leave x alone.
std::vector<double> FemMatrix::BicGStabVectorSolveP(CSRFormat& A, std::vector<double>& x, std::vector<double>& b) {
  const std::string name = "BiCGstab";
  PVec X;
  const init_parvector* at = PlainStart(*this, A, x, name, X);
  if (!at) return x;
  const init_parvector& layout = *at;
  const std::size_t n = Own(X).size();
  // The dummy vector of length n satisfies the length test, since b is indexed globally here and
  // gets its own check in the loop below.
  std::string problem = ArgumentProblem(*this, A, X, Vec(n), 1);
  Vec bo(n, 0.0);
  for (const auto& [q, g] : layout.ownedGlobal) {
    if (g >= b.size()) {
      problem = "the right-hand side has no entry for global index " + std::to_string(g);
      break;
    }
    bo[q] = b[g];
  }
  if (krylov::AgreeRejected(name, problem, comm)) {
    lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
    return x;
  }
  // Every exit hands back values by global index.
  auto global = [&](const PVec& from, Vec base) {
    const Vec& own = Own(from);
    for (const auto& [p, g] : layout.ownedGlobal) base.at(g) = own[p];
    return base;
  };
  PVec R(layout), p(layout), V(layout), S(layout), T(layout), U(layout), H(layout);
  SubMatVecAddMPI(A, R, X, bo);
  const double bnorm = std::sqrt(GlobalDot(*this, bo.data(), bo.data(), n));
  if (bnorm < 1e-35) {
    for (const auto& [q, g] : layout.ownedGlobal) x.at(g) = 0.0;
    lastSolve = krylov::Outcome(Status::ZeroRhs, 0, 0.0);
    return x;
  }
  auto dot = [&](const PVec& a, const PVec& c) { return GlobalDot(*this, Own(a).data(), Own(c).data(), n); };
  auto relResidual = [&](PVec& y) {
    SubMatVecAddMPI(A, H, y, bo);
    return std::sqrt(dot(H, H)) / bnorm;
  };
  const Vec shadow = Own(R);
  auto shadowDot = [&](const PVec& a) { return GlobalDot(*this, shadow.data(), Own(a).data(), n); };
  // With all three at 1 and the vectors p and V still zero, the first direction is the residual
  // itself, whatever beta is.
  double rho0 = 1.0, alpha = 1.0, omega = 1.0, e = std::numeric_limits<double>::infinity();
  Status status = Status::IterationLimit;
  int it = 0;
  Vec result;
  const std::string head = "BiCGstab Iteration ";
  // maxIter does not change in the loop, so this only decides whether it is entered; every exit is
  // a break.
  while (maxIter > 0) {
    const double rho1 = shadowDot(R);
    if (rho0 == 0.0) {
      status = Status::Breakdown;
      break;
    }
    const double beta = (rho1 / rho0) * (alpha / omega);
    for (std::size_t k = 0; k < n; ++k) Own(p)[k] = Own(R)[k] + beta * (Own(p)[k] - omega * Own(V)[k]);
    MatVecMPI(A, V, p);
    const double g = shadowDot(V);
    // Tested before alpha is replaced, so the step below can still use the previous one, or 1 in
    // the first iteration. Entries this rank does not own are zero in the result.
    if (!(std::fabs(g) > 0.0) || std::isnan(rho1 / g)) {
      // The last iterate stepped along the new direction with the previous step.
      PVec Y = X;
      for (std::size_t k = 0; k < n; ++k) Own(Y)[k] += alpha * Own(p)[k];
      result = global(Y, Vec(x.size(), 0.0));
      e = relResidual(Y);
      status = Status::Breakdown;
      break;
    }
    alpha = rho1 / g;
    // S is the half-step iterate and T, further down, the residual that belongs to it. Stopping
    // here when S is good enough avoids computing omega from a vanishing T.
    for (std::size_t k = 0; k < n; ++k) Own(S)[k] = Own(X)[k] + alpha * Own(p)[k];
    const double eh = relResidual(S);
    if (eh < tolerance) {
      krylov::Progress(false, head, it + 1, eh);
      X = S;
      e = eh;
      status = Status::Converged;
      break;
    }
    for (std::size_t k = 0; k < n; ++k) Own(T)[k] = Own(R)[k] - alpha * Own(V)[k];
    MatVecMPI(A, U, T);
    omega = dot(U, T) / dot(U, U);
    // A zero U gives 0 / 0, hence the NaN test, and a zero omega would be a divisor in the next
    // beta. The half step is returned because eh was measured on it.
    if (std::isnan(omega) || omega == 0.0) {
      result = global(S, Vec(x.size(), 0.0));
      e = eh;
      status = Status::Breakdown;
      break;
    }
    for (std::size_t k = 0; k < n; ++k) Own(X)[k] = Own(S)[k] + omega * Own(T)[k];
    e = relResidual(X);
    if (it % 10 == 0 || e < tolerance) krylov::Progress(false, head, it + 1, e);
    if (e < tolerance) {
      status = Status::Converged;
      break;
    }
    for (std::size_t k = 0; k < n; ++k) Own(R)[k] = Own(T)[k] - omega * Own(U)[k];
    ++it;
    if (it >= maxIter) break;
    rho0 = rho1;
  }
  if (result.empty()) {
    // Without any iteration e is still infinite, so the start's residual is measured for the
    // report.
    if (maxIter <= 0) e = relResidual(X);
    x = global(X, x);
    result = x;
  }
  // The counter is raised only after the convergence tests, so success in the first pass leaves it
  // at 0 and is reported as 1. At a limit of 5 it has already reached 5.
  lastSolve = krylov::Conclude(name, status, status == Status::Converged ? it + 1 : it, e, tolerance, maxIter,
                               "iterations");
  return result;
}
