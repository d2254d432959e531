// Distributed BiCGStab(l) and plain BiCGStab, each for A x = b and for the
// two-matrix operator M y = y + w o (P A P y): the family's algorithm over
// the parvectors of a layout, sums reduced over the group.
#include <algorithm>
#include <deque>
#include <limits>
#include <string>
#include <utility>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "linalg/BiCGStabSolver.h"
#include "linalg/FemMatrix.h"
#include "linalg/KrylovKernels.h"
#include "linalg/ParVectorShape.h"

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

  // r = b - op(x) on the n owned positions (0 where the operator has no row).
  // With one matrix the product forms b - A x itself, with the bits of
  // b - (A x) but for the sign of a zero: a pass less over a vector written
  // and read back. Not while the matrix times its read forms: a product
  // with that pass beside it would weigh on the form it was timed in.
  void Residual(PVec& x, const std::vector<double>& b, PVec& scratch, PVec& out, std::size_t n) {
    std::vector<double>& r = Own(out);
    const std::size_t rows = std::min(RowsOf(), n);
    if (!P_ && A_.productRows.trial.forms == 0) {
      fm_.SubMatVecAddMPI(A_, out, x, b);
    } else {
      Apply(x, scratch);
      const std::vector<double>& ax = Own(scratch);
      for (std::size_t k = 0; k < rows; ++k) r[k] = b[k] - ax[k];
    }
    std::fill(r.begin() + static_cast<std::ptrdiff_t>(rows), r.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
  }

  std::size_t RowsOf() const {
    const std::size_t rows = A_.productRows.Rows();
    return P_ ? std::min(rows, P_->productRows.Rows()) : rows;
  }

 private:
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

// Work vectors of the solves on one layout, kept from solve to solve: a short
// solve then neither allocates nor touches fresh pages. The algorithm writes
// every entry of a work vector before it reads it, so what a previous solve
// left in them never enters a result.
struct WorkVectors {
  const init_parvector* layout = nullptr;
  std::vector<PVec> kept;
};

WorkVectors& WorkFor(const init_parvector& layout) {
  thread_local std::deque<WorkVectors> pools;  // a deque: references stay valid as it grows
  for (WorkVectors& w : pools)
    if (w.layout == &layout) return w;
  pools.push_back({&layout, {}});
  return pools.back();
}

// The owned slots of a layout's parvectors, reduced over the group.
struct DistributedSpace {
  using Vector = PVec;
  static constexpr bool kFused = true;
  Operator& op;
  const init_parvector& layout;
  WMPI_Handle comm;
  std::size_t n;
  WorkVectors* work = nullptr;

  Vector Make() const { return PVec(layout); }
  // A work vector of unspecified content, kept from an earlier solve where
  // one fits.
  Vector Recycled() const {
    while (work && !work->kept.empty()) {
      PVec v = std::move(work->kept.back());
      work->kept.pop_back();
      if (HasShapeOf(v, layout)) return v;  // a layout rebuilt in place drops the old shapes
    }
    return PVec(layout);
  }
  void Keep(PVec&& v) {
    if (work) work->kept.push_back(std::move(v));
  }
  static double* Data(PVec& v) { return Own(v).data(); }
  void Apply(PVec& v, PVec& out) { op.Apply(v, out); }
  void Residual(PVec& x, const std::vector<double>& b, PVec& scratch, PVec& r) { op.Residual(x, b, scratch, r, n); }
  std::size_t Rows() const { return op.RowsOf(); }
  double ResidualSquares(PVec& y, const std::vector<double>& b, PVec& scratch, double*) {
    op.Residual(y, b, scratch, scratch, n);
    const double* r = Own(scratch).data();
    return krylov::LocalDot(r, r, n);
  }
  void Sum(double* s, int count) {
    tarrow::FaultPoint("Krylov reduction");
    WMPI_Allreduce(s, s, count, WMPI_DOUBLE, WMPI_SUM, comm);
  }
};

DistributedSpace SpaceOf(const FemMatrix& fm, Operator& op, PVec& x) {
  const init_parvector& layout = fm.layouts.at(static_cast<std::size_t>(x.layoutIndex));
  return {op, layout, fm.comm, Own(x).size(), &WorkFor(layout)};
}

// The one-matrix form falls back on a vanishing gamma; the two-matrix form
// ends the cycle's BiCG part there.
krylov::BiCGStabRules DistributedRules(bool twoMatrix) {
  krylov::BiCGStabRules rules;
  rules.gammaFallsBack = !twoMatrix;
  rules.nanVanishes = true;
  rules.gammaMessageByEntry = true;
  return rules;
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
  DistributedSpace space = SpaceOf(*this, op, x);
  // A fallback restarts from the caller's start vector, which the cycles leave alone.
  const krylov::LEnd end = krylov::BiCGStabL(space, x, b, l, tolerance, maxIter, DistributedRules(false));
  if (!end.fallback) return lastSolve = end.outcome;
  return lastSolve = krylov::BiCGStab(space, x, b, tolerance, maxIter, false);
}

SolveOutcome FemMatrix::BicGStabSolveP(CSRFormat& A, parvector<double>& x, std::vector<double>& b) {
  if (RejectArguments(*this, "BiCGstab", A, nullptr, x, b, nullptr, ""))
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  Operator op(*this, A, nullptr, {});
  DistributedSpace space = SpaceOf(*this, op, x);
  return lastSolve = krylov::BiCGStab(space, x, b, tolerance, maxIter, false);
}

SolveOutcome FemMatrix::BicGStabSolveLP(CSRFormat& A, CSRFormat& P, parvector<double>& x,
                                        std::vector<double>& b, int l) {
  if (RejectOrder(l) || RejectArguments(*this, "BiCGstab(" + std::to_string(l) + ")", A, &P, x, b,
                                         &operatorWeights, "operatorWeights"))
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  // The fallback keeps operatorWeights, so that it solves the same system
  // (Dirichlet rows with weight 0 included).
  Operator op(*this, A, &P, operatorWeights);
  DistributedSpace space = SpaceOf(*this, op, x);
  const krylov::LEnd end = krylov::BiCGStabL(space, x, b, l, tolerance, maxIter, DistributedRules(true));
  if (!end.fallback) return lastSolve = end.outcome;
  return lastSolve = krylov::BiCGStab(space, x, b, tolerance, maxIter, false);
}

SolveOutcome FemMatrix::BicGStabSolveP(CSRFormat& A, CSRFormat& P, parvector<double>& x,
                                       std::vector<double>& b) {
  std::vector<double> w = NodeWeights();
  if (RejectArguments(*this, "BiCGstab", A, &P, x, b, &w, "nodeVolumes * nodeFactors"))
    return lastSolve = krylov::Outcome(Status::InvalidArgument, 0, 0.0);
  Operator op(*this, A, &P, std::move(w));
  DistributedSpace space = SpaceOf(*this, op, x);
  return lastSolve = krylov::BiCGStab(space, x, b, tolerance, maxIter, false);
}
