// FemMatrix's dense helpers: direct solves, column look-ups on hash rows, and
// the inverse and product distributed over the matrix-inversion group.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/Globals.h"
#include "linalg/DenseKernels.h"
#include "linalg/DenseLU.h"
#include "linalg/FemMatrix.h"
#include "linalg/InversionGroup.h"
#include "linalg/KrylovKernels.h"

namespace {

std::vector<double> Flatten(const DenseMatrix& A, int n) {
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) a[static_cast<std::size_t>(i) * n + k] = A[i][k];
  return a;
}

// Hands each group rank the control rank's rows of the column blocks it
// factors (rows of A are columns of the A^T the factors are of); its other
// rows stay empty.
int SendFactorRows(const InversionGroup& group, DenseMatrix& A, int n) {
  group.Bcast(n);
  if (group.Size() < 2) return n;
  const auto N = static_cast<std::size_t>(n), B = dense::kFactorBlock;
  if (!group.IsRoot()) A.assign(N, {});
  for (std::size_t b = 0; b * B < N; ++b) {
    const int to = group.FactorOwner(b);
    const std::size_t rows = std::min(B, N - b * B);
    if (to == group.Rank() && !group.IsRoot())
      for (std::size_t i = b * B; i < b * B + rows; ++i) A[i].resize(N);
    group.SendRows(A, b * B, rows, to);
  }
  return n;
}

}  // namespace

std::vector<double> FemMatrix::VectorSolve(DenseMatrix A, std::vector<double>& b) const {
  const int n = static_cast<int>(b.size());
  DenseLU lu(Flatten(A, n), n);
  std::vector<double> x(b.begin(), b.end());
  lu.Solve(x);
  return x;
}

std::vector<double> FemMatrix::VectorSolve(CSRFormat A, std::vector<double>& b) const {
  const int n = static_cast<int>(b.size());
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) a[static_cast<std::size_t>(i) * n + k] = A.EXT(i, k, 0);
  DenseLU lu(std::move(a), n);
  std::vector<double> x(b.begin(), b.end());
  lu.Solve(x, true);
  return x;
}

std::vector<double> FemMatrix::VectorSolve(DenseMatrix A, std::vector<double>& b,
                                           std::vector<double>& x0) const {
  const std::vector<double> r = ::VecSub(b, ::MatrixMult(A, x0));
  const double rs = std::sqrt(::Dot2(r) / ::Dot2(b));
  *kGCout << "rsnew value " << rs << std::endl;
  if (rs < 1e-12) return x0;
  return VectorSolve(std::move(A), b);
}

std::vector<double> FemMatrix::MatrixMult(const std::vector<double>& a,
                                          const std::vector<double>& b) const {
  std::vector<double> y(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) y[i] = a[i] * b[i];
  return y;
}

std::set<int> FemMatrix::InvCollected(const std::vector<std::unordered_map<int, double>>& rows,
                                      int c) const {
  std::set<int> out;
  for (std::size_t j = 0; j < rows.size(); ++j)
    if (rows[j].count(c)) out.insert(static_cast<int>(j));
  return out;
}

std::set<int> FemMatrix::InvCollected(std::vector<std::unordered_map<int, double>>& rows, int c,
                                      int) const {
  return InvCollected(static_cast<const std::vector<std::unordered_map<int, double>>&>(rows), c);
}

std::set<int> FemMatrix::Collected(const std::vector<std::unordered_map<int, double>>& rows,
                                   int row) const {
  std::set<int> out;
  for (const auto& entry : rows.at(row)) out.insert(entry.first);
  return out;
}

std::set<int> FemMatrix::Collected(const std::vector<std::unordered_map<int, double>>& rows,
                                   int row1, int row2) const {
  std::set<int> out = Collected(rows, row1);
  for (const auto& entry : rows.at(row2)) out.insert(entry.first);
  return out;
}

double FemMatrix::VecDot2(const std::vector<double>& a, const std::vector<double>& b, int count,
                          int) const {
  const std::vector<int>& nodes = rankNodes.at(static_cast<std::size_t>(kMyRank));
  double local = 0.0;
  for (int i = 0; i < count; ++i) local += a[nodes[i]] * b[nodes[i]];
  return krylov::GlobalSum(local, comm);
}

void FemMatrix::VecAddMult2(std::vector<double>& a, const std::vector<double>& b, double s,
                            int count) const {
  const std::vector<int>& nodes = rankNodes.at(static_cast<std::size_t>(kMyRank));
  for (int i = 0; i < count; ++i) a[nodes[i]] += s * b[nodes[i]];
}

DenseMatrix FemMatrix::MatrixInvert(DenseMatrix A) {
  const InversionGroup group(invertOwner);
  if (!group.Member()) return {};
  const int n = SendFactorRows(group, A, static_cast<int>(A.size()));
  const auto N = static_cast<std::size_t>(n);
  // The group factors the matrix together, a column block of A^T (a block
  // of rows of A) per rank in turn, and every rank ends with all factors.
  const dense::RowLU lu(
      std::move(A),
      [n](std::size_t p) { InversionProgress("Matrix inversion part b: ", 100.0 * static_cast<double>(p) / n); },
      FactorSharing(group));
  // Aligned blocks of columns dealt out back and forth (0 1 .. P-1 P-1 .. 0),
  // since a block's lower solve shrinks with its first column.
  const std::size_t B = dense::kInverseBlock, P = static_cast<std::size_t>(group.Size());
  const auto owner = [P](std::size_t b) {
    const std::size_t turn = b % (2 * P);
    return static_cast<int>(turn < P ? turn : 2 * P - 1 - turn);
  };
  std::vector<std::vector<std::size_t>> blocksOf(P);
  for (std::size_t b = 0; b * B < N; ++b) blocksOf[static_cast<std::size_t>(owner(b))].push_back(b);
  const std::vector<std::size_t>& mine = blocksOf[static_cast<std::size_t>(group.Rank())];
  const auto width = [&](std::size_t b) { return std::min(B, N - b * B); };
  std::vector<int> cols(B);
  const auto solve = [&](std::size_t b, double* X) {
    for (std::size_t j = 0; j < width(b); ++j) cols[j] = static_cast<int>(b * B + j);
    lu.InverseColumns(cols.data(), width(b), X, width(b));
  };
  const auto progress = [&](std::size_t done) {
    InversionProgress("Matrix inversion approximate: ", mine.empty() ? 100.0 : 100.0 * done / mine.size());
  };
  if (!group.IsRoot()) {
    // Kept until every block is done, then sent in order: the control rank
    // collects its own columns first.
    std::vector<double> X(N * B * mine.size());
    for (std::size_t q = 0; q < mine.size(); ++q) {
      progress(q);
      solve(mine[q], X.data() + N * B * q);
    }
    for (std::size_t q = 0; q < mine.size(); ++q)
      WMPI_Send(X.data() + N * B * q, WMPI_Count(N * width(mine[q]), "MatrixInvert"), WMPI_DOUBLE, group.Root(), 0,
                kInvComm);
    return {};
  }
  DenseMatrix inv(N, std::vector<double>(N));
  std::vector<double> X(N * B);
  const auto scatter = [&](std::size_t b) {
    const std::size_t w = width(b);
    for (std::size_t i = 0; i < N; ++i) std::copy(X.begin() + i * w, X.begin() + (i + 1) * w, inv[i].begin() + b * B);
  };
  for (std::size_t q = 0; q < mine.size(); ++q) {
    progress(q);
    solve(mine[q], X.data());
    scatter(mine[q]);
  }
  for (int r = 0; r < group.Size(); ++r) {
    if (r == group.Root()) continue;
    for (const std::size_t b : blocksOf[static_cast<std::size_t>(r)]) {
      WMPI_Recv(X.data(), WMPI_Count(N * width(b), "MatrixInvert"), WMPI_DOUBLE, r, 0, kInvComm, nullptr);
      scatter(b);
    }
  }
  return inv;
}

DenseMatrix FemMatrix::MatrixMult(DenseMatrix& A, DenseMatrix& B) {
  const InversionGroup group(invertOwner);
  if (!group.Member()) {
    A.clear();
    B.clear();
    return {};
  }
  int n = static_cast<int>(A.size());
  group.Bcast(n);
  if (!group.IsRoot()) {
    A.assign(n, std::vector<double>(n, 0.0));
    B.assign(n, std::vector<double>(n, 0.0));
  }
  group.BcastRows(A);
  group.BcastRows(B);

  const auto N = static_cast<std::size_t>(n);
  // The control rank holds every row of the product; the others their own.
  DenseMatrix C(N);
  std::vector<double*> a, c, b(N);
  for (std::size_t k = 0; k < N; ++k) b[k] = B[k].data();
  for (int g = 0; g < n; ++g) {
    if (group.IsRoot() || group.Mine(g)) C[g].assign(N, 0.0);
    if (!group.Mine(g)) continue;
    a.push_back(A[g].data());
    c.push_back(C[g].data());
  }
  dense::MultiplyAdd(a.size(), N, N, 1.0, {a.data(), 0}, {b.data(), 0}, {c.data(), 0}, [N](std::size_t column) {
    InversionProgress("Matrix Multiplication approximate: ", 100.0 * static_cast<double>(column) / N);
  });
  group.GatherToRoot(C);
  if (group.IsRoot()) return C;
  A.clear();
  B.clear();
  return {};
}

DenseMatrix FemMatrix::IterativeInvert(DenseMatrix A) {
  const std::size_t n = A.size();
  DenseMatrix inv(n, std::vector<double>(n, 0.0));
  // The column with the largest residual decides the outcome: one column that
  // missed the tolerance makes the whole inverse unusable.
  SolveOutcome worst = krylov::Outcome(SolveOutcome::Status::Converged, 0, 0.0);
  std::size_t worstColumn = 0;
  for (std::size_t c = 0; c < n; ++c) {
    std::vector<double> e(n, 0.0);
    e[c] = 1.0;
    std::vector<double> x = BicGStabVectorSolveL(A, e, e);
    auto badness = [](const SolveOutcome& o) {
      return std::make_pair(o.converged() ? 0 : 1,
                            std::isnan(o.residual) ? std::numeric_limits<double>::infinity() : o.residual);
    };
    if (badness(lastSolve) > badness(worst)) {
      worst = lastSolve;
      worstColumn = c;
    }
    for (std::size_t i = 0; i < n; ++i) inv[i][c] = x[i];
  }
  lastSolve = worst;
  if (!worst.converged()) {
    std::ostringstream what;
    what << std::scientific << std::setprecision(4) << "IterativeInvert: column " << worstColumn
         << " of " << n << " did not converge (relative residual " << worst.residual << ")";
    *kGCout << what.str() << std::endl;
    throw std::runtime_error(what.str());
  }
  return inv;
}
