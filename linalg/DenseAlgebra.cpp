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

// The inverse's aligned column blocks dealt out back and forth (0 1 .. P-1
// P-1 .. 0), since a block's lower solve shrinks with its first column.
struct ColumnDeal {
  std::size_t n = 0, block = dense::kInverseBlock;
  std::vector<std::vector<std::size_t>> blocksOf;
  ColumnDeal(std::size_t columns, std::size_t ranks) : n(columns), blocksOf(ranks) {
    for (std::size_t b = 0; b * block < n; ++b) {
      const std::size_t turn = b % (2 * ranks);
      blocksOf[turn < ranks ? turn : 2 * ranks - 1 - turn].push_back(b);
    }
  }
  std::size_t Width(std::size_t b) const { return std::min(block, n - b * block); }
  const std::vector<std::size_t>& Mine(int rank) const { return blocksOf[static_cast<std::size_t>(rank)]; }
};

// A rank's own column blocks of an n-column result: off the control rank,
// block q of Mine() at X + n * block * q, row-major of its own width; on
// the control rank they are in place in the whole matrix and X is empty.
struct OwnColumns {
  ColumnDeal deal;
  std::vector<double> X;
};

// The group factors A together, a column block of A^T (a block of rows of
// A) per rank in turn, so that every rank ends with all factors; then each
// solves its own blocks of inverse columns. The control rank's go straight
// into `inverse`, sized here.
OwnColumns SolveOwnColumns(const InversionGroup& group, DenseMatrix A, DenseMatrix& inverse) {
  const int n = SendFactorRows(group, A, static_cast<int>(A.size()));
  const auto N = static_cast<std::size_t>(n);
  const dense::RowLU lu(
      std::move(A),
      [n](std::size_t p) { InversionProgress("Matrix inversion part b: ", 100.0 * static_cast<double>(p) / n); },
      FactorSharing(group));
  OwnColumns own{ColumnDeal(N, static_cast<std::size_t>(group.Size())), {}};
  const ColumnDeal& deal = own.deal;
  const std::size_t B = deal.block;
  const std::vector<std::size_t>& mine = deal.Mine(group.Rank());
  std::vector<int> cols(B);
  const auto solve = [&](std::size_t b, double* X) {
    for (std::size_t j = 0; j < deal.Width(b); ++j) cols[j] = static_cast<int>(b * B + j);
    lu.InverseColumns(cols.data(), deal.Width(b), X, deal.Width(b));
  };
  const auto progress = [&](std::size_t done) {
    InversionProgress("Matrix inversion approximate: ", mine.empty() ? 100.0 : 100.0 * done / mine.size());
  };
  if (!group.IsRoot()) {
    own.X.resize(N * B * mine.size());
    for (std::size_t q = 0; q < mine.size(); ++q) {
      progress(q);
      solve(mine[q], own.X.data() + N * B * q);
    }
    return own;
  }
  inverse.assign(N, std::vector<double>(N));
  std::vector<double> X(N * B);
  for (std::size_t q = 0; q < mine.size(); ++q) {
    progress(q);
    solve(mine[q], X.data());
    const std::size_t w = deal.Width(mine[q]), c0 = mine[q] * B;
    for (std::size_t i = 0; i < N; ++i)
      std::copy(X.begin() + static_cast<std::ptrdiff_t>(i * w), X.begin() + static_cast<std::ptrdiff_t>((i + 1) * w),
                inverse[i].begin() + static_cast<std::ptrdiff_t>(c0));
  }
  return own;
}

// Every other rank's own blocks into the control rank's whole matrix, one
// message per block, rank by rank.
void GatherColumns(const InversionGroup& group, const OwnColumns& own, DenseMatrix& whole) {
  const ColumnDeal& deal = own.deal;
  const std::size_t N = deal.n, B = deal.block;
  if (!group.IsRoot()) {
    const std::vector<std::size_t>& mine = deal.Mine(group.Rank());
    for (std::size_t q = 0; q < mine.size(); ++q)
      WMPI_Send(own.X.data() + N * B * q, WMPI_Count(N * deal.Width(mine[q]), "GatherColumns"), WMPI_DOUBLE,
                group.Root(), 0, kInvComm);
    return;
  }
  std::vector<double> X(N * B);
  for (int r = 0; r < group.Size(); ++r) {
    if (r == group.Root()) continue;
    for (const std::size_t b : deal.Mine(r)) {
      const std::size_t w = deal.Width(b);
      WMPI_Recv(X.data(), WMPI_Count(N * w, "GatherColumns"), WMPI_DOUBLE, r, 0, kInvComm, nullptr);
      for (std::size_t i = 0; i < N; ++i)
        std::copy(X.begin() + static_cast<std::ptrdiff_t>(i * w),
                  X.begin() + static_cast<std::ptrdiff_t>((i + 1) * w),
                  whole[i].begin() + static_cast<std::ptrdiff_t>(b * B));
    }
  }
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
  DenseMatrix inv;
  const OwnColumns own = SolveOwnColumns(group, std::move(A), inv);
  GatherColumns(group, own, inv);
  return inv;
}

DenseMatrix FemMatrix::MatrixInvertAndMult(DenseMatrix A, DenseMatrix& F, DenseMatrix& product,
                                           const std::function<void()>& inverted) {
  product.clear();
  const InversionGroup group(invertOwner);
  if (!group.Member()) return {};
  DenseMatrix inv;
  OwnColumns own = SolveOwnColumns(group, std::move(A), inv);
  GatherColumns(group, own, inv);
  if (inverted) inverted();
  const std::size_t N = own.deal.n, B = own.deal.block;
  const std::vector<std::size_t>& mine = own.deal.Mine(group.Rank());
  if (!group.IsRoot()) F.assign(N, std::vector<double>(N));
  group.BcastRows(F);
  // Column block b of F A^-1 is F times column block b of A^-1: on the
  // control rank straight between the rows of A^-1 and of the product,
  // elsewhere between this rank's packed blocks.
  std::vector<double> Y;
  std::vector<double*> f(N), in, out;
  for (std::size_t i = 0; i < N; ++i) f[i] = F[i].data();
  if (group.IsRoot()) {
    product.assign(N, std::vector<double>(N));
    for (std::size_t i = 0; i < N; ++i) {
      in.push_back(inv[i].data());
      out.push_back(product[i].data());
    }
  } else {
    Y.resize(own.X.size());
    for (std::size_t q = 0; q < mine.size(); ++q)
      for (std::size_t i = 0; i < N; ++i) {
        const std::size_t at = N * B * q + i * own.deal.Width(mine[q]);
        in.push_back(own.X.data() + at);
        out.push_back(Y.data() + at);
      }
  }
  std::vector<dense::ColumnBlock> blocks;
  for (std::size_t q = 0; q < mine.size(); ++q) {
    const std::size_t b = mine[q], w = own.deal.Width(b);
    if (group.IsRoot())
      blocks.push_back({{in.data(), b * B}, {out.data(), b * B}, w});
    else
      blocks.push_back({{in.data() + N * q, 0}, {out.data() + N * q, 0}, w});
  }
  dense::MultiplyColumnBlocks(N, N, {f.data(), 0}, blocks, [&](std::size_t done) {
    InversionProgress("Matrix Multiplication approximate: ",
                      mine.empty() ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(mine.size()));
  });
  if (!group.IsRoot()) {
    std::vector<std::vector<double>>().swap(F);
    std::vector<double>().swap(own.X);
  }
  own.X = std::move(Y);
  GatherColumns(group, own, product);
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
